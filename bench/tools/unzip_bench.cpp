// pkunzip beside unzip, 7-Zip and bsdtar on the same archives: a tree of
// real files, large entries, and many tiny entries. Prints the wall time
// (best of several runs) and the peak resident memory of each. Run by hand;
// see README.md.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_run.h"

namespace fs = std::filesystem;

namespace {

const std::string kToolsDir = KESTRAL_TOOLS_DIR;

struct Options {
  fs::path parent = fs::temp_directory_path();
  std::vector<std::string> tree = {"/usr/share/doc", "/usr/include", "/usr/lib/python3.11"};
  std::vector<int> archiveMib = {256};
  int entries = 200000;
  int repeat = 3;
};

using bench::RemoveTree;

struct Reader {
  const char* name;
  std::vector<std::string> (*extract)(const std::string& archive, const std::string& out);
  std::vector<std::string> (*test)(const std::string& archive);
};

const Reader kReaders[] = {
    {"pkunzip",
     [](const std::string& a, const std::string& o) { return std::vector<std::string>{kToolsDir + "/pkunzip.exe", "-d", "-o", a, o + "/"}; },
     [](const std::string& a) { return std::vector<std::string>{kToolsDir + "/pkunzip.exe", "-t", a}; }},
    {"unzip",
     [](const std::string& a, const std::string& o) { return std::vector<std::string>{"unzip", "-qq", "-o", a, "-d", o}; },
     [](const std::string& a) { return std::vector<std::string>{"unzip", "-t", a}; }},
    {"7zz",
     [](const std::string& a, const std::string& o) {
       std::string into = "-o";
       into += o;
       return std::vector<std::string>{"7zz", "x", "-y", "-bd", into, a};
     },
     [](const std::string& a) { return std::vector<std::string>{"7zz", "t", "-bd", a}; }},
    {"bsdtar",
     [](const std::string& a, const std::string& o) { return std::vector<std::string>{"bsdtar", "-x", "-f", a, "-C", o}; },
     [](const std::string& a) { return std::vector<std::string>{"bsdtar", "-x", "-O", "-f", a}; }},
};

void PrintHeader() {
  printf("%-26s", "work");
  for (const Reader& reader : kReaders) printf(" %9s", reader.name);
  printf("   %s\n", "peak KiB (same order)");
}

void BenchArchive(const Options& options, const fs::path& root, const fs::path& archive, const std::string& label) {
  fs::path out = root / "out";
  auto empty = [&] {
    RemoveTree(out);
    fs::create_directories(out);
  };
  for (bool extract : {true, false}) {
    std::string row = (extract ? "extract " : "test ") + label;
    printf("%-26s", row.c_str());
    std::string peaks;
    for (const Reader& reader : kReaders) {
      std::vector<std::string> argv = extract ? reader.extract(archive.string(), out.string()) : reader.test(archive.string());
      bench::Measure m = bench::Best(options.repeat, argv, root, empty);
      printf(" %9.3f%s", m.seconds, m.code != 0 ? "!" : "");
      peaks += " " + std::to_string(m.peakKib);
      fflush(stdout);
    }
    printf("  %s\n", peaks.c_str());
  }
  RemoveTree(out);
}

void BenchTree(const Options& options, const fs::path& root) {
  fs::path archive = root / "TREE.ZIP";
  std::vector<std::string> argv = {"zip", "-q", "-r", archive.string()};
  argv.insert(argv.end(), options.tree.begin(), options.tree.end());
  printf("zipping the tree...\n");
  fflush(stdout);
  bench::RunOnce(argv, "/");
  BenchArchive(options, root, archive, "tree");
  fs::remove(archive);
}

// Entries of 16 MiB, half random (stored), half text (deflated).
void BenchLarge(const Options& options, const fs::path& root, int mib) {
  fs::path source = root / "large";
  fs::create_directories(source);
  std::mt19937_64 random(11);
  std::string block(1 << 20, '\0');
  for (int file = 0; file * 16 < mib; ++file) {
    std::ofstream out(source / ("part" + std::to_string(file) + ".bin"), std::ios::binary);
    for (int m = 0; m < 16; ++m) {
      for (size_t i = 0; i < block.size(); i += 8) {
        uint64_t value = random();
        if (file % 2) value = 0x6161616161616161ull + (value % 3) * 0x0101010101010101ull;
        memcpy(&block[i], &value, 8);
      }
      out.write(block.data(), std::streamsize(block.size()));
    }
  }
  fs::path archive = root / "LARGE.ZIP";
  bench::RunOnce({"zip", "-q", "-r", archive.string(), "."}, source);
  RemoveTree(source);
  BenchArchive(options, root, archive, std::to_string(mib) + " MiB");
  fs::remove(archive);
}

void BenchMany(const Options& options, const fs::path& root) {
  fs::path archive = root / "MANY.ZIP";
  bench::MakeManyEntries(archive, options.entries);
  std::string label = std::to_string(options.entries) + " entries";
  printf("%-26s", ("list " + label).c_str());
  std::string peaks;
  for (const std::vector<std::string>& argv : {std::vector<std::string>{kToolsDir + "/pkunzip.exe", "-v", archive.string()},
                                               std::vector<std::string>{"unzip", "-v", archive.string()}}) {
    bench::Measure m = bench::Best(options.repeat, argv, root, [] {});
    printf(" %9.3f%s", m.seconds, m.code != 0 ? "!" : "");
    peaks += " " + std::to_string(m.peakKib);
  }
  printf("%20s  %s\n", "", peaks.c_str());
  BenchArchive(options, root, archive, label);
  fs::remove(archive);
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--mib" && i + 1 < argc) options.archiveMib.push_back(atoi(argv[++i]));
    else if (arg == "--no-archive") options.archiveMib.clear();
    else if (arg == "--no-tree") options.tree.clear();
    else if (arg == "--entries" && i + 1 < argc) options.entries = atoi(argv[++i]);
    else if (arg == "--repeat" && i + 1 < argc) options.repeat = std::max(1, atoi(argv[++i]));
    else if (!arg.empty() && arg[0] != '-') options.parent = arg;
    else return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    fprintf(stderr, "usage: unzip_bench [WORK_PARENT] [--no-tree] [--mib MIB]... [--no-archive] [--entries N] [--repeat N]\n");
    return 2;
  }
  fs::path root = bench::MakeWorkDir(options.parent, "unzip-bench");
  if (root.empty()) return 2;
  printf("pkunzip beside unzip, 7zz and bsdtar in %s (best of %d runs, seconds; ! a run failed)\n", root.c_str(),
         options.repeat);
  PrintHeader();
  if (!options.tree.empty()) BenchTree(options, root);
  for (int mib : options.archiveMib) BenchLarge(options, root, mib);
  if (options.entries > 0) BenchMany(options, root);
  printf("Goals: pkunzip at most 0.8 x the fastest of the others (tree, large), 1.0 x unzip (many entries);\n"
         "its peak at most unzip's + 1024 KiB.\n");
  RemoveTree(root);
  return 0;
}
