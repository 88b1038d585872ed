/*
 * Checks the line functions for DOS text files, which take no handle and work on one shared open
 * file. A test therefore opens, reads or writes, and closes in that order, with L to read and S or
 * X to write. The functions get bare names, while WriteFile and ReadFile reach the same files
 * under tempDir, so the bytes on disk are prepared and compared apart from the code under test.
 */
#include "defaults/text_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "support/fake_fixture.h"

namespace {
struct TextFileTest : KestralTest {
  // The end is tested before each read, so an empty file gives no lines at all instead of one
  // empty line. A failed open returns a marker line, so it cannot pass for an empty file.
  std::vector<std::string> ReadAll(const std::string& bytes, size_t maxLength = 80) {
    WriteFile(tempDir + "in.txt", bytes);
    std::vector<std::string> lines;
    if (!OpenTextFile("in.txt", 'L')) return {"<open failed>"};
    while (!TextFileAtEnd()) lines.push_back(ReadTextLine(maxLength));
    CloseTextFile();
    return lines;
  }
};

using Lines = std::vector<std::string>;
}  // namespace

// The literals are split after \x1a because c and d are hex digits and would be taken into the
// escape. The case with a NUL passes its length, 5, or the string would end before its first byte.
TEST_F(TextFileTest, ReadsLinesByTheDosRules) {
  struct Case {
    std::string bytes;
    size_t maxLength;
    Lines lines;
  } cases[] = {
      {"abc\r\ndef\r\n", 80, {"abc", "def"}},
      {"abc\rdef", 80, {"abc", "def"}},                     // CR alone ends a line
      {"a\nb\r\n", 80, {"a\nb"}},                           // a lone LF is a character
      {"\r\n\n", 80, {"", "\n"}},
      {"abc\r\r\n", 80, {"abc", ""}},                       // only the LF right after a CR goes
      {"abc\r\n\n\r\n", 80, {"abc", "\n"}},
      {"ab\x1a" "cd\r\nef\r\n", 80, {"ab"}},                // Ctrl-Z ends the data, even mid-line
      {"ab\r\n\x1a" "cd\r\n", 80, {"ab"}},
      {"\x1a", 80, {}},
      {"", 80, {}},
      {"no line end", 80, {"no line end"}},
      {"abcdef\r\nxy\r\n", 3, {"abc", "xy"}},               // cut, rest of the line skipped
      {"abc\r\n", 0, {""}},
      {std::string("\0\x01\xff\r\n", 5), 80, {std::string("\0\x01\xff", 3)}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.bytes, c.maxLength), c.lines) << testing::PrintToString(c.bytes);
}

TEST_F(TextFileTest, LinesAcrossReadChunks) {
  // A long line cut and skipped past several chunks, and a CR LF split between two chunks.
  std::string longLine(10000, 'x');
  std::string splitLine(4095, 'y');
  Lines expected = {std::string(80, 'x'), std::string(80, 'y'), "after"};
  EXPECT_EQ(ReadAll(longLine + "\r\n" + splitLine + "\r\nafter\r\n"), expected);
  // The CR sits at offset 4095 and the LF at 4096, so a read of 4096 bytes ends between them. The
  // limit of 5000 lets the line come back uncut.
  std::string crAtChunkEnd(4095, 'z');
  EXPECT_EQ(ReadAll(crAtChunkEnd + "\r\nnext", 5000), (Lines{crAtChunkEnd, "next"}));
}

TEST_F(TextFileTest, WritesCrLfLinesWithTheGivenPermissions) {
  ASSERT_TRUE(OpenTextFile("out.txt", 'S', PrivateFileMode));
  EXPECT_TRUE(WriteTextLine("one"));
  EXPECT_TRUE(WriteTextLine(""));
  EXPECT_TRUE(WriteTextLine(std::string("\n", 1)));
  EXPECT_TRUE(CloseTextFile());
  EXPECT_EQ(ReadFile(tempDir + "out.txt"), "one\r\n\r\n\n\r\n");
  struct stat st;
  ASSERT_EQ(stat((tempDir + "out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TextFileTest, WritingEmptiesAnExistingFile) {
  WriteFile(tempDir + "out.txt", "old contents that are longer\r\n");
  ASSERT_TRUE(OpenTextFile("out.txt", 'X'));
  WriteTextLine("new");
  CloseTextFile();
  EXPECT_EQ(ReadFile(tempDir + "out.txt"), "new\r\n");
}

TEST_F(TextFileTest, FailuresAreReportedAndStick) {
  ASSERT_TRUE(OpenTextFile("out.txt", 'S'));
  // One write passes and the next fails. The fault is removed before the third line, so that
  // refusal can only come from the remembered failure.
  fake.files.failAfter["Write"] = 1;
  EXPECT_TRUE(WriteTextLine("first"));
  EXPECT_FALSE(WriteTextLine("second"));
  fake.files.failAfter.erase("Write");
  EXPECT_FALSE(WriteTextLine("third")) << "a failed file stays failed";
  EXPECT_FALSE(CloseTextFile());

  ASSERT_TRUE(OpenTextFile("out2.txt", 'S'));
  WriteTextLine("line");
  fake.files.failAfter["Close"] = 0;
  EXPECT_FALSE(CloseTextFile());
}

TEST_F(TextFileTest, OpenFailuresAndTheNameLimit) {
  EXPECT_FALSE(OpenTextFile("missing.txt", 'L'));
  EXPECT_TRUE(TextFileAtEnd());
  EXPECT_EQ(ReadTextLine(80), "");
  EXPECT_FALSE(WriteTextLine("x"));

  // 79 letters and XYZ make 82 characters; the cut to 80 keeps only the X of the tail.
  std::string longName = std::string(79, 'n') + "XYZ";
  EXPECT_TRUE(OpenTextFile(longName, 'S'));
  EXPECT_EQ(SharedTextFile.name.size(), 80u);
  CloseTextFile();
  EXPECT_TRUE(std::filesystem::exists(tempDir + longName.substr(0, 80)));

  std::filesystem::create_symlink(tempDir + "target.txt", tempDir + "link.txt");
  WriteFile(tempDir + "target.txt", "keep");
  EXPECT_FALSE(OpenTextFile("link.txt", 'S')) << "never written through a link";
  EXPECT_EQ(ReadFile(tempDir + "target.txt"), "keep");
}

TEST_F(TextFileTest, ReadingCannotWriteAndOpeningAgainClosesTheOldFile) {
  WriteFile(tempDir + "in.txt", "a\r\nb\r\n");
  ASSERT_TRUE(OpenTextFile("in.txt", 'L'));
  EXPECT_FALSE(WriteTextLine("x"));
  EXPECT_EQ(ReadTextLine(80), "a");
  // Opened again without a close: a buffer or position kept from the first open would give b next.
  ASSERT_TRUE(OpenTextFile("in.txt", 'L'));
  EXPECT_EQ(ReadTextLine(80), "a") << "a fresh open reads from the start";
  EXPECT_TRUE(CloseTextFile());
  EXPECT_EQ(ReadFile(tempDir + "in.txt"), "a\r\nb\r\n");
}
