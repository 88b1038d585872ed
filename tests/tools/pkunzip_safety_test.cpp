// pkunzip's extraction is safe and complete: nothing written outside the
// target or through a link left in it, no cut or work file left by a kill,
// every entry extracted whole or named with a non-zero code. Archives come
// from Python's zipfile, 7-Zip and the tests' own maker; what is checked is
// the file system and the report.
#include <pty.h>

#include <csignal>
#include <map>
#include <set>
#include <thread>

#include "tools_fixture.h"
#include "zip_maker.h"

namespace {

using namespace tools_test;

// Python's zipfile writes the archive named by argv[1] from the statements given.
const char* const kPythonHead = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'w')
def add(name, data, method=zipfile.ZIP_STORED, mode=None):
    info = zipfile.ZipInfo(name, (2020, 5, 17, 10, 30, 0))
    info.compress_type = method
    if mode is not None:
        info.create_system = 3
        info.external_attr = mode << 16
    z.writestr(info, data)
)";

class PkunzipSafetyTest : public ToolsTest {
 protected:
  fs::path Python(const std::string& name, const std::string& statements) {
    fs::path archive = root / name;
    Result made = RunProgram({"python3", "-c", std::string(kPythonHead) + statements + "\nz.close()\n", archive.string()},
                             root);
    EXPECT_EQ(made.code, 0) << made.output;
    return archive;
  }
};

TEST_F(PkunzipSafetyTest, ALinkLeftByAnEarlierArchiveIsNeverFollowed) {
  WriteFile(root / "outside/authorized_keys", "canary\n");
  fs::path first = Python("FIRST.ZIP", "add('lnk', '" + (root / "outside").string() + "', mode=0o120777)");
  fs::path second = Python("SECOND.ZIP", "add('lnk/authorized_keys', 'attacker key\\n')\nadd('fine.txt', 'fine')");
  Result linked = Pkunzip({"-d", first.string(), (root / "to/").string()});
  ASSERT_EQ(linked.code, 0) << linked.output;
  ASSERT_TRUE(fs::is_symlink(root / "to/lnk")) << "the first archive's link is made as a link";
  for (const char* option : {"-d", "-o"}) {
    Result run = Pkunzip({option, "-d", second.string(), (root / "to/").string()});
    EXPECT_NE(run.code, 0) << option << "\n" << run.output;
    EXPECT_TRUE(Contains(run.output, "lnk/authorized_keys")) << run.output;
    EXPECT_EQ(ReadFile(root / "outside/authorized_keys"), "canary\n") << option;
    EXPECT_EQ(ReadFile(root / "to/fine.txt"), "fine") << "the other entries go on";
  }
  EXPECT_EQ(FilesIn(root / "outside"), std::set<std::string>{"authorized_keys"});
}

// Killed outright while it writes over existing files: each is its old self
// or whole and new, and no work file is left beside them.
TEST_F(PkunzipSafetyTest, AKillDuringExtractionLeavesNothingCut) {
  const uint64_t big = 1536ull << 20;
  WriteSparseZip(root / "BIG.ZIP", "big.bin", big);
  WriteFile(root / "to/big.bin", "old big\n");
  WriteFile(root / "to/other.txt", "mine\n");
  pid_t pid = StartQuietly(root, {kToolsDir + "/pkunzip.exe", "-o", "BIG.ZIP", "to/"});
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  int status = 0;
  bool running = waitpid(pid, &status, WNOHANG) == 0;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  if (!running) GTEST_SKIP() << "the extraction ended before the kill";
  EXPECT_EQ(FilesIn(root / "to"), (std::set<std::string>{"big.bin", "other.txt"}));
  EXPECT_EQ(ReadFile(root / "to/big.bin"), "old big\n");
  EXPECT_EQ(ReadFile(root / "to/other.txt"), "mine\n");
}

// Names that cannot land as they are: each is written under a name the
// report gives, or kept out with a message; none silently lost or merged.
TEST_F(PkunzipSafetyTest, NamesThatMustChangeAreWrittenAndReported) {
  std::string longName(256, 'n');
  fs::path archive = Python("NAMES.ZIP",
                            "add('a/x.txt', 'from a')\nadd('b/x.txt', 'from b')\nadd('blank ', 'blank')\n"
                            "add('" + longName + "', 'long')\nadd('sound.txt', 'sound')\n"
                            "add('c\\x01d', 'one')\nadd('c\\x02d', 'two')");
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::map<std::string, std::string> files;
    std::vector<std::string> said;
  } cases[] = {
      {"-e flattens a/x.txt and b/x.txt onto one name: the second is kept out",
       {"-e"},
       {{"x.txt", "from a"}, {"blank ", "blank"}, {std::string(254, 'n') + "~", "long"},
        {"sound.txt", "sound"}, {"c^Ad", "one"}, {"c^Bd", "two"}},
       {"Skipping: x.txt (already exists)", "is written as", "holds control characters"}},
      {"-o: the second replaces the first and says so",
       {"-o"},
       {{"x.txt", "from b"}, {"blank ", "blank"}, {std::string(254, 'n') + "~", "long"}, {"sound.txt", "sound"},
        {"c^Ad", "one"}, {"c^Bd", "two"}},
       {"x.txt (replaced)"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path target = root / ("to" + std::to_string(n++));
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {archive.string(), target.string() + "/"});
    Result run = Pkunzip(args);
    EXPECT_EQ(run.code, 1) << run.output;
    std::set<std::string> expected;
    for (const auto& [name, data] : c.files) {
      expected.insert(name);
      EXPECT_EQ(ReadFile(target / name), data) << name;
    }
    EXPECT_EQ(FilesIn(target), expected);
    for (const std::string& said : c.said) EXPECT_TRUE(Contains(run.output, said)) << said << "\n" << run.output;
  }
}

// One small entry a method, made by the tools that write it; the data is
// what was put in, and a method not read here is named in words with its code.
TEST_F(PkunzipSafetyTest, EveryMethodIsTestedAndExtracted) {
  std::string text = Sample(3000, 11);
  WriteFile(root / "m/data.txt", text);
  fs::path python = Python("PY.ZIP", "d = open('m/data.txt','rb').read()\n"
                                     "add('bzip2.txt', d, zipfile.ZIP_BZIP2)\nadd('lzma.txt', d, zipfile.ZIP_LZMA)\n"
                                     "add('deflate.txt', d, zipfile.ZIP_DEFLATED)\nadd('stored.txt', d)");
  struct Made {
    const char* archive;
    std::vector<std::string> command;
  } made[] = {
      {"BZ7.ZIP", {"7zz", "a", "-tzip", "-mm=BZip2", "BZ7.ZIP", "m/data.txt"}},
      {"D64.ZIP", {"7zz", "a", "-tzip", "-mm=Deflate64", "D64.ZIP", "m/data.txt"}},
      {"AES.ZIP", {"7zz", "a", "-tzip", "-pSECRET", "-mem=AES256", "AES.ZIP", "m/data.txt"}},
      {"ZIP.ZIP", {"zip", "-q", "-j", "ZIP.ZIP", "m/data.txt"}},
  };
  for (const Made& m : made) ASSERT_EQ(RunProgram(m.command, root).code, 0) << m.archive;
  for (const char* archive : {"PY.ZIP", "BZ7.ZIP", "D64.ZIP", "AES.ZIP", "ZIP.ZIP"}) {
    SCOPED_TRACE(archive);
    Result tested = Pkunzip({"-t", "-sSECRET", archive});
    EXPECT_EQ(tested.code, 0) << tested.output;
    fs::path target = root / (std::string(archive) + ".out");
    Result extracted = Pkunzip({"-sSECRET", archive, target.string() + "/"});
    EXPECT_EQ(extracted.code, 0) << extracted.output;
    for (const auto& item : fs::directory_iterator(target)) EXPECT_EQ(ReadFile(item.path()), text) << item.path();
  }
  EXPECT_EQ(FilesIn(root / "PY.ZIP.out"), (std::set<std::string>{"bzip2.txt", "lzma.txt", "deflate.txt", "stored.txt"}));
  EXPECT_EQ(Pkunzip({"-t", "-sWRONG", "AES.ZIP"}).code, 1);

  // A method no reader knows: named, its own code, the other entries extracted.
  MadeZip odd = MakeZip({{"odd.bin", "not really"}, {"plain.txt", "plain"}});
  odd.bytes[8] = 77;                     // the local header's method
  odd.bytes[odd.directoryAt + 10] = 77;  // the directory's
  WriteFile(root / "ODD.ZIP", odd.bytes);
  Result unknown = Pkunzip({"ODD.ZIP", "odd/"});
  EXPECT_EQ(unknown.code, 12) << unknown.output;
  EXPECT_TRUE(Contains(unknown.output, "method 77")) << unknown.output;
  EXPECT_EQ(ReadFile(root / "odd/plain.txt"), "plain");
  EXPECT_FALSE(fs::exists(root / "odd/odd.bin"));
  EXPECT_EQ(Pkunzip({"-t", "ODD.ZIP"}).code, 12);
}

// The view names each method in its column and never cuts a word of a long
// name: each word stands whole on one line.
TEST_F(PkunzipSafetyTest, TheViewNamesEveryMethodAndKeepsWordsWhole) {
  std::string longName = "Quarterly reports of the northern region/File 2 - ö.txt with a rather long tail of words.txt";
  fs::path archive = Python("VIEW.ZIP", "d = b'text ' * 400\nadd('bzip2.txt', d, zipfile.ZIP_BZIP2)\n"
                                        "add('lzma.txt', d, zipfile.ZIP_LZMA)\nadd('deflate.txt', d, zipfile.ZIP_DEFLATED)\n"
                                        "add('stored.txt', d)\nadd('" + longName + "', d)");
  WriteFile(root / "m/aes.txt", "secret text\n");
  ASSERT_EQ(RunProgram({"7zz", "a", "-tzip", "-pSECRET", "-mem=AES256", "AES.ZIP", "m/aes.txt"}, root).code, 0);
  for (const char* option : {"-v", "-vt"}) {
    Result view = Pkunzip({option, archive.string()});
    EXPECT_EQ(view.code, 0) << view.output;
    for (const char* method : {"BZip2 ", "LZMA ", "Deflated ", "Stored "})
      EXPECT_TRUE(Contains(view.output, method)) << method << "\n" << view.output;
    std::istringstream words(longName);
    for (std::string word; words >> word;) {
      bool whole = false;
      for (const std::string& line : view.lines) whole = whole || Contains(line, word);
      EXPECT_TRUE(whole) << word << "\n" << view.output;
    }
  }
  Result aes = Pkunzip({"-v", "AES.ZIP"});
  EXPECT_TRUE(Contains(aes.output, "AES")) << aes.output;
  // Methods not read here are named too, and a number no table knows as unknown; both
  // archivers show the same column.
  MadeZip odd = MakeZip({{"wav.bin", "not really"}, {"odd.bin", "nor this"}});
  size_t secondLocal = odd.bytes.find(std::string("PK\x03\x04", 4), 4);
  size_t secondCentral = odd.bytes.find(std::string("PK\x01\x02", 4), odd.directoryAt + 4);
  odd.bytes[8] = odd.bytes[odd.directoryAt + 10] = 97;
  odd.bytes[secondLocal + 8] = odd.bytes[secondCentral + 10] = 77;
  WriteFile(root / "ODD.ZIP", odd.bytes);
  for (const char* tool : {"pkzip.exe", "pkunzip.exe"}) {
    Result view = Tool(tool, {"-v", "ODD.ZIP"}, root);
    EXPECT_EQ(view.code, 0) << tool << "\n" << view.output;
    EXPECT_TRUE(Contains(view.output, "WavPack ")) << tool << "\n" << view.output;
    EXPECT_TRUE(Contains(view.output, "Unknown ")) << tool << "\n" << view.output;
  }
}

// On a terminal the paged view's prompt is erased once a key goes on.
TEST_F(PkunzipSafetyTest, ThePagedViewErasesItsPromptOnATerminal) {
  std::vector<MadeEntry> entries;
  for (int i = 0; i < 40; ++i) entries.push_back({"file" + std::to_string(i) + ".txt", "x"});
  WriteFile(root / "PAGED.ZIP", MakeZip(entries).bytes);
  int console = -1;
  pid_t pid = forkpty(&console, nullptr, nullptr, nullptr);
  if (pid == 0) ExecIn(root, {kToolsDir + "/pkunzip.exe", "-vm", "PAGED.ZIP"});
  ASSERT_GT(pid, 0);
  std::string shown;
  char buffer[4096];
  auto readFor = [&](int milliseconds) {
    pollfd watch = {console, POLLIN, 0};
    while (poll(&watch, 1, milliseconds) > 0) {
      ssize_t got = read(console, buffer, sizeof buffer);
      if (got <= 0) return;
      shown.append(buffer, size_t(got));
    }
  };
  readFor(1000);
  ASSERT_TRUE(Contains(shown, "-- More --")) << shown;
  ASSERT_EQ(write(console, "x", 1), 1);
  readFor(1000);
  close(console);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
  EXPECT_TRUE(Contains(shown, "-- More --\r          \r")) << shown;
  EXPECT_TRUE(Contains(shown, "file39.txt")) << shown;
}

// Names as the listing shows them choose entries, in any case, also beyond ASCII.
TEST_F(PkunzipSafetyTest, ShownNamesChooseEntriesInAnyCase) {
  fs::path archive = Python("PICK.ZIP", "add('Résumé.TXT', 'r')\nadd('ÄRGER/Straße.doc', 's')\nadd('other.txt', 'o')");
  Result run = Pkunzip({archive.string(), "to/", "résumé.txt", "ärger/straße.*"});
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(FilesIn(root / "to"), (std::set<std::string>{"Résumé.TXT", "Straße.doc"}));
}

// One stored entry of `size` zero bytes with the Zip64 fields, sparse on
// disk; its CRC (0) is wrong, which the test finds at the end.
void WriteSparseZip64(const fs::path& path, const std::string& name, uint64_t size) {
  std::string field = LittleEndian(1, 2) + LittleEndian(16, 2) + LittleEndian(size, 8) + LittleEndian(size, 8);
  std::string header = LittleEndian(0x04034b50, 4) + LittleEndian(45, 2) + LittleEndian(0, 2) + LittleEndian(0, 2) +
                       LittleEndian(0x6000, 2) + LittleEndian(0x5A21, 2) + LittleEndian(0, 4) +
                       LittleEndian(0xFFFFFFFF, 4) + LittleEndian(0xFFFFFFFF, 4) + LittleEndian(name.size(), 2) +
                       LittleEndian(field.size(), 2) + name + field;
  std::ofstream(path, std::ios::binary) << header;
  uint64_t directoryAt = header.size() + size;
  fs::resize_file(path, directoryAt);
  std::string central = LittleEndian(0x02014b50, 4) + LittleEndian(0x032D, 2) + LittleEndian(45, 2) +
                        LittleEndian(0, 4) + LittleEndian(0x6000, 2) + LittleEndian(0x5A21, 2) + LittleEndian(0, 4) +
                        LittleEndian(0xFFFFFFFF, 4) + LittleEndian(0xFFFFFFFF, 4) + LittleEndian(name.size(), 2) +
                        LittleEndian(field.size(), 2) + LittleEndian(0, 6) + LittleEndian(0100644u << 16, 4) +
                        LittleEndian(0, 4) + name + field;
  uint64_t recordAt = directoryAt + central.size();
  std::string end = LittleEndian(0x06064b50, 4) + LittleEndian(44, 8) + LittleEndian(45, 2) + LittleEndian(45, 2) +
                    LittleEndian(0, 8) + LittleEndian(1, 8) + LittleEndian(1, 8) + LittleEndian(central.size(), 8) +
                    LittleEndian(directoryAt, 8) + LittleEndian(0x07064b50, 4) + LittleEndian(0, 4) +
                    LittleEndian(recordAt, 8) + LittleEndian(1, 4) +
                    EndRecord(0xFFFF, central.size(), 0xFFFFFFFF, "");
  std::ofstream(path, std::ios::binary | std::ios::app) << central << end;
}

// An entry that takes seconds shows its progress on its line on a terminal;
// into a pipe only the final line is written.
TEST_F(PkunzipSafetyTest, ALongEntryShowsItsProgressOnATerminalOnly) {
  WriteSparseZip64(root / "HUGE.ZIP", "huge.bin", 6ull << 30);
  Result console = RunOnConsole({kToolsDir + "/pkunzip.exe", "-t", "HUGE.ZIP"}, root);
  const std::string& shown = console.output;
  EXPECT_EQ(console.code, 1) << shown;
  EXPECT_TRUE(Contains(shown, "%\r")) << shown;
  EXPECT_TRUE(Contains(shown, "huge.bin  PKUNZIP: Warning! File fails CRC check")) << shown;
  Result piped = Pkunzip({"-t", "HUGE.ZIP"});
  EXPECT_EQ(piped.code, 1);
  EXPECT_FALSE(Contains(piped.output, "%")) << piped.output;
}

}  // namespace
