// What the stand-ins' benchmarks share: running a program for its wall time and the peak
// resident memory of the process (its output thrown away), their work directory, and the
// archive of many tiny entries.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exec_in.h"
#include "zip_maker.h"

namespace bench {

struct Measure {
  double seconds = 1e30;
  long peakKib = 0;
  int code = -1;
};

// input, when given, is the run's standard input (else /dev/null).
inline Measure RunOnce(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                       const std::filesystem::path& input = {}) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = StartQuietly(dir, argv, input);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Measure measure;
  measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measure.peakKib = usage.ru_maxrss;
  measure.code = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  return measure;
}

// The best time of `repeat` runs (the largest peak); `prepare` runs untimed before each.
template <typename Prepare>
Measure Best(int repeat, const std::vector<std::string>& argv, const std::filesystem::path& dir, Prepare prepare,
             const std::filesystem::path& input = {}) {
  Measure best;
  for (int i = 0; i < repeat; ++i) {
    prepare();
    sync();
    Measure one = RunOnce(argv, dir, input);
    best.seconds = std::min(best.seconds, one.seconds);
    best.peakKib = std::max(best.peakKib, one.peakKib);
    best.code = one.code;
  }
  return best;
}

inline void RemoveTree(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// A fresh directory kestral-<name>-XXXXXX below `parent`, or an empty path.
inline std::filesystem::path MakeWorkDir(const std::filesystem::path& parent, const std::string& name) {
  std::string pattern = (parent / ("kestral-" + name + "-XXXXXX")).string();
  if (mkdtemp(pattern.data())) return pattern;
  perror(("kestral-" + name + ": work directory").c_str());
  return {};
}

// `count` tiny stored entries in folders of a thousand: where the cost is per entry. Made in a
// child of its own, so that the runs forked later start small.
inline void MakeManyEntries(const std::filesystem::path& archive, int count) {
  pid_t maker = fork();
  if (maker == 0) {
    std::vector<tools_test::MadeEntry> entries;
    for (int i = 0; i < count; ++i)
      entries.push_back({"d" + std::to_string(i / 1000) + "/entry" + std::to_string(i) + ".txt", "x\r\n"});
    std::ofstream(archive, std::ios::binary) << tools_test::MakeZip64(entries).bytes;
    _exit(0);
  }
  waitpid(maker, nullptr, 0);
}

}  // namespace bench
