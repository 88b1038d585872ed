// The child's side of running a program: shared by the stand-ins' tests and
// their benchmark, which are separate programs.
#pragma once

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
