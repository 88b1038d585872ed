// Times the file window's directory scan on generated directories of 1,000 to 1,000,000 empty
// files, beside two anchors: reading every entry of the directory (readdir alone) and the
// earlier scan's way (every entry read and stat'ed into a vector first). Prints milliseconds
// (best of REPEAT runs) and the growth of the peak resident memory over each run.
//
//   scan_bench [WORK_DIR] [COUNT ...]     (defaults: /tmp, 1000 100000 1000000)
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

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

std::string NameOf(bool longNames, int i) {
  char name[64];
  if (longNames)
    snprintf(name, sizeof name, "Quarterly report %07d.pdf", i);
  else
    snprintf(name, sizeof name, "F%07d.DAT", i);
  return name;
}

bool MakeFiles(const std::string& dir, bool longNames, int count) {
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

void RemoveFiles(const std::string& dir, bool longNames, int count) {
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
  printf("%9s %6s %9s %8s %11s %9s %12s %10s %8s\n", "files", "names", "scan_ms", "scan_KiB",
         "readdir_ms", "stat_ms", "stat_KiB", "stat/scan", "found");
  for (int count : counts) {
    for (bool longNames : {false, true}) {
      std::string dir = work + "/kestral-scan-bench-" + std::to_string(getpid());
      if (!MakeFiles(dir, longNames, count)) {
        fprintf(stderr, "scan_bench: cannot make %d files in %s\n", count, dir.c_str());
        RemoveFiles(dir, longNames, count);
        return 1;
      }
      int found = 0;
      Figure scan = Measure([&] { found = ScanDirectory(dir, "*.*", TagForZip); }, repeat);
      Figure all = Measure([&] { ReadEveryName(dir); }, repeat);
      Figure old = Measure([&] { StatEveryName(dir); }, repeat);
      printf("%9d %6s %9.2f %8ld %11.2f %9.2f %12ld %10.1f %8d\n", count, longNames ? "long" : "short",
             scan.ms, scan.grewKiB, all.ms, old.ms, old.grewKiB, old.ms / scan.ms, found);
      fflush(stdout);
      RemoveFiles(dir, longNames, count);
    }
  }
  return 0;
}
