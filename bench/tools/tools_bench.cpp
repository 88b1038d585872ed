// The stand-ins against Info-ZIP on the same work: pkzip against zip -@ on
// many small files, pkunzip against unzip on large archives (list, test,
// extract). Prints wall time (best of several runs) and peak resident memory
// of each, side by side. Run by hand; see README.md.
#include <algorithm>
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
  int files = 100000;
  std::vector<int> archiveMib = {64, 1024};
  int repeat = 3;
  int entries = 0;
};

using bench::Measure;
using bench::RemoveTree;
using bench::RunOnce;

// The best of the runs; `prepare`, when given, runs untimed on `prepareOn` before each.
Measure Best(const Options& options, const std::vector<std::string>& argv, const fs::path& dir,
             const fs::path& input, void (*prepare)(const fs::path&), const fs::path& prepareOn) {
  return bench::Best(options.repeat, argv, dir, [&] { if (prepare) prepare(prepareOn); }, input);
}

void PrintHeader() {
  printf("%-28s %9s %9s %6s %12s %12s\n", "work", "Info-ZIP", "stand-in", "ratio", "InfoZIP_KiB",
         "stand-in_KiB");
}

void PrintRow(const std::string& work, const Measure& infoZip, const Measure& standIn) {
  printf("%-28s %9.3f %9.3f %6.2f %12ld %12ld%s\n", work.c_str(), infoZip.seconds, standIn.seconds,
         standIn.seconds / infoZip.seconds, infoZip.peakKib, standIn.peakKib,
         infoZip.code != 0 || standIn.code != 0 ? "  (a run failed)" : "");
  fflush(stdout);
}

void RemoveFile(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Small files of a few hundred bytes in directories of a thousand, and the
// list of their names that zip -@ is given. Every other name is UTF-8 beyond
// ASCII, which pkzip marks with the UTF-8 flag.
void MakeSmallFiles(const fs::path& root, int count) {
  std::mt19937 random(7);
  std::ofstream list(root / "names.lst");
  for (int i = 0; i < count; ++i) {
    char dir[32], name[64];
    snprintf(dir, sizeof dir, "d%d", i / 1000);
    snprintf(name, sizeof name, i % 2 ? "%s/f\xC3\xAFle%d.txt" : "%s/file%d.txt", dir, i);
    if (i % 1000 == 0) fs::create_directories(root / "files" / dir);
    std::string text;
    for (int line = 0; line < 4 + int(random() % 8); ++line)
      text += "line " + std::to_string(random()) + " of file " + std::to_string(i) + "\r\n";
    std::ofstream(root / "files" / name, std::ios::binary) << text;
    list << name << "\n";
  }
}

// An archive of `mib` MiB: files of 16 MiB, half random (stored as it is),
// half text (deflated).
fs::path MakeLargeArchive(const fs::path& root, int mib) {
  fs::path source = root / ("large" + std::to_string(mib));
  fs::create_directories(source);
  std::mt19937_64 random(11);
  std::string block(1 << 20, '\0');
  for (int file = 0; file * 16 < mib; ++file) {
    std::ofstream out(source / ("part" + std::to_string(file) + ".bin"), std::ios::binary);
    for (int m = 0; m < 16; ++m) {
      if (file % 2 == 0) {
        for (size_t i = 0; i < block.size(); i += 8) {
          uint64_t value = random();
          memcpy(&block[i], &value, 8);
        }
      } else {
        for (size_t i = 0; i < block.size(); ++i) block[i] = char('a' + (i * 7 + m + random() % 3) % 26);
      }
      out.write(block.data(), std::streamsize(block.size()));
    }
  }
  fs::path archive = root / ("LARGE" + std::to_string(mib) + ".ZIP");
  RunOnce({"zip", "-q", "-r", archive.string(), "."}, source, "");
  RemoveTree(source);
  return archive;
}

void EmptyOut(const fs::path& dir) {
  RemoveTree(dir);
  fs::create_directories(dir);
}

// A fresh copy of the large archive for each update.
void CopyOriginal(const fs::path& root) {
  fs::copy_file(root / "ORIGINAL.ZIP", root / "U.ZIP", fs::copy_options::overwrite_existing);
}

void RemoveArchives(const fs::path& root) {
  RemoveFile(root / "z.zip");
  RemoveFile(root / "P.ZIP");
}

void BenchSmallFiles(const Options& options, const fs::path& root) {
  printf("making %d small files...\n", options.files);
  fflush(stdout);
  MakeSmallFiles(root, options.files);
  fs::path files = root / "files";
  Measure zip = Best(options, {"zip", "-nw", (root / "z.zip").string(), "-@"}, files, root / "names.lst",
                     RemoveArchives, root);
  Measure pkzip = Best(options, {kToolsDir + "/pkzip.exe", "-rp", (root / "P.ZIP").string(), "*.*"}, files, "",
                       RemoveArchives, root);
  PrintHeader();
  PrintRow("add " + std::to_string(options.files) + " files", zip, pkzip);
  RemoveArchives(root);
  RemoveTree(files);
  RemoveFile(root / "names.lst");
}

void BenchLargeArchive(const Options& options, const fs::path& root, int mib) {
  printf("making a %d MiB archive...\n", mib);
  fflush(stdout);
  fs::path archive = MakeLargeArchive(root, mib);
  fs::path out = root / "out";
  std::string name = archive.string(), size = std::to_string(mib) + " MiB";
  PrintHeader();
  PrintRow("list " + size, Best(options, {"unzip", "-v", name}, root, "", nullptr, ""),
           Best(options, {kToolsDir + "/pkunzip.exe", "-v", name}, root, "", nullptr, ""));
  PrintRow("test " + size, Best(options, {"unzip", "-t", name}, root, "", nullptr, ""),
           Best(options, {kToolsDir + "/pkunzip.exe", "-t", name}, root, "", nullptr, ""));
  PrintRow("extract " + size,
           Best(options, {"unzip", "-o", "-j", "-d", out.string(), name}, root, "", EmptyOut, out),
           Best(options, {kToolsDir + "/pkunzip.exe", "-o", name, out.string() + "/"}, root, "", EmptyOut, out));
  RemoveTree(out);
  fs::rename(archive, root / "ORIGINAL.ZIP");
  std::ofstream(root / "new.txt") << "one more file\r\n";
  std::string copy = (root / "U.ZIP").string();
  PrintRow("update " + size, Best(options, {"zip", "-nw", "-u", copy, "new.txt"}, root, "", CopyOriginal, root),
           Best(options, {kToolsDir + "/pkzip.exe", "-u", copy, "new.txt"}, root, "", CopyOriginal, root));
  RemoveFile(root / "U.ZIP");
  RemoveFile(root / "ORIGINAL.ZIP");
  RemoveFile(root / "new.txt");
}

// An archive of many tiny stored entries, made directly: where the cost is
// per entry (directory reading, the report line of each, each file's move).
void BenchManyEntries(const Options& options, const fs::path& root) {
  fs::path archive = root / "MANY.ZIP";
  bench::MakeManyEntries(archive, options.entries);
  fs::path out = root / "out";
  std::string name = archive.string(), count = std::to_string(options.entries) + " entries";
  PrintHeader();
  PrintRow("list " + count, Best(options, {"unzip", "-v", name}, root, "", nullptr, ""),
           Best(options, {kToolsDir + "/pkunzip.exe", "-v", name}, root, "", nullptr, ""));
  PrintRow("test " + count, Best(options, {"unzip", "-t", name}, root, "", nullptr, ""),
           Best(options, {kToolsDir + "/pkunzip.exe", "-t", name}, root, "", nullptr, ""));
  PrintRow("extract " + count,
           Best(options, {"unzip", "-o", "-d", out.string(), name}, root, "", EmptyOut, out),
           Best(options, {kToolsDir + "/pkunzip.exe", "-d", "-o", name, out.string() + "/"}, root, "", EmptyOut, out));
  RemoveTree(out);
  RemoveFile(archive);
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--files" && i + 1 < argc) options.files = atoi(argv[++i]);
    else if (arg == "--mib" && i + 1 < argc) options.archiveMib = {atoi(argv[++i])};
    else if (arg == "--no-archive") options.archiveMib.clear();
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
    fprintf(stderr, "usage: tools_bench [WORK_PARENT] [--files N] [--mib MIB | --no-archive] [--entries N] [--repeat N]\n");
    return 2;
  }
  fs::path root = bench::MakeWorkDir(options.parent, "tools-bench");
  if (root.empty()) return 2;
  printf("Kestral stand-ins against Info-ZIP in %s (best of %d runs, seconds; peak of the largest process)\n",
         root.c_str(), options.repeat);
  if (options.files > 0) BenchSmallFiles(options, root);
  for (int mib : options.archiveMib) BenchLargeArchive(options, root, mib);
  if (options.entries > 0) BenchManyEntries(options, root);
  printf("Goals: ratio <= 1.10; the stand-in's peak flat in the archive's size.\n");
  RemoveTree(root);
  return 0;
}
