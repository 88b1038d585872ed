// The stamper as a process of its own, killed midway by a signal.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stamper/stamper_fixture.h"

namespace fs = std::filesystem;

namespace {

// A stamping process of its own (stamp_helper) killed by a signal at points spread over the time
// a whole stamp takes: the archive is then the old one or the new one, never anything in
// between, and nothing else is left in its directory.
struct KilledStampTest : StamperTest {
  const uint64_t prefixBytes = 64ull << 20;
  const std::string tail = BuildZip("the member", "old comment");
  const std::string newTail = tail.substr(0, tail.size() - 13) + Le(6, 2) + "killed";
  std::string path;

  void SetUp() override {
    StamperTest::SetUp();
    path = zips + "big.zip";
    WriteOldArchive();
  }

  // The old archive: the prefix of filler bytes, then the tail with its old comment.
  void WriteOldArchive() {
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string chunk(1 << 20, '\x5A');
    for (uint64_t done = 0; done < prefixBytes; done += chunk.size())
      ASSERT_EQ(write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    ASSERT_EQ(write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
    close(fd);
  }

  // Starts a stamping process and returns once its stamp has begun.
  pid_t StartStamp(bool unnamed) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
      dup2(ready[1], 1);
      execl(STAMP_HELPER, STAMP_HELPER, zips.c_str(), "big.zip", "killed", unnamed ? "unnamed" : "named",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    char byte;
    if (child > 0 && read(ready[0], &byte, 1) != 1) ADD_FAILURE() << "the helper did not start its stamp";
    close(ready[0]);
    return child;
  }

  // True when the archive is the new one; puts the old one back for the next round.
  bool CheckAndRestore() {
    EXPECT_EQ(std::vector<std::string>{"big.zip"}, Names()) << "only the archive is left";
    uint64_t size = fs::file_size(path);
    bool isNew = size == prefixBytes + newTail.size();
    EXPECT_TRUE(isNew || size == prefixBytes + tail.size()) << size;
    std::ifstream in(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (uint64_t done = 0; done < prefixBytes; done += block.size()) {
      in.read(block.data(), block.size());
      if (block != std::string(1 << 20, '\x5A')) ADD_FAILURE() << "damaged at " << done;
    }
    std::string end((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(end, isNew ? newTail : tail);
    if (isNew) WriteOldArchive();
    return isNew;
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(zips)) names.push_back(entry.path().filename());
    return names;
  }

  void KillAtSpreadPoints(int signal, bool unnamed) {
    // One whole stamp first: it completes, and its time spaces the kills.
    pid_t child = StartStamp(unnamed);
    ASSERT_GT(child, 0);
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(child, &status, 0);
    auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(CheckAndRestore());
    int interrupted = 0;
    for (int step = 0; step <= 8; ++step) {
      SCOPED_TRACE(step);
      child = StartStamp(unnamed);
      ASSERT_GT(child, 0);
      usleep(static_cast<useconds_t>(whole.count() * step / 7));
      kill(child, signal);
      waitpid(child, &status, 0);
      bool isNew = CheckAndRestore();
      if (WIFSIGNALED(status) && !isNew) ++interrupted;
    }
    EXPECT_GT(interrupted, 0) << "no stamp was interrupted";
  }
};

TEST_F(KilledStampTest, SigkillLeavesTheOldOrNewArchiveAndNoWorkFile) {
  KillAtSpreadPoints(SIGKILL, true);
}

// Where the file system has no unnamed files the work file is new.zip while it is written: the
// handler of the catchable signals removes it.
TEST_F(KilledStampTest, SigtermLeavesTheOldOrNewArchiveAndNoWorkFile) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    KillAtSpreadPoints(SIGTERM, unnamed);
  }
}

}  // namespace
