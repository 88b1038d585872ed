// The UTF-8 flag on the names the writers put into archives: set on every
// UTF-8 name that is not plain ASCII, in the local and the central header,
// and never on a code page 437 name an archive already held.
#include <sys/stat.h>

#include "tools_fixture.h"
#include "zip_maker.h"

namespace {

using namespace tools_test;

// Python's zipfile follows the format: an unflagged name is code page 437.
// One line an entry: the name as it reads it, the central and the local flag.
const char* const kReadBack = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z, open(sys.argv[1], 'rb') as raw:
    for info in z.infolist():
        raw.seek(info.header_offset + 6)
        local = int.from_bytes(raw.read(2), 'little')
        print('%s|%d|%d' % (info.filename, info.flag_bits >> 11 & 1, local >> 11 & 1))
)";

std::vector<std::string> ReadBack(const fs::path& archive) {
  Result read = RunProgram({"python3", "-c", kReadBack, archive.string()}, archive.parent_path());
  EXPECT_EQ(read.code, 0) << read.output;
  std::vector<std::string> lines = read.lines;
  std::sort(lines.begin(), lines.end());
  return lines;
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

class Utf8NamesTest : public ToolsTest {
 protected:
  void MakeNamedSources() {
    for (const char* name : {"Résumé.txt", "日本語.txt", "plain.txt", "deep/Ünïcode.txt"})
      WriteFile(root / "src" / name, std::string(name) + "\r\n");
  }
};

// -p with a name in another directory makes zip run twice, the second time on
// the work file the first one wrote.
TEST_F(Utf8NamesTest, PkzipFlagsEachUtf8NameItWritesInBothHeaders) {
  MakeNamedSources();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"A.ZIP", "Résumé.txt", "日本語.txt", "plain.txt", "deep/Ünïcode.txt"},
       {"Résumé.txt|1|1", "plain.txt|0|0", "Ünïcode.txt|1|1", "日本語.txt|1|1"}},
      {{"-p", "B.ZIP", "Résumé.txt", "deep/*.*"}, {"Résumé.txt|1|1", "Ünïcode.txt|1|1"}},
  };
  for (const Case& c : cases) {
    Result made = Pkzip(c.args);
    ASSERT_EQ(made.code, 0) << made.output;
    fs::path archive = root / "src" / (c.args[0] == "-p" ? c.args[1] : c.args[0]);
    EXPECT_EQ(ReadBack(archive), c.expected);
    std::vector<std::string> names;
    for (const std::string& line : c.expected) names.push_back(line.substr(0, line.find('|')));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Names(archive), names) << "unzip reads other names";
    EXPECT_EQ(RunProgram({"unzip", "-tqq", archive.string()}, root).code, 0);
  }
}

// An update copies the entries it does not touch as they were: a code page
// 437 name stays unflagged even where its bytes happen to be valid UTF-8.
TEST_F(Utf8NamesTest, AnUpdateLeavesTheNamesItDidNotWrite) {
  MakeNamedSources();
  MadeZip old = MakeZip({{"\xC3\xA9t\xC3\xA9.txt", "cp437\r\n"}, {"Caf\x82.txt", "dos\r\n"}});
  WriteFile(root / "src/OLD.ZIP", old.bytes);
  fs::permissions(root / "src/OLD.ZIP", fs::perms(0640));
  Result updated = Pkzip({"OLD.ZIP", "Résumé.txt"});
  ASSERT_EQ(updated.code, 0) << updated.output;
  EXPECT_EQ(ReadBack(root / "src/OLD.ZIP"),
            (std::vector<std::string>{"Café.txt|0|0", "Résumé.txt|1|1", "├⌐t├⌐.txt|0|0"}));
  EXPECT_EQ(ModeOf(root / "src/OLD.ZIP"), 0640u) << "the archive's mode was not kept";
}

// zip -FF drops the flag; the repair gives it back to the names that had it.
TEST_F(Utf8NamesTest, RepairKeepsEachNameAsTheDamagedArchiveHeldIt) {
  MadeZip zip = MakeZip({{"na\xC3\xAFve caf\xC3\xA9.txt", Sample(20, 3)}, {"Caf\x82.txt", Sample(5, 7)}});
  zip.bytes[7] |= 0x08;                    // bit 11 of the first local header's flags
  zip.bytes[zip.directoryAt + 9] |= 0x08;  // and of its directory record
  fs::create_directories(root / "fix");
  WriteFile(root / "fix/CUT.ZIP", zip.bytes.substr(0, zip.bytes.size() - 10));
  Result fixed = Tool("pkzipfix.exe", {"CUT.ZIP"}, root / "fix");
  ASSERT_EQ(fixed.code, 0) << fixed.output;
  EXPECT_EQ(ReadBack(root / "fix/PKFIXED.ZIP"),
            (std::vector<std::string>{"Café.txt|0|0", "naïve café.txt|1|1"}));
  EXPECT_EQ(ModeOf(root / "fix/PKFIXED.ZIP"), 0666u & ~CurrentUmask());
  fs::permissions(root / "fix/PKFIXED.ZIP", fs::perms(0604));
  ASSERT_EQ(Tool("pkzipfix.exe", {"CUT.ZIP"}, root / "fix").code, 0);
  EXPECT_EQ(ModeOf(root / "fix/PKFIXED.ZIP"), 0604u) << "the replaced file's mode was not kept";
}

}  // namespace
