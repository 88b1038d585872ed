// A stand-in stopped by a signal in the middle of its work stops its
// Info-ZIP child first and leaves none of its own or the child's work files.
#include <pty.h>

#include <csignal>
#include <cstring>
#include <set>
#include <thread>

#include "tools_fixture.h"
#include "zip_maker.h"

namespace {

using namespace tools_test;

constexpr auto kWorkingFor = std::chrono::milliseconds(700);
constexpr auto kEndWithin = std::chrono::seconds(8);

// Whether any process still names something under `dir` on its command line.
// A process may end while it is looked at: its files then read as nothing.
std::string CommandLineOf(const fs::path& process) {
  std::string line;
  int fd = open((process / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return line;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) line.append(buffer, size_t(got));
  close(fd);
  return line;
}

bool ProcessUses(const fs::path& dir) {
  std::error_code error;
  for (fs::directory_iterator item("/proc", error), end; !error && item != end; item.increment(error))
    if (CommandLineOf(item->path()).find(dir.string()) != std::string::npos) return true;
  return false;
}

// The wait status, or -1 when it had not ended in time (it is then killed).
int WaitBounded(pid_t pid) {
  auto deadline = std::chrono::steady_clock::now() + kEndWithin;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status;
}

bool NoProcessLeft(const fs::path& dir) {
  auto deadline = std::chrono::steady_clock::now() + kEndWithin;
  while (ProcessUses(dir)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class SignalTest : public ToolsTest {};

TEST_F(SignalTest, AStopSignalMidRunLeavesNoChildAndNoWorkFile) {
  // Gigabytes of zeros: zip is busy with them for seconds, yet they take no disk.
  fs::create_directories(root / "add");
  std::ofstream(root / "add/zeros.bin").close();
  fs::resize_file(root / "add/zeros.bin", 3ull << 30);
  fs::create_directories(root / "zip");
  WriteSparseZip(root / "zip/BIG.ZIP", "big.bin", 2ull << 30);
  // The repair scans and checks in process: a file of 4 GiB (no archive, its directory's offset
  // is past what the record holds) takes it seconds.
  WriteSparseZip(root / "zip/FIX.ZIP", "big.bin", (4ull << 30) - 1);
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    const char* dir;
    int signal;
  };
  const Case cases[] = {
      {"pkzip.exe", {"NEW.ZIP", "zeros.bin"}, "add", SIGTERM},
      {"pkzip.exe", {"NEW.ZIP", "zeros.bin"}, "add", SIGHUP},
      {"pkzip.exe", {"NEW.ZIP", "zeros.bin"}, "add", SIGINT},
      // Killed outright, the stand-in cannot clean up; its child still ends and cleans up.
      {"pkzip.exe", {"NEW.ZIP", "zeros.bin"}, "add", SIGKILL},
      {"zip2exe.exe", {"BIG.ZIP"}, "zip", SIGINT},
      {"zip2exe.exe", {"BIG.ZIP"}, "zip", SIGHUP},
      {"pkzipfix.exe", {"FIX.ZIP"}, "zip", SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + strsignal(c.signal));
    fs::path dir = root / c.dir;
    std::set<std::string> before = FilesIn(dir);
    std::vector<std::string> argv = {kToolsDir + "/" + c.tool};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    pid_t pid = StartQuietly(dir, argv);
    std::this_thread::sleep_for(kWorkingFor);
    ASSERT_EQ(kill(pid, c.signal), 0);
    int status = WaitBounded(pid);
    ASSERT_NE(status, -1) << "the stand-in did not end";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "wait status " << status;
    EXPECT_TRUE(NoProcessLeft(dir)) << "a child outlived its stand-in";
    EXPECT_EQ(FilesIn(dir), before);
  }
}

// In Kestral's menus the stand-in runs on its pseudo-terminal; Esc typed
// there stops it as Ctrl-C does.
TEST_F(SignalTest, EscOnTheConsoleStopsTheRunAndLeavesNothing) {
  WriteSparseZip(root / "BIG.ZIP", "big.bin", 2ull << 30);
  WriteSparseZip(root / "FIX.ZIP", "big.bin", (4ull << 30) - 1);
  std::ofstream(root / "zeros.bin").close();
  fs::resize_file(root / "zeros.bin", 3ull << 30);
  const std::vector<std::string> runs[] = {
      {"zip2exe.exe", "BIG.ZIP"}, {"pkzipfix.exe", "FIX.ZIP"}, {"pkzip.exe", "NEW.ZIP", "zeros.bin"}};
  for (const std::vector<std::string>& run : runs) {
    const std::string& tool = run[0];
    SCOPED_TRACE(tool);
    std::vector<std::string> argv = run;
    argv[0] = kToolsDir + "/" + tool;
    int console = -1;
    pid_t pid = forkpty(&console, nullptr, nullptr, nullptr);
    if (pid == 0) ExecIn(root, argv);
    ASSERT_GT(pid, 0);
    fcntl(console, F_SETFL, O_NONBLOCK);
    char drained[4096];
    auto drain = [&] { while (read(console, drained, sizeof drained) > 0) {} };
    std::this_thread::sleep_for(kWorkingFor);
    drain();
    ASSERT_EQ(write(console, "\x1b", 1), 1);
    // An Esc typed during zip2exe's copy of the archive is taken when zip starts, and on a
    // loaded machine the copy of 2 GiB alone can take many seconds: the bound is generous.
    int status = -1;
    for (int i = 0; i < 3000 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
      drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!WIFSIGNALED(status) && !WIFEXITED(status)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "Esc did not stop it";
    }
    close(console);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "wait status " << status;
    EXPECT_TRUE(NoProcessLeft(root)) << "a child outlived its stand-in";
    EXPECT_EQ(FilesIn(root), (std::set<std::string>{"BIG.ZIP", "FIX.ZIP", "zeros.bin"}));
  }
}

}  // namespace
