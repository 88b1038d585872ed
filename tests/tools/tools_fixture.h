// The fixture of the stand-ins' tests: runs the built programs against the
// real Info-ZIP programs on files made in a temporary directory.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exec_in.h"

namespace fs = std::filesystem;

namespace tools_test {


inline const std::string kToolsDir = KESTRAL_TOOLS_DIR;
constexpr int kRunTimeoutSeconds = 60;

struct Result {
  int code = -1;
  bool timedOut = false;
  double seconds = 0;
  std::string output;
  std::vector<std::string> lines;
};

// The columns a line of UTF-8 takes: one a character.
inline size_t Columns(const std::string& line) {
  size_t columns = 0;
  for (char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Runs a program by argument vector in `dir` with `input` on its standard
// input, and stops it if it outlives the timeout; a limit of its address
// space, when given, is set for it alone.
inline Result RunProgram(const std::vector<std::string>& argv, const fs::path& dir,
                         const std::string& input = "", int timeoutSeconds = kRunTimeoutSeconds,
                         uint64_t addressLimit = 0) {
  int in[2], out[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  auto started = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (addressLimit != 0) {
      rlimit limit = {addressLimit, addressLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(in[0]); close(in[1]); close(out[0]); close(out[1]);
    ExecIn(dir, argv);
  }
  close(in[0]);
  close(out[1]);
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) {
    ssize_t ignored = write(in[1], input.data(), input.size());
    (void)ignored;
  }
  close(in[1]);
  Result result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (true) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) {
      kill(-pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    pollfd watch = {out[0], POLLIN, 0};
    if (poll(&watch, 1, left) <= 0) continue;
    char buffer[4096];
    ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.output.append(buffer, size_t(got));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.lines = SplitLines(result.output);
  return result;
}

// Runs a program as the terminal's own, as the child console does, and stops it if it outlives
// the bound.
inline Result RunOnConsole(const std::vector<std::string>& argv, const fs::path& dir,
                           std::chrono::seconds bound = std::chrono::seconds(kRunTimeoutSeconds)) {
  Result result;
  int console = -1;
  pid_t pid = forkpty(&console, nullptr, nullptr, nullptr);
  if (pid == 0) ExecIn(dir, argv);
  EXPECT_GT(pid, 0);
  if (pid <= 0) return result;
  auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  while (true) {
    pollfd watch = {console, POLLIN, 0};
    if (poll(&watch, 1, 50) > 0) {
      char buffer[4096];
      ssize_t got = read(console, buffer, sizeof buffer);
      if (got > 0) result.output.append(buffer, size_t(got));
      if (got > 0) continue;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
  }
  close(console);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  result.lines = SplitLines(result.output);
  return result;
}

inline void WriteFile(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string Sample(size_t lines, int seed) {
  std::string text;
  for (size_t i = 0; i < lines; ++i) text += "line " + std::to_string(i * seed) + " of the sample\r\n";
  return text;
}

inline void SetModified(const fs::path& path, int daysAgo) {
  auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * daysAgo);
  fs::last_write_time(path, when);
}

class ToolsTest : public ::testing::Test {
 protected:
  fs::path root;

  void SetUp() override {
    std::random_device seed;
    root = fs::temp_directory_path() / ("kestral-tools-" + std::to_string(getpid()) + "-" +
                                        std::to_string(seed()));
    fs::create_directories(root);
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Runs one stand-in; every run must stay within 80 columns and finish.
  Result Tool(const std::string& name, const std::vector<std::string>& args,
              const fs::path& dir, const std::string& input = "") {
    std::vector<std::string> argv = {kToolsDir + "/" + name};
    argv.insert(argv.end(), args.begin(), args.end());
    Result result = RunProgram(argv, dir, input);
    EXPECT_FALSE(result.timedOut) << name << " hung";
    for (const std::string& line : result.lines)
      EXPECT_LE(Columns(line), 80u) << name << " printed a line wider than 80 columns: " << line;
    return result;
  }

  Result Pkzip(const std::vector<std::string>& args, const std::string& input = "") {
    return Tool("pkzip.exe", args, root / "src", input);
  }

  Result Pkunzip(const std::vector<std::string>& args) { return Tool("pkunzip.exe", args, root); }

  // The entry names as unzip's own lister reports them.
  std::vector<std::string> Names(const fs::path& archive) {
    Result listed = RunProgram({"zipinfo", "-1", archive.string()}, root);
    EXPECT_EQ(listed.code, 0) << listed.output;
    std::vector<std::string> names = listed.lines;
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string EntryText(const fs::path& archive, const std::string& entry, const std::string& password = "") {
    std::vector<std::string> argv = {"unzip", "-p"};
    if (!password.empty()) argv.insert(argv.end(), {"-P", password});
    argv.insert(argv.end(), {archive.string(), entry});
    return RunProgram(argv, root).output;
  }

  void MakeSources() {
    WriteFile(root / "src/Readme.TXT", Sample(400, 3));
    WriteFile(root / "src/notes.doc", Sample(50, 7));
    WriteFile(root / "src/LICENSE", "no extension\r\n");
    WriteFile(root / "src/sub/inner.txt", Sample(20, 5));
    fs::create_directories(root / "out");
  }

  fs::path MakeArchive(const std::string& name) {
    MakeSources();
    Result made = Pkzip({(root / "out" / name).string(), "*.*"});
    EXPECT_EQ(made.code, 0) << made.output;
    return root / "out" / name;
  }

  void SetUpOutDir() { fs::create_directories(root / "out"); }
};

inline std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(dir)) names.insert(item.path().filename().string());
  return names;
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace tools_test
