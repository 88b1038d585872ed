// pkzip writing archives itself: a fault at any step, a kill at any moment and names beyond
// ASCII never leave a worse archive, a duplicate or a stray file. The oracles are unzip,
// 7-Zip and Python's zipfile.
#include <signal.h>

#include <random>
#include <set>
#include <thread>

#include "tools_fixture.h"
#include "zip_maker.h"

namespace {

using namespace tools_test;

// Text that compresses, with enough noise not to collapse.
std::string Mixed(size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < bytes) text += "line " + std::to_string(random() % 100000) + " of the sample\r\n";
  text.resize(bytes);
  return text;
}

class PkzipWriterTest : public ToolsTest {
 protected:
  fs::path dir;

  void SetUp() override {
    ToolsTest::SetUp();
    dir = root / "src";
    WriteFile(dir / "keep.txt", Sample(300, 3));
    ASSERT_EQ(Pkzip({"A.ZIP", "keep.txt"}).code, 0);
  }

  // Python's zipfile: each entry's name and data, sorted by name.
  std::string Listed(const fs::path& archive) {
    WriteFile(root / "list.py",
              "import sys, zipfile\n"
              "z = zipfile.ZipFile(sys.argv[1])\n"
              "assert z.testzip() is None\n"
              "for i in sorted(z.infolist(), key=lambda i: i.filename): print(i.filename, z.read(i).decode())\n");
    Result listed = RunProgram({"python3", (root / "list.py").string(), archive.string()}, root);
    EXPECT_EQ(listed.code, 0) << listed.output;
    return listed.output;
  }

  bool TestsSound(const fs::path& archive) {
    return RunProgram({"unzip", "-tqq", archive.string()}, root).code == 0 &&
           RunProgram({"7zz", "t", archive.string()}, root).code == 0;
  }
};

// Each call of each of these failing once, in turn, from the first to the last the run makes:
// the run ends with an error and the archive is as it was (or a fallback rides it out and the
// whole new archive is in place). Only the flush of the directory
// comes after the rename: the new archive is then in place, and the run says the disk did not
// confirm it.
TEST_F(PkzipWriterTest, AFaultAtAnyStepLeavesTheArchiveAsItWas) {
  WriteFile(dir / "big.txt", Mixed(3u << 20, 1));
  WriteFile(dir / "new.txt", Sample(100, 5));
  std::string before = ReadFile(dir / "A.ZIP");
  fs::path mark = root / "fault-given";
  setenv("LD_PRELOAD", KESTRAL_FAULT_SHIM, 1);
  setenv("KESTRAL_FAULT_MARK", mark.c_str(), 1);
  int faults = 0;
  for (const char* function :
       {"write", "pwrite", "pread", "copy_file_range", "fsync", "ftruncate", "fstat", "linkat", "rename"}) {
    for (int call = 1; call < 400; ++call) {
      SCOPED_TRACE(std::string(function) + " call " + std::to_string(call));
      fs::remove(mark);
      setenv("KESTRAL_FAULT", (std::string(function) + ":" + std::to_string(call)).c_str(), 1);
      Result run = Pkzip({"-u", "A.ZIP", "big.txt", "new.txt"});
      bool given = fs::exists(mark);
      EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"A.ZIP", "big.txt", "keep.txt", "new.txt"}));
      if (!given) {
        EXPECT_EQ(run.code, 0) << run.output;
        WriteFile(dir / "A.ZIP", before);
        break;
      }
      ++faults;
      std::string after = ReadFile(dir / "A.ZIP");
      // A fault a fallback rides out (a link made the other way, a sample of a file not read
      // for a guess) ends in the whole new archive.
      if (run.code == 0) {
        EXPECT_TRUE(TestsSound(dir / "A.ZIP"));
        EXPECT_EQ(Names(dir / "A.ZIP"), (std::vector<std::string>{"big.txt", "keep.txt", "new.txt"}));
        WriteFile(dir / "A.ZIP", before);
      } else if (after != before) {
        EXPECT_EQ(run.code, 14) << run.output;
        EXPECT_TRUE(Contains(run.output, "did not confirm")) << run.output;
        EXPECT_TRUE(TestsSound(dir / "A.ZIP"));
        WriteFile(dir / "A.ZIP", before);
      }
    }
  }
  unsetenv("LD_PRELOAD");
  unsetenv("KESTRAL_FAULT");
  unsetenv("KESTRAL_FAULT_MARK");
  EXPECT_GT(faults, 20);
}

// A file or folder that cannot be read is named and left out, the rest is added, and the run
// ends with an error.
TEST_F(PkzipWriterTest, AnUnreadableFileOrFolderIsNamedAndTheRunFails) {
  WriteFile(dir / "tree/open.txt", "open\r\n");
  WriteFile(dir / "tree/secret.txt", "secret\r\n");
  WriteFile(dir / "tree/locked/inner.txt", "inner\r\n");
  setenv("LD_PRELOAD", KESTRAL_FAULT_SHIM, 1);
  for (const char* name : {"secret.txt", "locked"}) {
    SCOPED_TRACE(name);
    setenv("KESTRAL_FAULT_OPEN", name, 1);
    Result run = Pkzip({"-rp", "T.ZIP", "tree/*.*"});
    EXPECT_EQ(run.code, 18) << run.output;
    EXPECT_TRUE(Contains(run.output, std::string("Can't read tree/") + name)) << run.output;
    std::vector<std::string> expected = {"locked/inner.txt", "open.txt", "secret.txt"};
    expected.erase(std::find_if(expected.begin(), expected.end(),
                                [&](const std::string& entry) { return entry.rfind(name, 0) == 0; }));
    EXPECT_EQ(Names(dir / "T.ZIP"), expected);
    fs::remove(dir / "T.ZIP");
  }
  unsetenv("KESTRAL_FAULT_OPEN");
  unsetenv("LD_PRELOAD");
}

// A message longer than the line is broken between words, never inside one.
TEST_F(PkzipWriterTest, ALongMessageIsBrokenBetweenWords) {
  const std::string name = "A_RATHER_LONG_ARCHIVE_NAME_THAT_TAKES_HALF_A_LINE.ZIP";
  WriteFile(dir / name, ReadFile(dir / "A.ZIP"));
  fs::create_hard_link(dir / name, root / "second-name");
  WriteFile(dir / "new.txt", "new\r\n");
  for (const std::string& tool : std::vector<std::string>{"pkzip.exe", "zip2exe.exe"}) {
    SCOPED_TRACE(tool);
    std::vector<std::string> args = {name};
    if (tool == "pkzip.exe") args = {"-u", name, "new.txt"};
    if (tool == "zip2exe.exe") {
      WriteFile(dir / "A_RATHER_LONG_ARCHIVE_NAME_THAT_TAKES_HALF_A_LINE.EXE", "old\r\n");
      fs::create_hard_link(dir / "A_RATHER_LONG_ARCHIVE_NAME_THAT_TAKES_HALF_A_LINE.EXE", root / "exe-name");
    }
    Result run = Tool(tool, args, dir);
    EXPECT_EQ(run.code, 18) << run.output;
    std::string joined;
    for (const std::string& line : run.lines) joined += " " + line.substr(line.find_first_not_of(' '));
    std::string said = (tool == "pkzip.exe" ? name : "A_RATHER_LONG_ARCHIVE_NAME_THAT_TAKES_HALF_A_LINE.EXE") +
                       " has other names (hard links), which a rewrite would leave behind.";
    EXPECT_TRUE(Contains(joined, said)) << run.output;
  }
}

// A name wider than a line loses its middle, never its end or the words after it.
TEST_F(PkzipWriterTest, ANameWiderThanALineIsShortenedInTheMiddle) {
  const std::string name = "nothere_" + std::string(60, 'a') + "_middle_" + std::string(60, 'z') + "_end.txt";
  Result run = Tool("pkzip.exe", {"A.ZIP", name}, dir);
  EXPECT_NE(run.code, 0) << run.output;
  std::string joined;
  for (const std::string& line : run.lines) {
    EXPECT_LE(line.size(), 80u) << line;
    joined += " " + line.substr(line.find_first_not_of(' '));
  }
  EXPECT_TRUE(Contains(joined, "Warning! File nothere_aaa")) << run.output;
  EXPECT_TRUE(Contains(joined, "...zzz")) << run.output;
  EXPECT_TRUE(Contains(joined, "z_end.txt not found.")) << run.output;
}

// Where the file system takes no lock, the rewrite says so and goes ahead: the check that the
// archive is the file that was read, right before the rename, still guards it.
TEST_F(PkzipWriterTest, WithoutLocksTheRewriteSaysSoAndGoesAhead) {
  WriteFile(dir / "new.txt", "new\r\n");
  setenv("LD_PRELOAD", KESTRAL_FAULT_SHIM, 1);
  setenv("KESTRAL_FAULT", "flock:1", 1);
  Result run = Pkzip({"-u", "A.ZIP", "new.txt"});
  unsetenv("LD_PRELOAD");
  unsetenv("KESTRAL_FAULT");
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_TRUE(Contains(run.output, "cannot be locked on this file system")) << run.output;
  EXPECT_EQ(Names(dir / "A.ZIP"), (std::vector<std::string>{"keep.txt", "new.txt"}));
}

// Past 65,535 entries and past 4 GiB the zip64 records carry the counts, sizes and offsets.
TEST_F(PkzipWriterTest, CountsAndSizesPastTheirFieldsGoIntoZip64Records) {
  std::vector<MadeEntry> entries;
  for (int i = 0; i < 70000; ++i) entries.push_back({"e" + std::to_string(i), "x"});
  WriteFile(dir / "MANY.ZIP", MakeZip64(entries).bytes);
  Result deleted = Pkzip({"-d", "MANY.ZIP", "e7"});
  EXPECT_EQ(deleted.code, 0) << deleted.output;
  std::ofstream(dir / "huge.bin").close();
  fs::resize_file(dir / "huge.bin", (4ull << 30) + 12345);
  Result added = Pkzip({"-u", "MANY.ZIP", "huge.bin"});
  EXPECT_EQ(added.code, 0) << added.output;
  WriteFile(root / "count.py",
            "import sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "names = z.namelist()\n"
            "print(len(names), 'e7' in names, z.getinfo('huge.bin').file_size, z.getinfo('e69999').header_offset > 0)\n");
  Result counted = RunProgram({"python3", (root / "count.py").string(), (dir / "MANY.ZIP").string()}, root);
  EXPECT_EQ(counted.output, "70000 False " + std::to_string((4ull << 30) + 12345) + " True\n") << counted.output;
  EXPECT_EQ(RunProgram({"unzip", "-tqq", (dir / "MANY.ZIP").string()}, root).code, 0);
}

// Killed at random moments of an update: the archive is the old one or the new one, and
// nothing else is left but, in the instant between the work file's naming and the rename, a
// work file that the next run knows for a dead writer's and removes.
TEST_F(PkzipWriterTest, AKillAtAnyMomentLeavesTheOldArchiveOrTheNew) {
  WriteFile(dir / "big.txt", Mixed(24u << 20, 2));
  std::string before = ReadFile(dir / "A.ZIP");
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(Pkzip({"-u", "B.ZIP", "keep.txt", "big.txt"}).code, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  fs::remove(dir / "B.ZIP");
  std::mt19937 random(7);
  const std::set<std::string> files = {"A.ZIP", "big.txt", "keep.txt"};
  int newOnes = 0;
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    pid_t pid = StartQuietly(dir, {kToolsDir + "/pkzip.exe", "-u", "A.ZIP", "big.txt"});
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds * (random() % 1000) / 1000.0));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::set<std::string> left = FilesIn(dir);
    for (const std::string& name : left)
      if (!files.count(name)) {
        EXPECT_EQ(name.rfind(".kzip-", 0), 0u) << name;
      }
    std::string after = ReadFile(dir / "A.ZIP");
    if (after != before) {
      ++newOnes;
      EXPECT_TRUE(TestsSound(dir / "A.ZIP"));
      EXPECT_EQ(Names(dir / "A.ZIP"), (std::vector<std::string>{"big.txt", "keep.txt"}));
    }
    // The next run clears what a killed one left, and only that.
    EXPECT_EQ(Pkzip({"-d", "A.ZIP", "big.txt"}).code, after != before ? 0 : 12);
    EXPECT_EQ(FilesIn(dir), files);
    WriteFile(dir / "A.ZIP", before);
  }
  RecordProperty("new archives", newOnes);
}

// A name beyond ASCII (flagged UTF-8) and one a DOS writer stored in code page 437: update,
// freshen and delete each find the one entry by the name as shown, in any case, and never
// store a second.
TEST_F(PkzipWriterTest, UpdateFreshenAndDeleteFindNamesBeyondAscii) {
  const std::string cafe = "caf\xc3\xa9.txt";
  MadeEntry dos{"caf\x82.txt", "old data\r\n"};
  dos.madeBy = 0x0014;
  WriteFile(dir / "DOS.ZIP", MakeZip({dos, {"other.txt", "other\r\n"}}).bytes);
  WriteFile(dir / cafe, "first\r\n");
  SetModified(dir / cafe, 1);
  ASSERT_EQ(Pkzip({"UTF.ZIP", cafe}).code, 0);
  for (const char* archive : {"UTF.ZIP", "DOS.ZIP"}) {
    SCOPED_TRACE(archive);
    fs::path path = dir / archive;
    bool fromDos = std::string(archive) == "DOS.ZIP";
    std::string others = fromDos ? "other.txt other\r\n\n" : "";
    WriteFile(dir / cafe, "second\r\n");
    SetModified(dir / cafe, -1);
    Result updated = Pkzip({"-u", archive, cafe});
    EXPECT_EQ(updated.code, 0) << updated.output;
    EXPECT_TRUE(Contains(updated.output, "Updating: " + cafe)) << updated.output;
    EXPECT_EQ(Listed(path), cafe + " second\r\n\n" + others);
    WriteFile(dir / cafe, "third\r\n");
    SetModified(dir / cafe, -2);
    Result freshened = Pkzip({"-f", archive});
    EXPECT_EQ(freshened.code, 0) << freshened.output;
    EXPECT_EQ(Listed(path), cafe + " third\r\n\n" + others);
    Result again = Pkzip({"-u", archive, cafe});
    EXPECT_EQ(again.code, 0) << again.output;
    EXPECT_FALSE(Contains(again.output, "Updating: ")) << again.output;
    Result deleted = Pkzip({"-d", archive, "CAF\xc3\x89.TXT"});
    EXPECT_EQ(deleted.code, 0) << deleted.output;
    EXPECT_EQ(Listed(path), others);
  }
  // The flagged name is one 7-Zip and unzip read as it is.
  EXPECT_TRUE(TestsSound(dir / "DOS.ZIP"));
}

// What pkzip writes for a password and a comment typed in code page 437, as Kestral hands
// them on: the password as UTF-8 (what readers here take), the comment in code page 437.
TEST_F(PkzipWriterTest, PasswordsAreWrittenAsUtf8AndCommentsInCodePage437) {
  WriteFile(dir / "secret.txt", "secret\r\n");
  Result made = Pkzip({"-s\x82t\x82", "PW.ZIP", "secret.txt"});
  ASSERT_EQ(made.code, 0) << made.output;
  EXPECT_EQ(RunProgram({"unzip", "-p", "-P", "\xc3\xa9t\xc3\xa9", (dir / "PW.ZIP").string(), "secret.txt"}, root).output,
            "secret\r\n");
  EXPECT_EQ(RunProgram({"7zz", "t", "-p\xc3\xa9t\xc3\xa9", (dir / "PW.ZIP").string()}, root).code, 0);
  Result commented = Pkzip({"-z", "PW.ZIP"}, "Caf\xc3\xa9 \xe2\x80\x9cnew\xe2\x80\x9d\n\n");
  ASSERT_EQ(commented.code, 0) << commented.output;
  std::string bytes = ReadFile(dir / "PW.ZIP");
  EXPECT_EQ(bytes.substr(bytes.size() - 10), "Caf\x82 \"new\"");
}

}  // namespace

// Kept entries are copied in runs of neighbours: an archive whose directory lists its entries
// out of their order in the file, with bytes between two of them that no entry claims, is
// updated and deleted from with every kept entry whole and nothing else taken along.
TEST_F(PkzipWriterTest, KeptEntriesOutOfOrderOrApartAreCopiedWhole) {
  WriteFile(root / "shuffle.py",
            "import io, struct, sys, zipfile\n"
            "buf = io.BytesIO()\n"
            "with zipfile.ZipFile(buf, 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    for i in range(6): z.writestr(f'f{i}.txt', f'data {i} ' * (50 * (i + 1)))\n"
            "data = buf.getvalue()\n"
            "end = data.rfind(b'PK\\x05\\x06')\n"
            "count, size, at = struct.unpack('<HII', data[end + 10:end + 20])\n"
            "records, p = [], at\n"
            "while p < at + size:\n"
            "    n, e, c = struct.unpack('<HHH', data[p + 28:p + 34])\n"
            "    records.append(bytearray(data[p:p + 46 + n + e + c])); p += 46 + n + e + c\n"
            "gap = b'unclaimed bytes'\n"
            "second = struct.unpack('<I', records[2][42:46])[0]\n"
            "body = data[:second] + gap + data[second:at]\n"
            "for r in records[2:]: r[42:46] = struct.pack('<I', struct.unpack('<I', r[42:46])[0] + len(gap))\n"
            "order = [records[i] for i in (0, 3, 2, 1, 5, 4)]\n"
            "cd = b''.join(order)\n"
            "tail = data[end:end + 12] + struct.pack('<II', len(cd), len(body)) + data[end + 20:]\n"
            "open(sys.argv[1], 'wb').write(body + cd + tail)\n");
  ASSERT_EQ(RunProgram({"python3", (root / "shuffle.py").string(), (dir / "S.ZIP").string()}, root).code, 0);
  ASSERT_TRUE(TestsSound(dir / "S.ZIP"));
  std::string expected;
  for (int i = 0; i < 6; ++i) {
    std::string data;
    for (int k = 0; k < 50 * (i + 1); ++k) data += "data " + std::to_string(i) + " ";
    expected += "f" + std::to_string(i) + ".txt " + data + "\n";
  }
  WriteFile(dir / "new.txt", "new\n");
  Result updated = Pkzip({"-u", "S.ZIP", "new.txt"});
  ASSERT_EQ(updated.code, 0) << updated.output;
  EXPECT_EQ(Listed(dir / "S.ZIP"), expected + "new.txt new\n\n");
  EXPECT_TRUE(TestsSound(dir / "S.ZIP"));
  EXPECT_EQ(ReadFile(dir / "S.ZIP").find("unclaimed bytes"), std::string::npos);
  Result deleted = Pkzip({"-d", "S.ZIP", "f2.txt"});
  ASSERT_EQ(deleted.code, 0) << deleted.output;
  size_t two = expected.find("f2.txt"), three = expected.find("f3.txt");
  EXPECT_EQ(Listed(dir / "S.ZIP"), expected.substr(0, two) + expected.substr(three) + "new.txt new\n\n");
  EXPECT_TRUE(TestsSound(dir / "S.ZIP"));
}
