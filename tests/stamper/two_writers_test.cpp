// Two writers of one archive as real processes: stamps (stamp_helper) and the pkzip stand-in.
// However they interleave, every change a writer reported done is in the archive, and no work
// file of one is taken or removed by the other.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A stamping process with pipes to its standard input and output.
struct StampProcess {
  pid_t pid = -1;
  int toChild = -1, fromChild = -1;

  // holdAt: the file operation where it waits for Release, "" for none.
  void Start(const fs::path& dir, const std::string& archive, const std::string& comment, bool unnamed,
             const std::string& holdAt = "") {
    std::string hold = "hold:" + holdAt;
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      std::string zips = dir.string() + "/";
      execl(STAMP_HELPER, STAMP_HELPER, zips.c_str(), archive.c_str(), comment.c_str(),
            unnamed ? "unnamed" : "named", holdAt.empty() ? static_cast<char*>(nullptr) : hold.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toChild = in[1];
    fromChild = out[0];
  }

  // Reads what the helper says until marker; false when it ended first.
  bool WaitFor(char marker) {
    char byte;
    while (read(fromChild, &byte, 1) == 1)
      if (byte == marker) return true;
    return false;
  }

  void Release() { ASSERT_EQ(write(toChild, "g", 1), 1); }

  // The exit code: 0 when the stamp reported the archive rewritten.
  int Finish() {
    close(toChild);
    close(fromChild);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

struct TwoWritersTest : ::testing::Test {
  fs::path dir;

  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("kestral_writers_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "member.txt") << std::string(100000, 'm');
    std::ofstream(dir / "added.txt") << "added meanwhile";
    for (const char* name : {"a.zip", "b.zip"})
      ASSERT_EQ(Shell("zip -q " + std::string(name) + " member.txt"), 0);
  }
  void TearDown() override { fs::remove_all(dir); }

  int Shell(const std::string& command) {
    return std::system(("cd '" + dir.string() + "' && " + command + " >/dev/null 2>&1").c_str());
  }

  std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = popen(("cd '" + dir.string() + "' && " + command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    pclose(pipe);
    return text;
  }

  bool Holds(const std::string& archive, const std::string& member) {
    return Output("unzip -Z1 " + archive).find(member + "\n") != std::string::npos;
  }
  std::string Comment(const std::string& archive) { return Output("unzip -zq " + archive); }
  bool Sound(const std::string& archive) { return Shell("unzip -tqq " + archive) == 0; }

  int Pkzip(const std::string& tail) { return Shell("'" KESTRAL_PROGRAM_DIR "/pkzip.exe' " + tail); }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  const std::vector<std::string> OwnFiles{"a.zip", "added.txt", "b.zip", "member.txt"};
};

// A stamp stopped before its rename while pkzip -u adds a file: the file added is kept
// whoever reports success (pkzip, where it finds the lock held, reports failure instead).
TEST_F(TwoWritersTest, AnUpdateDuringAStampIsKept) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    ASSERT_EQ(Shell("rm -f a.zip && zip -q a.zip member.txt"), 0);
    StampProcess stamp;
    stamp.Start(dir, "a.zip", "stamped", unnamed, "Sync");
    ASSERT_TRUE(stamp.WaitFor('h'));
    int pkzip = Pkzip("-u a.zip added.txt");
    stamp.Release();
    int stamped = stamp.Finish();
    EXPECT_TRUE(pkzip == 0 || stamped == 0) << "one of them did its work";
    EXPECT_TRUE(stamped == 0 || stamped == 1) << stamped;
    if (pkzip == 0) {
      EXPECT_TRUE(Holds("a.zip", "added.txt"));
    }
    if (stamped == 0) {
      EXPECT_EQ(Comment("a.zip"), "stamped\n");
    }
    EXPECT_TRUE(Holds("a.zip", "member.txt"));
    EXPECT_TRUE(Sound("a.zip"));
    EXPECT_EQ(Names(), OwnFiles) << "no work file is left";
  }
}

// A second stamp while the first has its work file just made or complete: of the same archive it
// ends at once (the lock), of another archive of the directory it never takes the first's work
// file, empty or not.
TEST_F(TwoWritersTest, ASecondStampNeitherWaitsNorTakesTheFirstsWork) {
  for (bool unnamed : {true, false})
    for (std::string second : {"a.zip", "b.zip"})
      for (std::string holdAt : {"FreeSpace", "Sync"}) {
        SCOPED_TRACE(std::string(unnamed ? "unnamed " : "named ") + second + " held at " + holdAt);
        ASSERT_EQ(Shell("rm -f a.zip b.zip && zip -q a.zip member.txt && zip -q b.zip member.txt"), 0);
        std::string before = Output("cat b.zip");
        StampProcess first, other;
        first.Start(dir, "a.zip", "first", unnamed, holdAt);
        ASSERT_TRUE(first.WaitFor('h'));
        other.Start(dir, second, "second", unnamed);
        int otherCode = other.Finish();
        first.Release();
        EXPECT_EQ(first.Finish(), 0);
        EXPECT_EQ(Comment("a.zip"), "first\n");
        EXPECT_TRUE(Sound("a.zip"));
        if (second == "a.zip" || !unnamed) {
          // The same archive is locked; without unnamed files the first's new.zip is there.
          EXPECT_EQ(otherCode, 1);
          EXPECT_EQ(Output("cat b.zip"), before);
        } else {
          EXPECT_EQ(otherCode, 0);
          EXPECT_EQ(Comment("b.zip"), "second\n");
        }
        EXPECT_EQ(Names(), OwnFiles);
      }
}

}  // namespace
