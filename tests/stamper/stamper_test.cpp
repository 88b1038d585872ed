// The comment stamper on real files through the fault-injecting file services.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <string>
#include <vector>

#include "archiver/menu_state.h"
#include "defaults/defaults.h"
#include "files/select_files.h"
#include "stamper/stamper.h"
#include "support/fake_fixture.h"

namespace fs = std::filesystem;

namespace {

const std::string Signature("PK\x05\x06", 4);

uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

std::string Le(uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// A valid archive of one stored entry; prefix stands in front of it with offsets not adjusted,
// as a self-extractor's stub does.
std::string BuildZip(const std::string& data, const std::string& comment = "",
                     const std::string& prefix = "") {
  const std::string name = "a.txt";
  std::string common = Le(10, 2) + Le(0, 2) + Le(0, 2) + Le(0, 2) + Le(0x21, 2) +
                       Le(Crc32(data), 4) + Le(data.size(), 4) + Le(data.size(), 4) +
                       Le(name.size(), 2) + Le(0, 2);
  std::string local = "PK\x03\x04" + common + name + data;
  std::string central = std::string("PK\x01\x02") + Le(20, 2) + common + Le(0, 2) + Le(0, 2) +
                        Le(0, 2) + Le(0, 4) + Le(0, 4) + name;
  std::string end = Signature + Le(0, 2) + Le(0, 2) + Le(1, 2) + Le(1, 2) + Le(central.size(), 4) +
                    Le(local.size(), 4) + Le(comment.size(), 2) + comment;
  return prefix + local + central + end;
}

// Overhead of BuildZip around the data and comment.
constexpr size_t ZipOverhead = 30 + 5 + 46 + 5 + 22;

// An archive of exactly size bytes whose old comment has commentLength bytes.
std::string ZipOfSize(size_t size, size_t commentLength) {
  std::string data(size - ZipOverhead - commentLength, 'd');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23);
  return BuildZip(data, std::string(commentLength, 'c'));
}

// What the stamper must write: the archive up to the record's 20th byte, length, comment.
std::string Stamped(const std::string& archive, size_t recordAt, const std::string& comment) {
  return archive.substr(0, recordAt + 20) + Le(comment.size(), 2) + comment;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

struct StamperTest : KestralTest {
  std::string zips;
  std::vector<std::string> pausedAt;   // the name being processed at each key the user typed
  std::vector<std::string> screens;    // the whole screen at each of those keys

  void SetUp() override {
    KestralTest::SetUp();
    StartUp(3, false);
    zips = tempDir + "zips/";
    fs::create_directory(zips);
    Defaults[ZipProgramDir] = tempDir;
    Defaults[ZipTargetDir] = zips;
    CommentFilePath = tempDir + "comment.txt";
    TaggedCount = 0;
    fake.input.onStep = [this](const platform::ScriptStep&) {
      std::string name = TextAt(42, 5, 12);
      pausedAt.push_back(name.substr(0, name.find(' ')));
      std::string all;
      for (int r = 1; r <= 25; ++r) all += Row(r) + "\n";
      screens.push_back(all);
    };
  }

  bool Seen(const std::string& text) const {
    for (const std::string& screen : screens)
      if (screen.find(text) != std::string::npos) return true;
    return false;
  }
  bool BoxSeen() const { return Seen("FILE/DISK Error !"); }

  void WriteArchive(const std::string& name, const std::string& bytes, unsigned mode = 0644) {
    WriteFile(zips + name, bytes);
    chmod((zips + name).c_str(), mode);
    struct timespec times[2] = {{1000000000, 123456789}, {1000000000, 123456789}};
    utimensat(AT_FDCWD, (zips + name).c_str(), times, 0);
  }

  // Runs the stamper with keys for that many pauses; every key must have been waited for.
  void Run(const std::string& target, char mode, int pauses) {
    pausedAt.clear();
    screens.clear();
    for (int i = 0; i < pauses; ++i) fake.input.Key(' ');
    StampStripArchives(target, mode);
    EXPECT_TRUE(fake.input.script.empty()) << "fewer pauses than expected";
  }

  void Stamp(const std::string& name, const std::string& comment, int pauses = 1) {
    WriteFile(CommentFilePath, comment);
    Run(name, '1', pauses);
  }

  void Tag(const std::vector<std::string>& names) {
    TaggedCount = names.size();
    for (size_t i = 0; i < names.size(); ++i) TaggedFiles[i + 1] = names[i];
  }

  void ExpectKeptDateAndMode(const std::string& name, unsigned mode) {
    struct stat st;
    ASSERT_EQ(stat((zips + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }

  bool PythonReads(const std::string& path, const std::string& comment) {
    std::string script = "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                         "sys.exit(0 if z.testzip() is None and z.comment==open(sys.argv[2],'rb').read() else 1)";
    WriteFile(tempDir + "expected.bin", comment);
    std::string command = "python3 -c \"" + script + "\" '" + path + "' '" + tempDir + "expected.bin' 2>/dev/null";
    return std::system(command.c_str()) == 0;
  }
};

bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(StamperTest, ArchiveShapesAreRewrittenUpToTheRecord) {
  struct Shape {
    const char* what;
    size_t size, oldComment;
    bool found;
  } shapes[] = {
      {"one block", 4096, 0, true},
      {"one block and one byte", 4097, 0, true},
      {"two blocks less one", 8191, 0, true},
      {"two blocks", 8192, 0, true},
      {"two blocks and one", 8193, 0, true},
      {"three blocks", 12288, 0, true},
      {"signature across the block boundary", 8190 + 22 + 80, 80, true},
      {"record in the block before the last", 12388, 2000, true},
      {"record before the block before the last", 20000, 9000, false},
      {"smallest archive", ZipOverhead, 0, true},
  };
  const std::string comment = "Kestral\r\nstamp\x1A";
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    std::string archive = ZipOfSize(shape.size, shape.oldComment);
    ASSERT_EQ(archive.size(), shape.size);
    WriteArchive("a.zip", archive, 0640);
    Stamp("a.zip", comment);
    size_t recordAt = shape.size - 22 - shape.oldComment;
    EXPECT_EQ(ReadFile(zips + "a.zip"), shape.found ? Stamped(archive, recordAt, comment) : archive);
    EXPECT_FALSE(Exists(zips + "new.zip"));
    ExpectKeptDateAndMode("a.zip", 0640);
    std::string message = shape.found ? "*** FOUND MARKER -- STAMPING/STRIPPING COMMENT ***"
                                      : "END OF CENTRAL DIRECTORY SIGNATURE NOT FOUND!!";
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].substr(10 * 81 + (shape.found ? 15 : 17), message.size()), message);
  }
}

TEST_F(StamperTest, SignatureAcrossTheBoundarySplitAtEveryByte) {
  for (size_t before = 1; before <= 3; ++before) {
    SCOPED_TRACE(before);
    size_t recordAt = 8192 - before;
    std::string archive = ZipOfSize(recordAt + 22 + 500, 500);
    WriteArchive("a.zip", archive);
    Stamp("a.zip", "x");
    EXPECT_EQ(ReadFile(zips + "a.zip"), Stamped(archive, recordAt, "x"));
  }
}

TEST_F(StamperTest, BackwardScanFindsTheOccurrenceNearestTheEnd) {
  std::string bytes = "PK\x05\x06....PK\x05PK\x05\x06..PPK\x05\x06";
  const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(FindSignatureBackward(b, bytes.size()), static_cast<int64_t>(bytes.size() - 4));
  EXPECT_EQ(FindSignatureBackward(b, bytes.size() - 4), 11);
  EXPECT_EQ(FindSignatureBackward(b, 3), -1);
  // A mismatch after a partial match tests the same byte again as a new start.
  std::string retest = "PK\x05\x06\x05\x06";
  EXPECT_EQ(FindSignatureBackward(reinterpret_cast<const uint8_t*>(retest.data()), retest.size()), 0);
  EXPECT_EQ(FindSignatureBackward(b, 0), -1);
}

TEST_F(StamperTest, ReadersAcceptTheStampedArchives) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 not available";
  std::string comment = "First line\r\nSecond line\r\n\x1A";
  for (size_t size : {4096u, 8193u, 12288u}) {
    SCOPED_TRACE(size);
    WriteArchive("a.zip", ZipOfSize(size, 30));
    Stamp("a.zip", comment);
    EXPECT_TRUE(PythonReads(zips + "a.zip", comment));
    if (HaveTool("unzip")) {
      EXPECT_EQ(std::system(("unzip -tqq '" + zips + "a.zip' >/dev/null 2>&1").c_str()), 0);
    }
  }
}

TEST_F(StamperTest, CommentLengthsAreStoredAsRead) {
  struct Case { size_t fileBytes, stored; } cases[] = {
      {0, 0}, {1, 1}, {255, 255}, {256, 256}, {2048, 2048}, {3000, 2048}};
  std::string archive = ZipOfSize(5000, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileBytes);
    std::string text(c.fileBytes, 'q');
    for (size_t i = 0; i < text.size(); ++i) text[i] = "ab\r\n\x1A\xFF"[i % 6];
    WriteArchive("a.zip", archive);
    Stamp("a.zip", text);
    std::string result = ReadFile(zips + "a.zip");
    EXPECT_EQ(result, Stamped(archive, 5000 - 32, text.substr(0, c.stored)));
    EXPECT_EQ(CommentLength, c.stored);
  }
  // 256 gives the length bytes 00 01 (checked apart from the test's own encoding).
  WriteArchive("a.zip", archive);
  Stamp("a.zip", std::string(256, 'z'));
  EXPECT_EQ(ReadFile(zips + "a.zip").substr(5000 - 32 + 20, 2), std::string("\x00\x01", 2));
}

TEST_F(StamperTest, StripDropsTheCommentAndTrailingBytes) {
  std::string archive = ZipOfSize(6000, 40) + "trailing junk";
  WriteArchive("a.zip", archive, 0600);
  Run("a.zip", '2', 1);
  EXPECT_EQ(ReadFile(zips + "a.zip"), Stamped(archive, 6000 - 62, ""));
  ExpectKeptDateAndMode("a.zip", 0600);
  EXPECT_EQ(Row(1), std::string(80, ' '));  // STRIP reads no comment file
}

TEST_F(StamperTest, OldCommentHoldingTheSignatureIsPassedOver) {
  std::string old = "see " + Signature + " inside, and some more text after it";
  std::string archive = BuildZip("payload", old);
  WriteArchive("a.zip", archive);
  Stamp("a.zip", "new");
  std::string expected = Stamped(archive, archive.size() - 22 - old.size(), "new");
  EXPECT_EQ(ReadFile(zips + "a.zip"), expected);
  if (HaveTool("python3")) {
    EXPECT_TRUE(PythonReads(zips + "a.zip", "new"));
  }
}

TEST_F(StamperTest, CommentFileHoldingTheSignatureIsRefused) {
  std::string archive = BuildZip("payload");
  WriteArchive("a.zip", archive);
  Stamp("a.zip", "bad " + Signature + " comment", 2);  // the box, then the prompt
  EXPECT_EQ(ReadFile(zips + "a.zip"), archive);
  EXPECT_EQ(TextAt(16, 16, 50), "**** ERROR!!..... SELECT ANOTHER COMMENT FILE ****");
  EXPECT_EQ(fake.files.calls["CreateFile"], 0);
}

TEST_F(StamperTest, SelfExtractorPrefixAndZip64Archives) {
  std::string prefix(5000, '\x90');
  std::string sfx = BuildZip("payload of the sfx", "old", prefix);
  WriteArchive("sfx.zip", sfx);
  Stamp("sfx.zip", "sfx comment");
  EXPECT_EQ(ReadFile(zips + "sfx.zip"), Stamped(sfx, sfx.size() - 25, "sfx comment"));
  if (HaveTool("python3")) {
    EXPECT_TRUE(PythonReads(zips + "sfx.zip", "sfx comment"));
  }

  if (!HaveTool("zip")) GTEST_SKIP() << "zip not available for the ZIP64 case";
  WriteFile(tempDir + "member.txt", std::string(3000, 'm'));
  ASSERT_EQ(std::system(("cd '" + tempDir + "' && zip -q -fz '" + zips + "z64.zip' member.txt").c_str()), 0);
  std::string z64 = ReadFile(zips + "z64.zip");
  ASSERT_EQ(z64.find("PK\x06\x07"), z64.size() - 42);  // the ZIP64 locator before the record
  Stamp("z64.zip", "zip64 comment");
  EXPECT_EQ(ReadFile(zips + "z64.zip"), Stamped(z64, z64.size() - 22, "zip64 comment"));
  if (HaveTool("python3")) {
    EXPECT_TRUE(PythonReads(zips + "z64.zip", "zip64 comment"));
  }
}

TEST_F(StamperTest, FreeSpaceOfSizePlusOneBlockIsEnough) {
  std::string archive = ZipOfSize(10000, 0);
  WriteArchive("a.zip", archive);
  fake.files.freeSpace = 10000 + 4096;
  Stamp("a.zip", "room");
  EXPECT_EQ(ReadFile(zips + "a.zip"), Stamped(archive, 10000 - 22, "room"));

  WriteArchive("b.zip", archive);
  fake.files.freeSpace = 10000 + 4095;
  Stamp("b.zip", "room");
  EXPECT_EQ(ReadFile(zips + "b.zip"), archive);
  EXPECT_FALSE(Exists(zips + "new.zip"));
  EXPECT_EQ(TextAt(22, 11, 38), "!! NOT ENOUGH ROOM ON CURRENT DRIVE !!");
}

TEST_F(StamperTest, BatchPausesOnlyAfterNotFoundAndTheLast) {
  std::string good = ZipOfSize(9000, 0);
  WriteArchive("a.zip", good);
  WriteArchive("b.zip", std::string(9000, 'x'));
  WriteArchive("c.zip", good);
  Tag({"a.zip", "b.zip", "c.zip"});
  WriteFile(CommentFilePath, "batch");
  Run("list", '1', 2);
  EXPECT_EQ(pausedAt, (std::vector<std::string>{"b.zip", "c.zip"}));
  EXPECT_EQ(ReadFile(zips + "a.zip"), Stamped(good, 9000 - 22, "batch"));
  EXPECT_EQ(ReadFile(zips + "b.zip"), std::string(9000, 'x'));
  EXPECT_EQ(ReadFile(zips + "c.zip"), Stamped(good, 9000 - 22, "batch"));
  EXPECT_FALSE(Exists(zips + "new.zip"));
}

TEST_F(StamperTest, ScreenOfARun) {
  WriteArchive("one.zip", ZipOfSize(5000, 0));
  std::vector<std::string> rows;
  fake.input.onStep = [&](const platform::ScriptStep&) {
    for (int r = 1; r <= 14; ++r) rows.push_back(Row(r));
  };
  Stamp("one.zip", "screen");
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows[0].substr(15, 50), "**** WORKING...... SEARCHING FOR COMMENT FILE ****");
  EXPECT_EQ(rows[4].substr(27, 21), "PROCESSING:   one.zip");
  EXPECT_EQ(rows[8].substr(16, 48), "**** WORKING......  LOCATING E.O.C.D MARKER ****");
  EXPECT_EQ(rows[10].substr(15, 50), "*** FOUND MARKER -- STAMPING/STRIPPING COMMENT ***");
  EXPECT_EQ(rows[13].substr(25, 31), "PRESS Any Key To Continue . . .");
}

TEST_F(StamperTest, ClosingStepClearsTheFoundLineOfABatch) {
  std::string archive = ZipOfSize(5000, 0);
  WriteArchive("a.zip", archive);
  WriteArchive("b.zip", archive);
  Tag({"a.zip", "b.zip"});
  WriteFile(CommentFilePath, "batch");
  // The second archive stops at its box, before anything of its own is written on row 11
  // (the box covers columns 25 to 58 there).
  fake.files.failAfter["CreateUnnamedFile"] = 1;
  Run("list", '1', 1);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].substr(10 * 81, 24), std::string(24, ' '));
  EXPECT_TRUE(BoxSeen());
  EXPECT_EQ(ReadFile(zips + "a.zip"), Stamped(archive, 5000 - 22, "batch"));
  EXPECT_EQ(ReadFile(zips + "b.zip"), archive);
}

TEST_F(StamperTest, MissingOrReadOnlyCommentFileOpensNoArchive) {
  WriteArchive("a.zip", BuildZip("x"));
  WriteArchive("b.zip", BuildZip("y"));
  Tag({"a.zip", "b.zip"});
  Run("list", '1', 2);  // the box, then the prompt
  EXPECT_EQ(fake.files.calls["OpenUpdate"], 0);
  EXPECT_EQ(fake.files.calls["CreateFile"], 0);
  EXPECT_EQ(TextAt(16, 16, 50), "**** ERROR!!..... SELECT ANOTHER COMMENT FILE ****");

  WriteFile(CommentFilePath, "read only");
  chmod(CommentFilePath.c_str(), 0444);
  Run("list", '1', 2);
  EXPECT_EQ(fake.files.calls["CreateFile"], 0);
  EXPECT_EQ(ReadFile(zips + "a.zip"), BuildZip("x"));
}

TEST_F(StamperTest, RefusedArchivesShowTheBoxAndStayAsTheyWere) {
  std::string archive = BuildZip("keep me");
  WriteArchive("ro.zip", archive, 0444);
  WriteArchive("new.zip", archive);
  WriteArchive("elsewhere.zip", archive);
  fs::create_directory(tempDir + "other");
  WriteFile(tempDir + "other/new.zip", archive);
  fs::create_symlink(tempDir + "other/new.zip", zips + "link.zip");
  struct Case { const char* name; } cases[] = {{"ro.zip"}, {"new.zip"}, {"NEW.ZIP"}, {"link.zip"}, {"missing.zip"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stamp(c.name, "never");
    EXPECT_TRUE(BoxSeen());
    EXPECT_EQ(ReadFile(zips + "ro.zip"), archive);
    EXPECT_EQ(ReadFile(zips + "new.zip"), archive);
    EXPECT_EQ(ReadFile(tempDir + "other/new.zip"), archive);
  }
  // A work name that is a link or not a regular file is never opened.
  fs::remove(zips + "new.zip");
  fs::create_symlink(tempDir + "other/new.zip", zips + "new.zip");
  Stamp("elsewhere.zip", "never");
  EXPECT_EQ(ReadFile(tempDir + "other/new.zip"), archive);
  EXPECT_EQ(ReadFile(zips + "elsewhere.zip"), archive);
  fs::remove(zips + "new.zip");
  ASSERT_EQ(mkfifo((zips + "new.zip").c_str(), 0600), 0);
  Stamp("elsewhere.zip", "never");
  EXPECT_EQ(ReadFile(zips + "elsewhere.zip"), archive);
}

TEST_F(StamperTest, AFileAlreadyNamedLikeTheWorkFileIsNeverLost) {
  std::string archive = BuildZip("keep me");
  WriteArchive("a.zip", archive);
  WriteArchive("new.zip", "the user's own data");
  Stamp("a.zip", "never");
  EXPECT_TRUE(BoxSeen());
  EXPECT_EQ(ReadFile(zips + "new.zip"), "the user's own data");
  EXPECT_EQ(ReadFile(zips + "a.zip"), archive);
  // An empty one may be another stamp's work file in the making: it is not removed either.
  for (bool unnamed : {true, false}) {
    fake.files.unnamedFiles = unnamed;
    WriteArchive("new.zip", "");
    Stamp("a.zip", "never");
    EXPECT_TRUE(BoxSeen());
    EXPECT_TRUE(Exists(zips + "new.zip"));
    EXPECT_EQ(ReadFile(zips + "a.zip"), archive);
  }
  fake.files.unnamedFiles = true;
  fs::remove(zips + "new.zip");
  // One made while the stamp runs, just before the work file is to take the name: it is not
  // replaced, and the archive stays as it was.
  fake.files.onCall = [&](const std::string& op) {
    if (op == "NameUnnamedFile") WriteFile(zips + "new.zip", "made meanwhile");
  };
  WriteArchive("a.zip", archive);
  Stamp("a.zip", "never");
  fake.files.onCall = nullptr;
  EXPECT_TRUE(BoxSeen());
  EXPECT_EQ(ReadFile(zips + "new.zip"), "made meanwhile");
  EXPECT_EQ(ReadFile(zips + "a.zip"), archive);
}

// Another writer of the archive: one that holds the lock is reported at once, one that takes no
// lock and changes or replaces the archive before the rename keeps its change. Either way the
// stamp ends in the box and leaves no work file.
TEST_F(StamperTest, ASecondWriterIsNeverOverwritten) {
  std::string archive = ZipOfSize(9000, 0);
  std::string theirs = BuildZip("their version");
  struct Case {
    const char* what;
    std::function<void()> meanwhile;  // at the check right before the rename
    std::string after;
  };
  const Case cases[] = {
      {"appended to in place", [&] { std::ofstream(zips + "a.zip", std::ios::app) << "more"; }, archive + "more"},
      {"replaced by a rename", [&] {
         WriteFile(zips + "other.zip", theirs);
         fs::rename(zips + "other.zip", zips + "a.zip");
       }, theirs},
  };
  for (bool unnamed : {true, false}) {
    fake.files.unnamedFiles = unnamed;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (unnamed ? " unnamed" : " named"));
      WriteArchive("a.zip", archive);
      fake.files.calls.clear();
      fake.files.onCall = [&](const std::string& op) {
        if (op == "IdentityAt" && fake.files.calls[op] == 1) c.meanwhile();
      };
      Stamp("a.zip", "never");
      fake.files.onCall = nullptr;
      EXPECT_TRUE(BoxSeen());
      EXPECT_EQ(ReadFile(zips + "a.zip"), c.after);
      EXPECT_FALSE(Exists(zips + "new.zip"));
    }
  }
  fake.files.unnamedFiles = true;

  WriteArchive("a.zip", archive);
  int holder = open((zips + "a.zip").c_str(), O_RDONLY);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  fake.files.calls.clear();
  auto started = std::chrono::steady_clock::now();
  Stamp("a.zip", "never");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << "not waited on";
  EXPECT_TRUE(BoxSeen());
  EXPECT_EQ(fake.files.calls["CreateUnnamedFile"], 0) << "nothing written while it is held";
  close(holder);
  Stamp("a.zip", "free");
  EXPECT_EQ(ReadFile(zips + "a.zip"), Stamped(archive, 9000 - 22, "free"));
}

// A rename would leave the archive's other names holding the old contents: it is refused.
TEST_F(StamperTest, AHardLinkedArchiveIsRefused) {
  std::string archive = ZipOfSize(5000, 0);
  WriteArchive("a.zip", archive);
  ASSERT_EQ(link((zips + "a.zip").c_str(), (zips + "b.zip").c_str()), 0);
  Stamp("a.zip", "never");
  EXPECT_TRUE(BoxSeen());
  EXPECT_EQ(ReadFile(zips + "a.zip"), archive);
  EXPECT_EQ(fs::hard_link_count(zips + "b.zip"), 2u);
  EXPECT_FALSE(Exists(zips + "new.zip"));
}

TEST_F(StamperTest, LinkedArchiveIsRewrittenWhereItPoints) {
  fs::create_directory(tempDir + "real");
  std::string archive = ZipOfSize(7000, 0);
  WriteFile(tempDir + "real/a.zip", archive);
  fs::create_symlink(tempDir + "real/a.zip", zips + "link.zip");
  Stamp("link.zip", "through a link");
  EXPECT_TRUE(fs::is_symlink(zips + "link.zip"));
  EXPECT_EQ(ReadFile(tempDir + "real/a.zip"), Stamped(archive, 7000 - 22, "through a link"));
  EXPECT_FALSE(Exists(zips + "new.zip"));
  EXPECT_FALSE(Exists(tempDir + "real/new.zip"));
}

TEST_F(StamperTest, ALongNamedArchiveIsStampedAndStrippedInPlaceThroughItsAlias) {
  std::string archive = ZipOfSize(6000, 0);
  WriteArchive("My Backup.zip", archive, 0640);
  Stamp("MYBACK~1.ZIP", "stamped by its alias");
  std::string stamped = Stamped(archive, 6000 - 22, "stamped by its alias");
  EXPECT_EQ(ReadFile(zips + "My Backup.zip"), stamped);
  ExpectKeptDateAndMode("My Backup.zip", 0640);
  Run("myback~1.zip", '2', 1);
  EXPECT_EQ(ReadFile(zips + "My Backup.zip"), Stamped(stamped, 6000 - 22, ""));
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(zips)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"My Backup.zip"}) << "no work file, nothing under the alias";
  EXPECT_FALSE(BoxSeen());
}

TEST_F(StamperTest, TruncatedSignatureAtTheEndIsNotFound) {
  std::string archive = BuildZip("data") + Signature + std::string(15, '\0');
  WriteArchive("a.zip", archive);
  Stamp("a.zip", "x");
  EXPECT_EQ(ReadFile(zips + "a.zip"), archive);
  EXPECT_TRUE(Seen("END OF CENTRAL DIRECTORY SIGNATURE NOT FOUND!!"));
}

TEST_F(StamperTest, RelativeTargetDirNamesTheSameFilesForEveryArchive) {
  Defaults[ZipTargetDir] = "zips/";
  Defaults[ZipProgramDir] = tempDir + "prog/";
  fs::create_directory(tempDir + "prog");
  std::string archive = ZipOfSize(5000, 0);
  WriteArchive("a.zip", archive);
  WriteArchive("b.zip", archive);
  Tag({"a.zip", "b.zip"});
  WriteFile(CommentFilePath, "rel");
  Run("list", '1', 1);
  EXPECT_EQ(ReadFile(zips + "a.zip"), Stamped(archive, 5000 - 22, "rel"));
  EXPECT_EQ(ReadFile(zips + "b.zip"), Stamped(archive, 5000 - 22, "rel"));
}

TEST_F(StamperTest, TargetDirInTheHomeDirectoryIsNotTakenAsRelative) {
  const char* home = std::getenv("HOME");
  std::string savedHome = home ? home : "";
  setenv("HOME", tempDir.c_str(), 1);
  Defaults[ZipTargetDir] = "~/zips/";
  Defaults[ZipProgramDir] = tempDir + "prog/";
  fs::create_directory(tempDir + "prog");
  std::string archive = ZipOfSize(5000, 0);
  WriteArchive("My Backup.zip", archive);
  Stamp("MYBACK~1.ZIP", "home");
  setenv("HOME", savedHome.c_str(), 1);
  EXPECT_EQ(ReadFile(zips + "My Backup.zip"), Stamped(archive, 5000 - 22, "home"));
  EXPECT_FALSE(BoxSeen());
}

// Every file operation of a rewrite made to fail in turn: the archive is byte for byte what it
// was (or, when the fault came too late to matter, the new one), and no work file remains.
// Both ways of making the work file: unnamed until complete, and (where the file system cannot)
// named new.zip from the start.
TEST_F(StamperTest, FaultAtEveryStepLeavesTheArchiveWhole) {
  std::string archive = ZipOfSize(20000, 100);
  std::string stripped = Stamped(archive, 20000 - 122, "");
  for (bool unnamed : {true, false}) {
    fake.files.unnamedFiles = unnamed;
    // Each operation a run of this way calls must end in the box when it fails first.
    for (std::string op : {"OpenUpdate", "LockArchive", "Identity", "IdentityAt", "Stat", "RealPath",
                           "CreateUnnamedFile", "NameUnnamedFile", "CreateNewFile", "Read", "Seek",
                           "Size", "CopyRange", "Write", "Sync", "StartWriteBack", "Close",
                           "ApplyInfo", "Rename", "Remove", "FreeSpace"}) {
      // Remove only cleans up, and a failed hint to start writing back changes nothing.
      bool called = op != (unnamed ? "CreateNewFile" : "NameUnnamedFile") && op != "Remove" &&
                    op != "StartWriteBack";
      for (int after = 0; after <= 4; ++after) {
        SCOPED_TRACE(op + " after " + std::to_string(after) + (unnamed ? " unnamed" : " named"));
        WriteArchive("a.zip", archive);
        fake.files.failAfter.clear();
        fake.files.calls.clear();
        fake.files.failAfter[op] = after;
        Run("a.zip", '2', 1);  // the box or the prompt
        std::string now = ReadFile(zips + "a.zip");
        // A reported error leaves the archive as it was; otherwise it is the new one.
        EXPECT_EQ(now, BoxSeen() ? archive : stripped);
        if (BoxSeen()) ExpectKeptDateAndMode("a.zip", 0644);
        EXPECT_FALSE(Exists(zips + "new.zip"));
        if (after == 0 && called) {
          EXPECT_TRUE(BoxSeen());
        }
      }
    }
  }
  fake.files.unnamedFiles = true;
  fake.files.failAfter.clear();
  fake.files.failAfter["SyncDirectory"] = 0;
  WriteArchive("a.zip", archive);
  Run("a.zip", '2', 1);
  // Too late to keep the old one: the rename has been made, only its flush failed.
  EXPECT_EQ(ReadFile(zips + "a.zip"), stripped);
  EXPECT_TRUE(BoxSeen());
  EXPECT_FALSE(Exists(zips + "new.zip"));
}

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
