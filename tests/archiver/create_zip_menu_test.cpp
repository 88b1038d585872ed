#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "archiver/create_zip.h"
#include "archiver/menu_frame.h"
#include "menu_test_support.h"
#include "screen/input.h"
#include "screen/screen.h"

namespace fs = std::filesystem;

namespace {
const std::string ErrorLine = "! ERROR ! ...Check PATH / DIRECTORY / FILE / MEMORY FREE";
const std::string Prompt = "PRESS Any Key To Continue . . .";

ExpectedScreen CreateZipScreen(const Look& l, const std::string& password) {
  ExpectedScreen e(0x0B);
  PaintMenuBox(e, l, "CREATE ZIP MENU", 34, {"1. SELECT FILES", "2. ENTER ZIP NAME", "3. CREATE ZIP", "4. QUIT"}, 34,
               false);
  PaintKeyLine(e, l, {{"  F3", "-DOS SHELL   "}, {" F4", "-FIX ZIP FILE    "}, {"F5", "-CHG.DEF.    "},
                      {"F6", "-VIEW    "}, {"F10", "-HELP  "}});
  PaintStatusLine(e, l, password);
  PaintDefaultPaths(e, l);
  e.Text(46, 13, " ZIP FILE NAME - : >            < ", l.A(0x4F));
  e.Text(66, 13, ZipArchiveName, l.Name());
  e.Text(3, 13, " SOURCE FILESPEC : >            < ", l.A(0x4F));
  e.Text(23, 13, "*.*", l.Name());
  return e;
}
}  // namespace

struct CreateZipMenuTest : MenuTest {
  std::vector<std::string> Files(std::initializer_list<std::string> names) {
    for (const std::string& n : names) WriteFile(sourceDir + n, "data " + n);
    return names;
  }
  const platform::RunRecord& OnlyRun() {
    EXPECT_EQ(fake.programs.runs.size(), 1u);
    return fake.programs.runs.at(0);
  }
  std::string ListFile() { return ReadFile(programDir + "@list.asc"); }
};

TEST_F(CreateZipMenuTest, ScreenCellForCellInColourAndMonochrome) {
  for (int mode : {3, 7}) {
    MenuStartUp(mode, mode == 3);
    ZipArchiveName = "OLD.ZIP";
    TaggedFiles[1] = "LEFT.TXT";
    Watch();
    fake.input.Key(KeyEsc);
    CreateZipMenu();
    EXPECT_EQ(Differences(0, CreateZipScreen(Look{mode == 7}, "OFF")), "") << "mode " << mode;
    EXPECT_TRUE(TaggedFiles[1].empty()) << "opening empties the tags";
    EXPECT_EQ(seen[0].column, 22);
    EXPECT_EQ(seen[0].row, 11);
  }
}

TEST_F(CreateZipMenuTest, SourceSpecFromEachOutcomeOfTheFileWindow) {
  struct Case { const char* what; std::vector<std::string> tagged; std::string result, spec; };
  Case cases[] = {
      {"nothing tagged", {}, NoChoiceMark, "*.*"},
      {"nothing found", {}, "", "*.*"},
      {"one name", {"A.TXT"}, "A.TXT       ", "@LIST.ASC"},
      {"one own list file", {"@MINE"}, "@MINE       ", "@MINE"},
      {"an @ name among others", {"@MINE", "B.TXT"}, "B.TXT       ", "@LIST.ASC"},
      {"several names", {"A.TXT", "B.TXT", "C.TXT"}, "C.TXT       ", "@LIST.ASC"},
  };
  for (const Case& c : cases) {
    for (std::string& t : TaggedFiles) t.clear();
    for (size_t i = 0; i < c.tagged.size(); ++i) TaggedFiles[i + 1] = c.tagged[i];
    EXPECT_EQ(SourceSpecFor(c.result), c.spec) << c.what;
  }
}

TEST_F(CreateZipMenuTest, TaggedFilesGoThroughTheListFile) {
  MenuStartUp();
  Files({"A.TXT", "B.TXT", "C.TXT"});
  ZipArchiveName = "BACKUP.ZIP";
  Watch();
  fake.input.Key('1');
  fake.input.Key(KeyEnter);
  fake.input.Key(KeyEnter);
  fake.input.Key(KeyEsc);
  fake.input.Key('3');
  fake.input.Key(' ');
  fake.input.Key(KeyEsc);
  CreateZipMenu();
  const auto& run = OnlyRun();
  EXPECT_EQ(run.path, programDir + "pkzip.exe");
  EXPECT_EQ(run.args, (std::vector<std::string>{"-uz", targetDir + "BACKUP.ZIP", "@" + programDir + "@LIST.ASC"}));
  EXPECT_EQ(run.directory + "/", sourceDir);
  // The names under the bar at each Enter: the first two places of the window (row 5, from 20).
  auto shown = [](const std::string& row, int column) {
    std::string name = row.substr(column - 1, 12);
    return name.substr(0, name.find(' '));
  };
  EXPECT_EQ(ListFile(), shown(seen[1].Row(5), 20) + "\r\n" + shown(seen[2].Row(5), 36) + "\r\n")
      << "the two names the bar stood on, in order";
  EXPECT_EQ(seen[4].Row(13).substr(2, 34), " SOURCE FILESPEC : >@LIST.ASC   < ");
  EXPECT_EQ(seen[5].Row(2).substr(25, Prompt.size()), Prompt);
  EXPECT_EQ(Row(13).substr(2, 34), " SOURCE FILESPEC : >*.*         < ") << "back to every file after a run";
}

TEST_F(CreateZipMenuTest, CreateTailsThroughTheMenu) {
  struct Case { const char* what; std::string options; std::string archive; std::vector<std::string> args; };
  Case cases[] = {
      {"every file", "-uz", "B.ZIP", {"-uz", "", "", ""}},
      {"empty options", "", "B.ZIP", {"", "", ""}},
      {"no archive name", "-uz", "", {"-uz", "", ""}},
  };
  cases[0].args = {"-uz", targetDir + "B.ZIP", sourceDir + "*.*"};
  cases[1].args = {targetDir + "B.ZIP", sourceDir + "*.*"};
  cases[2].args = {"-uz", targetDir, sourceDir + "*.*"};
  for (const Case& c : cases) {
    MenuStartUp();
    fake.programs.runs.clear();
    Defaults[ZipOptions] = c.options;
    ZipArchiveName = c.archive;
    fake.input.Key('3');
    fake.input.Key(' ');
    fake.input.Key(KeyEsc);
    CreateZipMenu();
    EXPECT_EQ(OnlyRun().args, c.args) << c.what;
  }
}

TEST_F(CreateZipMenuTest, PasswordQuestionBeforeTheRun) {
  struct Case { uint8_t answer; bool runs; };
  Case cases[] = {{'Y', true}, {'y', true}, {'N', false}, {'n', false}, {KeyEsc, false}};
  for (const Case& c : cases) {
    MenuStartUp();
    fake.programs.runs.clear();
    ZipArchiveName = "S.ZIP";
    ActivePassword = "ABCDEFGHIJKL";
    PasswordOn = false;
    Watch();
    fake.input.ExtendedKey(ScanF9);
    fake.input.Key('3');
    fake.input.Key(c.answer);
    if (c.runs) fake.input.Key(' ');
    fake.input.Key(KeyEsc);
    CreateZipMenu();
    EXPECT_EQ(seen[1].Row(25).substr(54, 16), "F9-PASSWORD:  ON");
    EXPECT_EQ(seen[2].Row(9).substr(22, 30), "     PASSWORD = >************<");
    for (const Snapshot& s : seen)
      for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.Row(r).find("ABCDEFGHIJKL"), std::string::npos);
    ASSERT_EQ(fake.programs.runs.size(), c.runs ? 1u : 0u) << c.answer;
    if (c.runs) {
      EXPECT_EQ(fake.programs.runs[0].args,
                (std::vector<std::string>{"-uz", "-sABCDEFGHIJKL", targetDir + "S.ZIP", sourceDir + "*.*"}));
    } else {
      EXPECT_EQ(seen.size(), 4u) << "no pause after N or Esc";
      EXPECT_EQ(seen[3].Row(13).substr(2, 34), " SOURCE FILESPEC : >*.*         < ");
    }
  }
}

TEST_F(CreateZipMenuTest, PasswordWithBlanksStaysOneArgument) {
  // A typed password keeps its blanks; split there, its second word would become the archive.
  for (std::string password : {"my pass", " lead", "trail ", "a  b c"}) {
    MenuStartUp();
    fake.programs.runs.clear();
    ZipArchiveName = "S.ZIP";
    ActivePassword = password;
    PasswordOn = true;
    fake.input.Key('3');
    fake.input.Key('Y');
    fake.input.Key(' ');
    fake.input.Key(KeyEsc);
    CreateZipMenu();
    EXPECT_EQ(OnlyRun().args,
              (std::vector<std::string>{"-uz", "-s" + password, targetDir + "S.ZIP", sourceDir + "*.*"}))
        << "'" << password << "'";
  }
}

TEST_F(CreateZipMenuTest, OneOwnListFileIsHandedOverAsItIs) {
  MenuStartUp();
  Files({"@MINE"});
  fake.input.Key('1');
  fake.input.Key(KeyEnter);
  fake.input.Key(KeyEsc);
  fake.input.Key('3');
  fake.input.Key(' ');
  fake.input.Key(KeyEsc);
  CreateZipMenu();
  EXPECT_EQ(OnlyRun().args.back(), "@" + sourceDir + "@MINE");
  EXPECT_FALSE(fs::exists(programDir + "@list.asc")) << "no list file of ours";
}

TEST_F(CreateZipMenuTest, TagsThenStarPacksEveryFile) {
  MenuStartUp();
  Files({"A.TXT", "B.TXT"});
  fake.input.Key('1');
  fake.input.Key(KeyEnter);
  fake.input.Key('*');
  fake.input.Key('3');
  fake.input.Key(' ');
  fake.input.Key(KeyEsc);
  CreateZipMenu();
  EXPECT_EQ(OnlyRun().args.back(), sourceDir + "*.*");
}

TEST_F(CreateZipMenuTest, ListingAnotherDirectoryEmptiesTheList) {
  MenuStartUp();
  Files({"A.TXT"});
  WriteFile(targetDir + "T.ZIP", "PK");
  fake.input.Key('1');
  fake.input.Key(KeyEnter);
  fake.input.Key(KeyEsc);
  fake.input.Key(KeyCtrlB);
  fake.input.Key(KeyEsc);
  fake.input.Key('3');
  fake.input.Key(' ');
  fake.input.Key(KeyEsc);
  CreateZipMenu();
  EXPECT_EQ(OnlyRun().args.back(), "@" + programDir + "@LIST.ASC");
  EXPECT_TRUE(fs::exists(programDir + "@list.asc"));
  EXPECT_EQ(ListFile(), "") << "the list is written empty";
}

TEST_F(CreateZipMenuTest, ListFileHoldsAtMost255Names) {
  StartUp();
  for (int i = 1; i <= 256; ++i) TaggedFiles[i] = "F" + std::to_string(i) + ".TXT";
  ASSERT_TRUE(WriteListFile());
  std::string list = ListFile();
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 255);
  EXPECT_EQ(list.substr(0, 16), "F1.TXT\r\nF2.TXT\r\n");
  EXPECT_EQ(list.substr(list.size() - 10), "F255.TXT\r\n");
}

// A list file that cannot be written whole stops the run before the archiver starts, and
// nothing is written anywhere else in its place.
TEST_F(CreateZipMenuTest, ListFileThatCannotBeWrittenStopsTheRun) {
  enum Kind { NoProgramDir, LinkAtListFile, DiskFull, NameTooLongForChannel, LimitTextAsProgramDir };
  struct Case { const char* what; Kind kind; bool errorBox; };
  Case cases[] = {{"no program directory", NoProgramDir, true},
                  {"a link at the list file's name", LinkAtListFile, true},
                  {"disk full", DiskFull, true},
                  // Near the settings' limit the list file's name no longer fits the text
                  // channel's name, which would cut it and write another file under the shorter name.
                  {"a name too long for the channel", NameTooLongForChannel, true},
                  {"the limit text as the program directory", LimitTextAsProgramDir, false}};
  for (const Case& c : cases) {
    fake.files.failAfter.clear();
    fake.programs.runs.clear();
    fs::remove_all(programDir);
    fs::create_directories(programDir);
    Defaults[ZipProgramDir] = programDir;
    std::string keptFile = tempDir + "elsewhere";
    if (c.kind == NoProgramDir) fs::remove_all(programDir);
    if (c.kind == LinkAtListFile) fs::create_symlink(keptFile, programDir + "@list.asc");
    if (c.kind == NameTooLongForChannel) {
      std::string longDir = tempDir + std::string(75 - tempDir.size() - 1, 'p') + "/";
      ASSERT_EQ(longDir.size(), 75u);
      fs::create_directories(longDir);
      Defaults[ZipProgramDir] = longDir;
      keptFile = (longDir + "@list.asc").substr(0, 80);
    }
    if (c.kind == LimitTextAsProgramDir) Defaults[ZipProgramDir] = "PLEASE*LIMIT*DEFAULTS*TO*35*CHARS";
    WriteFile(keptFile, "keep");
    MenuStartUp();
    fs::remove_all(sourceDir);
    fs::create_directories(sourceDir);
    Files({"A.TXT"});
    Watch();
    fake.input.Key('1');
    fake.input.Key(KeyEnter);
    fake.input.Key(KeyEsc);
    fake.input.Key('3');
    fake.input.Key(' ');
    fake.input.Key(KeyEsc);
    if (c.kind == DiskFull) fake.input.onStep = [&, inner = fake.input.onStep](const platform::ScriptStep& s) {
      inner(s);
      if (seen.size() == 4) fake.files.failAfter["Write"] = 0;
    };
    CreateZipMenu();
    EXPECT_TRUE(fake.programs.runs.empty()) << c.what;
    if (c.errorBox) {
      EXPECT_EQ(seen.at(4).Row(9).substr(32, 17), "FILE/DISK Error !") << c.what;
    }
    EXPECT_EQ(Row(13).substr(2, 34), " SOURCE FILESPEC : >@LIST.ASC   < ") << "the source is kept: " << c.what;
    EXPECT_EQ(ReadFile(keptFile), "keep") << "nothing written in its place: " << c.what;
    EXPECT_FALSE(fs::exists("PLEASE*LIMIT*DEFAULTS*TO*35*CHARS@list.asc")) << c.what;
    EXPECT_FALSE(fs::exists(tempDir + "PLEASE*LIMIT*DEFAULTS*TO*35*CHARS@list.asc")) << c.what;
  }
  fake.files.failAfter.clear();
}

TEST_F(CreateZipMenuTest, MissingSourceDirectoryOrProgram) {
  struct Case { const char* what; bool missingDir; size_t runs; };
  Case cases[] = {{"missing source directory", true, 0}, {"missing program", false, 1}};
  for (const Case& c : cases) {
    MenuStartUp();
    fake.programs.runs.clear();
    fs::create_directories(sourceDir);
    Files({"A.TXT"});
    fake.programs.handler = [](const platform::RunRecord&) { return -1; };
    Watch();
    fake.input.onStep = [&, inner = fake.input.onStep](const platform::ScriptStep& s) {
      inner(s);
      if (seen.size() == 4 && c.missingDir) fs::remove_all(sourceDir);  // gone before "3"
    };
    fake.input.Key('1');
    fake.input.Key(KeyEnter);
    fake.input.Key(KeyEsc);
    fake.input.Key('3');
    fake.input.Key(' ');
    fake.input.Key(KeyEsc);
    CreateZipMenu();
    EXPECT_EQ(fake.programs.runs.size(), c.runs) << c.what;
    const Snapshot& pause = seen.at(4);
    EXPECT_EQ(pause.Row(2).substr(12, ErrorLine.size()), ErrorLine) << c.what;
    EXPECT_EQ(pause.Row(4).substr(25, Prompt.size()), Prompt) << c.what;
    EXPECT_EQ(Row(13).substr(2, 34), " SOURCE FILESPEC : >@LIST.ASC   < ") << "kept after a failed run";
  }
}

TEST_F(CreateZipMenuTest, EnterZipNameRules) {
  struct Case { const char* what; std::string typed; std::string name; };
  Case cases[] = {
      {"blanks removed", "AB CD", "ABCD.ZIP"},
      {"blanks only keep the old name", "   ", "OLD.ZIP"},
      {"nothing typed keeps the old name", "", "OLD.ZIP"},
      {"a ninth character is refused", "ABCDEFGHI", "ABCDEFGH.ZIP"},
      {"a typed dot stays", "a.b", "a.b.ZIP"},
  };
  for (const Case& c : cases) {
    MenuStartUp();
    std::string name = "OLD.ZIP";
    fake.input.Type(c.typed);
    fake.input.Key(KeyEnter);
    EnterZipName(name);
    EXPECT_EQ(name, c.name) << c.what;
  }
}

// The box takes an existing archive of the ZIP directory, pasted or typed with its blanks, in its
// short form, and refuses a paste it cannot hold whole.
TEST_F(MenuTest, TheZipNameBoxEntersAnExistingArchiveInItsShortForm) {
  WriteFile(targetDir + "Big Backup.zip", "PK");
  WriteFile(targetDir + "My Zip.zip", "PK");
  struct Case {
    const char* what;
    std::string burst;
    std::string name;
  } cases[] = {
      {"a pasted archive of the ZIP directory", "\x1b[200~Big Backup.zip\x1b[201~", "BIGBAC~1.ZIP"},
      {"one typed with its blank", "My Zip", "MYZIP~1.ZIP"},
      {"a paste the box cannot hold keeps the old name", "\x1b[200~" + targetDir + "Big Backup.zip" + "x\x1b[201~", "OLD.ZIP"},
  };
  for (const Case& c : cases) {
    MenuStartUp();
    std::string name = "OLD.ZIP";
    fake.input.Burst(c.burst);
    fake.input.Key(KeyEnter);
    EnterZipName(name);
    EXPECT_EQ(name, c.name) << c.what;
  }
}

TEST_F(CreateZipMenuTest, ZipNameBoxThroughTheMenu) {
  for (int mode : {3, 7}) {
    MenuStartUp(mode, mode == 3);
    ZipArchiveName = "OLD.ZIP";
    Watch();
    fake.input.Key('2');
    fake.input.Type("NEW");
    fake.input.Key(KeyEnter);
    fake.input.Key(KeyEsc);
    CreateZipMenu();
    const Snapshot& box = seen.at(1);
    EXPECT_EQ(box.Row(4).substr(24, 33), "\xD5\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD ZIP  FILESPEC \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB8");
    EXPECT_EQ(box.Attr(34, 4), mode == 3 ? 0x3E : 0x0E);
    EXPECT_EQ(box.Row(6).substr(29, 23), "PLEASE -ENTER- ZIP NAME");
    EXPECT_EQ(box.Attr(30, 6), mode == 3 ? 0x30 : 0x0F) << "black on cyan; readable in monochrome";
    EXPECT_EQ(box.Row(8).substr(34, 14), ">        .ZIP<");
    EXPECT_EQ(box.Attr(35, 8), mode == 3 ? 0x30 : 0x0F);
    EXPECT_EQ(box.Row(11).substr(19, 5), std::string(5, ' ')) << "row 11 blanked under the box";
    EXPECT_EQ(box.column, 36);
    EXPECT_EQ(box.row, 8);
    EXPECT_EQ(ZipArchiveName, "NEW.ZIP");
    EXPECT_EQ(Row(13).substr(45, 34), " ZIP FILE NAME - : >NEW.ZIP     < ");
  }
}

TEST_F(CreateZipMenuTest, FixAndViewWorkOnTheTargetDirectory) {
  MenuStartUp();
  WriteFile(targetDir + "T.ZIP", "PK");
  fake.input.ExtendedKey(ScanF4);
  fake.input.Key(KeyEnter);
  fake.input.Key(' ');
  fake.input.Click(58, 24);  // F6 label
  fake.input.Key(KeyEnter);
  fake.input.Key(' ');
  fake.input.Key('4');
  CreateZipMenu();
  ASSERT_EQ(fake.programs.runs.size(), 2u);
  EXPECT_EQ(fake.programs.runs[0].path, programDir + "pkzipfix.exe");
  EXPECT_EQ(fake.programs.runs[0].args, std::vector<std::string>{targetDir + "T.ZIP"});
  EXPECT_EQ(fake.programs.runs[0].directory + "/", targetDir);
  EXPECT_EQ(fake.programs.runs[1].path, programDir + "pkzip.exe");
  EXPECT_EQ(fake.programs.runs[1].args, (std::vector<std::string>{"-vd", targetDir + "T.ZIP"}));
  EXPECT_EQ(ScreenLevel, 1);
}
