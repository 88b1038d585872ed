// Times the file window's directory scan on generated directories of 1,000 to 1,000,000 empty
// files (short names, long names of one stem, long names of distinct stems), beside three
// anchors: `ls -f` of the directory, reading every entry of it (readdir alone) and the earlier
// scan's way (every entry read and stat'ed into a vector first). Prints milliseconds (best of
// REPEAT runs) and the growth of the peak resident memory over each run. Then the kept aliases'
// record: the scan of 256 long names with and without it.
//
//   scan_bench [WORK_DIR] [COUNT ...]     (defaults: /tmp, 1000 100000 1000000)
//   KINDS=short,stem,stems (the default: all), REPEAT=5
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dos/alias_record.h"
#include "files/select_files.h"
#include "platform/fake/fake_platform.h"

namespace {
long PeakKiB() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Milliseconds of the best run, and how far the peak memory grew over all runs.
struct Figure {
  double ms = 1e30;
  long grewKiB = 0;
};

Figure Measure(const std::function<void()>& run, int repeat) {
  Figure figure;
  long before = PeakKiB();
  for (int i = 0; i < repeat; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (took.count() < figure.ms) figure.ms = took.count();
  }
  figure.grewKiB = PeakKiB() - before;
  return figure;
}

enum Kind { Short, OneStem, Distinct };
const char* KindName(Kind kind) { return kind == Short ? "short" : kind == OneStem ? "stem" : "stems"; }

std::string NameOf(Kind kind, int i) {
  char name[64];
  if (kind == OneStem) {
    snprintf(name, sizeof name, "Quarterly report %07d.pdf", i);
  } else if (kind == Distinct) {
    // Six letters of the number scrambled: stems that share no family of the first level.
    unsigned x = unsigned(i) * 2654435761u;
    char stem[7];
    for (int k = 0; k < 6; ++k, x /= 26) stem[k] = char('a' + x % 26);
    stem[6] = 0;
    snprintf(name, sizeof name, "%s report %07d.pdf", stem, i);
  } else {
    snprintf(name, sizeof name, "F%07d.DAT", i);
  }
  return name;
}

bool MakeFiles(const std::string& dir, Kind longNames, int count) {
  if (mkdir(dir.c_str(), 0755) != 0) return false;
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < count; ++i) {
    int fd = openat(dirFd, NameOf(longNames, i).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    close(fd);
  }
  close(dirFd);
  return true;
}

void RemoveFiles(const std::string& dir, Kind longNames, int count) {
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < count; ++i) unlinkat(dirFd, NameOf(longNames, i).c_str(), 0);
  close(dirFd);
  rmdir(dir.c_str());
}

size_t ReadEveryName(const std::string& dir) {
  size_t names = 0;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) names += e->d_name[0] != 0;
  closedir(d);
  return names;
}

void ListUnsorted(const std::string& dir) {
  const char* args[] = {"ls", "-f", dir.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  if (posix_spawnp(&pid, "ls", &actions, nullptr, const_cast<char**>(args), environ) == 0) waitpid(pid, nullptr, 0);
  posix_spawn_file_actions_destroy(&actions);
}

// The record with 15 other directories of 256 aliases each, as a well-used one may hold.
void FillRecord(const std::string& stateHome) {
  std::vector<dos::KeptDirectory> others;
  for (int d = 0; d < 15; ++d) {
    dos::KeptDirectory directory{1, uint64_t(1000 + d), 1, {}};
    for (int i = 1; i <= 256; ++i)
      directory.aliases.push_back({NameOf(Distinct, i), uint64_t(i), i, "ABCDEF~" + std::to_string(i % 9 + 1) + ".PDF"});
    others.push_back(directory);
  }
  mkdir(stateHome.c_str(), 0700);
  mkdir((stateHome + "/kestral").c_str(), 0700);
  FILE* out = fopen((stateHome + "/kestral/aliases").c_str(), "w");
  std::string text = dos::AliasRecordText(others);
  fwrite(text.data(), 1, text.size(), out);
  fclose(out);
}

void MeasureRecord(const std::string& work, int repeat) {
  std::string dir = work + "/kestral-record-bench-" + std::to_string(getpid());
  std::string stateHome = dir + "-state";
  MakeFiles(dir, Distinct, 256);
  setenv("XDG_STATE_HOME", (dir + "/" + NameOf(Distinct, 0) + "/none").c_str(), 1);  // under a file: no record
  Figure none = Measure([&] { ScanDirectory(dir, "*.*", TagForZip); }, repeat);
  setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
  Figure first;
  for (int i = 0; i < repeat; ++i) {
    FillRecord(stateHome);
    auto start = std::chrono::steady_clock::now();
    ScanDirectory(dir, "*.*", TagForZip);
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    first.ms = std::min(first.ms, took.count());
  }
  Figure kept = Measure([&] { ScanDirectory(dir, "*.*", TagForZip); }, repeat);
  printf("record, 256 long names in a record of 3,840 others: no record %.2f ms, first listing %.2f ms "
         "(+%.2f), listing again %.2f ms (+%.2f)\n",
         none.ms, first.ms, first.ms - none.ms, kept.ms, kept.ms - none.ms);
  RemoveFiles(dir, Distinct, 256);
  unlink((stateHome + "/kestral/aliases").c_str());
  unlink((stateHome + "/kestral/aliases.lock").c_str());
  rmdir((stateHome + "/kestral").c_str());
  rmdir(stateHome.c_str());
}

struct OldEntry {
  std::string name;
  bool isDirectory, isRegular, readOnly;
};

size_t StatEveryName(const std::string& dir) {
  std::vector<OldEntry> entries;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) {
    struct stat st;
    if (stat((dir + "/" + e->d_name).c_str(), &st) != 0) continue;
    entries.push_back({e->d_name, S_ISDIR(st.st_mode), S_ISREG(st.st_mode), !(st.st_mode & S_IWUSR)});
  }
  closedir(d);
  return entries.size();
}
}  // namespace

int main(int argc, char** argv) {
  std::string work = argc > 1 ? argv[1] : "/tmp";
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(atoi(argv[i]));
  if (counts.empty()) counts = {1000, 100000, 1000000};
  int repeat = getenv("REPEAT") ? atoi(getenv("REPEAT")) : 5;
  platform::FakePlatform fake;
  fake.Install();

  printf("Kestral directory scan benchmark in %s (best of %d runs; ms, peak memory growth KiB)\n",
         work.c_str(), repeat);
  // The aliases' record of the runs, never the user's: removed before each first listing.
  std::string stateHome = work + "/kestral-scan-bench-state-" + std::to_string(getpid());
  setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
  std::string record = dos::AliasRecordPath();
  printf("%9s %6s %9s %8s %8s %7s %9s %8s %11s %9s %12s %10s %8s\n", "files", "names", "scan_ms", "scan_KiB",
         "ls_f_ms", "scan/ls", "again_ms", "again/ls", "readdir_ms", "stat_ms", "stat_KiB", "stat/scan", "found");
  for (int count : counts) {
    for (Kind longNames : {Short, OneStem, Distinct}) {
      if (getenv("KINDS") && !strstr(getenv("KINDS"), KindName(longNames))) continue;
      std::string dir = work + "/kestral-scan-bench-" + std::to_string(getpid());
      if (!MakeFiles(dir, longNames, count)) {
        fprintf(stderr, "scan_bench: cannot make %d files in %s\n", count, dir.c_str());
        RemoveFiles(dir, longNames, count);
        return 1;
      }
      int found = 0;
      Figure scan = Measure([&] {
        unlink(record.c_str());
        found = ScanDirectory(dir, "*.*", TagForZip);
      }, repeat);
      Figure again = Measure([&] { ScanDirectory(dir, "*.*", TagForZip); }, repeat);
      Figure ls = Measure([&] { ListUnsorted(dir); }, repeat);
      Figure all = Measure([&] { ReadEveryName(dir); }, repeat);
      Figure old = Measure([&] { StatEveryName(dir); }, repeat);
      printf("%9d %6s %9.2f %8ld %8.2f %7.2f %9.2f %8.2f %11.2f %9.2f %12ld %10.1f %8d\n", count, KindName(longNames),
             scan.ms, scan.grewKiB, ls.ms, scan.ms / ls.ms, again.ms, again.ms / ls.ms, all.ms, old.ms, old.grewKiB,
             old.ms / scan.ms, found);
      fflush(stdout);
      RemoveFiles(dir, longNames, count);
    }
  }
  unlink(record.c_str());
  unlink((record + ".lock").c_str());
  rmdir((stateHome + "/kestral").c_str());
  rmdir(stateHome.c_str());
  MeasureRecord(work, repeat);
  return 0;
}
