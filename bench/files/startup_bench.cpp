// Times Kestral's start-up to its main menu, and the whole run out again, with a program
// directory of 0 to 1,000,000 files that hold neither the settings nor the pick list, beside one
// bare read of that directory: finding the start-up files must cost no more than one read of it.
//
//   startup_bench [WORK_DIR] [COUNT ...]     (defaults: /tmp, 0 100000 1000000)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "shell/program.h"

namespace {
double BestMs(const std::function<void()>& run, int repeat) {
  double best = 1e30;
  for (int i = 0; i < repeat; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  return best;
}

std::string NameOf(int i) {
  char name[32];
  snprintf(name, sizeof name, "F%07d.DAT", i);
  return name;
}

bool MakeFiles(const std::string& dir, int count) {
  if (mkdir(dir.c_str(), 0755) != 0) return false;
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < count; ++i) {
    int fd = openat(dirFd, NameOf(i).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    close(fd);
  }
  close(dirFd);
  return true;
}

void RemoveFiles(const std::string& dir, int count) {
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < count; ++i) unlinkat(dirFd, NameOf(i).c_str(), 0);
  for (const char* made : {"kestral.pck", "kestral.cfg"}) unlinkat(dirFd, made, 0);
  close(dirFd);
  rmdir(dir.c_str());
}

void ReadEveryName(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  while (readdir(d)) {
  }
  closedir(d);
}

using Clock = std::chrono::steady_clock;

// One whole run: the notice, the main menu, quit; menuMs is when the menu took its first key.
// The pick list it writes is removed again, so that every run starts without one.
void RunOnce(platform::FakePlatform& fake, const std::string& dir, double& menuMs) {
  if (chdir(dir.c_str()) != 0) return;
  fake.input.Key(' ');
  fake.input.Key('6');
  fake.input.Key('y');
  Clock::time_point start = Clock::now();
  fake.input.onStep = [&](const platform::ScriptStep& step) {
    if (step.kind == platform::ScriptStep::Key && step.ch == '6')
      menuMs = std::min(menuMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  };
  RunKestral();
  fake.input.onStep = nullptr;
  unlink((dir + "/kestral.pck").c_str());
}
}  // namespace

int main(int argc, char** argv) {
  std::string work = argc > 1 ? argv[1] : "/tmp";
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(atoi(argv[i]));
  if (counts.empty()) counts = {0, 100000, 1000000};
  int repeat = getenv("REPEAT") ? atoi(getenv("REPEAT")) : 5;
  platform::FakePlatform fake;
  fake.Install();

  printf("Kestral start-up benchmark in %s (best of %d runs; ms)\n", work.c_str(), repeat);
  printf("%9s %9s %9s %11s\n", "files", "menu_ms", "run_ms", "readdir_ms");
  for (int count : counts) {
    // The program directory must fit the 35 characters of a setting for the pick list to be saved.
    std::string dir = work + "/kstart-" + std::to_string(getpid());
    if (!MakeFiles(dir, count)) {
      fprintf(stderr, "startup_bench: cannot make %d files in %s\n", count, dir.c_str());
      RemoveFiles(dir, count);
      return 1;
    }
    double menu = 1e30;
    double run = BestMs([&] { RunOnce(fake, dir, menu); }, repeat);
    double read = BestMs([&] { ReadEveryName(dir); }, repeat);
    printf("%9d %9.2f %9.2f %11.2f\n", count, menu, run, read);
    fflush(stdout);
    RemoveFiles(dir, count);
  }
  return 0;
}
