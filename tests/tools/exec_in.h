// The child's side of running a program: shared by the stand-ins' tests and
// their benchmark, which are separate programs.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

// In a forked child: runs argv in `dir`, or ends with 126 or 127 as a shell would.
[[noreturn]] inline void ExecIn(const std::filesystem::path& dir, const std::vector<std::string>& argv) {
  if (chdir(dir.c_str()) != 0) _exit(126);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Starts argv in `dir` in the background, its output thrown away and `input` (else /dev/null)
// on its standard input: the child's id, or -1.
inline pid_t StartQuietly(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                          const std::filesystem::path& input = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    ExecIn(dir, argv);
  }
  return pid;
}
