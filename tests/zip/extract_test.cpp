// Safe placing below a target: read back through the file system itself.
#include "zip/extract.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>

#include "zip_test_support.h"

namespace {

namespace fs = std::filesystem;

using ziptest::ReadBytes;
using ziptest::WriteBytes;

class ExtractTest : public ::testing::Test {
 protected:
  fs::path root, target;
  zip::Target placing;

  void SetUp() override {
    std::random_device seed;
    root = fs::temp_directory_path() / ("kestral-extract-" + std::to_string(getpid()) + "-" + std::to_string(seed()));
    target = root / "target";
    fs::create_directories(target);
    ASSERT_TRUE(zip::OpenTarget(target.string(), placing));
  }

  void TearDown() override {
    zip::CloseTarget(placing);
    fs::remove_all(root);
  }

  zip::Verdict Place(const std::string& path, const std::string& data, const zip::PlaceRules& rules = {},
                     int64_t modified = 1000000000) {
    zip::WorkFile file;
    EXPECT_TRUE(zip::StartWorkFile(placing, file));
    EXPECT_EQ(write(file.fd, data.data(), data.size()), ssize_t(data.size()));
    EXPECT_TRUE(zip::SetFileStamp(file, modified, 0640));
    return zip::PlaceWorkFile(placing, file, path, rules, modified);
  }
};

TEST(PlaceNameTest, NamesThatCannotBeWrittenAsTheyAreAreChanged) {
  std::string longPart(300, 'n');
  struct Case {
    std::string name;
    bool folders;
    std::string path;
    bool changed;
  } cases[] = {
      {"a/b/c.txt", true, "a/b/c.txt", false},
      {"a/b/c.txt", false, "c.txt", false},
      {"name ends in a blank ", true, "name ends in a blank ", false},
      {"/etc/passwd", true, "etc/passwd", true},
      {"../../up.txt", true, "up.txt", true},
      {"a/./../b", true, "a/b", true},
      {"C:/dos/file", true, "dos/file", true},
      {"bell\a\x1b[2J.txt", true, "bell^G^[[2J.txt", true},
      {"dir/" + longPart + ".txt", true, "dir/" + std::string(250, 'n') + "~.txt", true},
      {"R\xc3\xa9sum\xc3\xa9.txt", true, "R\xc3\xa9sum\xc3\xa9.txt", false},
  };
  for (const Case& c : cases) {
    zip::PlaceName name;
    ASSERT_TRUE(zip::MakePlaceName(c.name, c.folders, name)) << c.name;
    EXPECT_EQ(name.path, c.path) << c.name;
    EXPECT_EQ(name.changed, c.changed) << c.name;
    for (size_t at = 0, slash; at < name.path.size(); at = slash + 1) {
      slash = name.path.find('/', at);
      if (slash == std::string::npos) slash = name.path.size();
      EXPECT_LE(slash - at, zip::kMostPartBytes) << c.name;
    }
  }
  zip::PlaceName nothing;
  for (const char* empty : {"", "/", "../..", "./"}) EXPECT_FALSE(zip::MakePlaceName(empty, true, nothing)) << empty;
}

// A link an earlier archive left in the target is never followed, neither as
// a folder on the way nor as the file replaced.
TEST_F(ExtractTest, ALinkInTheTargetIsNeverFollowed) {
  WriteBytes(root / "outside/authorized_keys", "canary");
  fs::create_directory_symlink(root / "outside", target / "lnk");
  fs::create_symlink(root / "outside/authorized_keys", target / "keys");
  zip::PlaceRules overwrite{true, false, false};
  EXPECT_EQ(Place("lnk/authorized_keys", "evil", overwrite), zip::Verdict::kFailed);
  EXPECT_EQ(Place("lnk/deeper/authorized_keys", "evil", overwrite), zip::Verdict::kFailed);
  EXPECT_EQ(Place("keys", "not through", overwrite), zip::Verdict::kReplace);
  EXPECT_EQ(ReadBytes(root / "outside/authorized_keys"), "canary");
  EXPECT_FALSE(fs::is_symlink(target / "keys"));
  EXPECT_EQ(ReadBytes(target / "keys"), "not through");
  EXPECT_FALSE(fs::exists(root / "outside/deeper"));
  EXPECT_EQ(zip::PlaceLink(placing, "lnk", "/", overwrite, 0), zip::Verdict::kReplace);
  EXPECT_EQ(fs::read_symlink(target / "lnk"), "/");
}

TEST_F(ExtractTest, TheRulesKeepOrReplaceWhatIsThere) {
  const int64_t old = 1000000000, recent = 1600000000;
  struct Case {
    const char* what;
    zip::PlaceRules rules;
    int64_t entryTime;
    zip::Verdict verdict;
    const char* left;
  } cases[] = {
      {"-e keeps", {}, recent, zip::Verdict::kExists, "mine"},
      {"-o replaces", {true, false, false}, old - 10, zip::Verdict::kReplace, "new"},
      {"-n replaces an older file", {false, true, false}, recent + 10, zip::Verdict::kReplace, "new"},
      {"-n keeps a newer file", {false, true, false}, old, zip::Verdict::kNotNewer, "mine"},
      {"-f replaces an older file", {false, false, true}, recent + 10, zip::Verdict::kReplace, "new"},
  };
  for (const Case& c : cases) {
    WriteBytes(target / "sub/file.txt", "mine");
    timespec times[2] = {{recent, 0}, {recent, 0}};
    utimensat(AT_FDCWD, (target / "sub/file.txt").c_str(), times, 0);
    EXPECT_EQ(Place("sub/file.txt", "new", c.rules, c.entryTime), c.verdict) << c.what;
    EXPECT_EQ(ReadBytes(target / "sub/file.txt"), c.left) << c.what;
  }
  EXPECT_EQ(Place("sub/made.txt", "new", {false, false, true}), zip::Verdict::kNotThere);
  EXPECT_EQ(Place("none/made.txt", "new", {false, false, true}), zip::Verdict::kNotThere);
  EXPECT_FALSE(fs::exists(target / "sub/made.txt"));
  EXPECT_FALSE(fs::exists(target / "none"));
  fs::create_directories(target / "folder");
  EXPECT_EQ(Place("folder", "new", {true, false, false}), zip::Verdict::kFolderThere);
}

// Two entries that land on one name: the second is kept out, or replaces the
// first under -o; the file placed has its time and mode; no work file is left.
TEST_F(ExtractTest, ASecondFileOfOneNameIsKeptOutUnlessReplacing) {
  EXPECT_EQ(Place("x.txt", "first"), zip::Verdict::kWrite);
  EXPECT_EQ(Place("x.txt", "second"), zip::Verdict::kExists);
  EXPECT_EQ(ReadBytes(target / "x.txt"), "first");
  EXPECT_EQ(Place("x.txt", "third", {true, false, false}), zip::Verdict::kReplace);
  EXPECT_EQ(ReadBytes(target / "x.txt"), "third");
  struct stat made {};
  ASSERT_EQ(stat((target / "x.txt").c_str(), &made), 0);
  EXPECT_EQ(made.st_mtime, 1000000000);
  EXPECT_EQ(made.st_mode & 07777, 0640u);
  zip::WorkFile abandoned;
  ASSERT_TRUE(zip::StartWorkFile(placing, abandoned));
  ASSERT_EQ(write(abandoned.fd, "cut", 3), 3);
  zip::AbandonWorkFile(placing, abandoned);
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(target)) names.insert(item.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"x.txt"});
}

TEST(FileModeTest, ModesFollowTheHostThatMadeTheEntry) {
  mode_t mask = umask(022);
  umask(mask);
  EXPECT_EQ(zip::FileModeOf(3, 0100755u << 16), 0755u);
  EXPECT_EQ(zip::FileModeOf(3, 0104755u << 16), 0755u) << "no set-id bit";
  EXPECT_EQ(zip::FileModeOf(0, 0x20), 0666u & ~mask);
  EXPECT_EQ(zip::FileModeOf(0, 0x21), 0444u & ~mask);
}

}  // namespace
