#include <cstring>
#include <filesystem>

#include "archiver/menu_frame.h"
#include "archiver_fixture.h"
#include "screen/input.h"
#include "screen/screen.h"
#include "shell/actions.h"

namespace fs = std::filesystem;

namespace {
const std::string ErrorLine = "! ERROR ! ...Check PATH / DIRECTORY / FILE / MEMORY FREE";
const std::string Prompt = "PRESS Any Key To Continue . . .";

// Colour attributes of the frame in colour mode; monochrome turns Blue and Red backgrounds Black
// and the Yellow names White.
struct Look {
  bool mono;
  uint8_t A(uint8_t colourAttr) const {
    if (!mono) return colourAttr;
    uint8_t bg = (colourAttr >> 4) & 7, fg = colourAttr & 0x8F;
    if (bg == Blue || bg == Red) bg = Black;
    return static_cast<uint8_t>(bg << 4 | fg);
  }
  uint8_t Name() const { return mono ? 0x0F : 0x4E; }
};

const char* const PathLabels[6] = {
    " PKZIP(c) PROGRAM  PATH: ", " ZIPUP FILE SOURCE PATH: ", " ZIPUP FILE TARGET PATH: ",
    " UNZIP FILE SOURCE PATH: ", " UNZIP FILE TARGET PATH: ", " DOS SHELL  PATH & FILE: ",
};

void PaintDefaultPaths(ExpectedScreen& e, const Look& l) {
  e.Fill(9, 15, 73, 22, l.A(0x13));
  e.Frame(9, 73, 15, 22, l.A(0x1B));
  e.Text(33, 15, " DEFAULT    PATHS ", l.A(0x1F));
  for (int i = 0; i < 6; ++i) {
    e.Text(10, 16 + i, PathLabels[i], l.A(0x1E));
    e.Text(35, 16 + i, Defaults[ZipProgramDir + i], l.A(0x1B));
  }
}

void PaintStatusLine(ExpectedScreen& e, const Look& l, const std::string& password) {
  e.Text(5, 25, "       F8", l.A(0x1F));
  e.Text(14, 25, "-TEST ZIPFILE(S)" + std::string(25, ' '), l.A(0x1E));
  if (password.empty()) {
    e.Text(54, 25, "PASSWORD NOT USED       ", l.A(0x1E));
  } else {
    e.Text(55, 25, "F9", l.A(0x1F));
    e.Text(57, 25, "-PASSWORD: " + password + std::string(7, ' '), l.A(0x1E));
  }
}

// The whole make-EXE screen as the user sees it on entry.
ExpectedScreen MakeExeScreen(const Look& l) {
  ExpectedScreen e(0x0B);
  e.Fill(21, 2, 61, 9, l.A(0x1B));
  e.Frame(21, 61, 2, 9, l.A(0x1B));
  e.Text(33, 2, "THE MAKE EXE MENU", l.A(0x1E));
  e.Text(32, 4, "1. SELECT ZIP FILE", l.A(0x1F));
  e.Text(32, 5, "2. CONVERT ZIP to EXE", l.A(0x1F));
  e.Text(32, 6, "3. QUIT", l.A(0x1F));
  e.Text(28, 8, "Please Enter Your Choice : ", l.A(0x1F));
  e.Text(55, 8, "_", l.A(0x9F));
  e.Text(5, 24, "  F3", l.A(0x1F));
  e.Text(9, 24, "-DOS SHELL" + std::string(10, ' '), l.A(0x1E));
  e.Text(29, 24, "F5", l.A(0x1F));
  e.Text(31, 24, "-CHG.DEF." + std::string(10, ' '), l.A(0x1E));
  e.Text(50, 24, "F6", l.A(0x1F));
  e.Text(52, 24, "-VIEW" + std::string(11, ' '), l.A(0x1E));
  e.Text(68, 24, "F10", l.A(0x1F));
  e.Text(71, 24, "-HELP  ", l.A(0x1E));
  PaintStatusLine(e, l, "");
  e.Text(5, 23, std::string(73, '_'), 0x03);
  PaintDefaultPaths(e, l);
  e.Text(24, 13, " MAKE *.EXE FROM :  >            < ", l.A(0x4F));
  e.Text(45, 13, ExeArchiveName, l.Name());
  return e;
}

struct Snapshot {
  uint8_t video[platform::VideoBytes];
  int column = 0, row = 0;
};
}  // namespace

struct MakeExeMenuTest : ArchiverTest {
  std::vector<Snapshot> seen;   // the screen just before each scripted step

  void Watch() {
    fake.input.onStep = [this](const platform::ScriptStep&) {
      Snapshot s;
      std::memcpy(s.video, fake.screen.video, sizeof s.video);
      fake.screen.GetCursorPosition(s.column, s.row);
      seen.push_back(s);
    };
  }
  bool SameAsSeen(size_t i) { return std::memcmp(seen.at(i).video, fake.screen.video, 4000) == 0; }
  std::string SeenRow(size_t i, int row) {
    return std::string(80, ' ').replace(0, 80, [&] {
      std::string r;
      for (int x = 1; x <= 80; ++x) r += char(seen.at(i).video[((row - 1) * 80 + x - 1) * 2]);
      return r;
    }());
  }
  void Archive(const std::string& name) { WriteFile(targetDir + name, "PK"); }
};

TEST_F(MakeExeMenuTest, ScreenCellForCellInColourAndMonochrome) {
  for (int mode : {3, 7}) {
    MenuStartUp(mode, mode == 3);
    seen.clear();
    ExeArchiveName = "OLD.ZIP     ";
    Watch();
    fake.input.Key(KeyEsc);
    MakeExeMenu();
    ASSERT_EQ(seen.size(), 1u);
    std::memcpy(fake.screen.video, seen[0].video, 4000);
    EXPECT_EQ(ScreenDifferences(fake.screen, MakeExeScreen(Look{mode == 7})), "") << "mode " << mode;
    EXPECT_EQ(std::memcmp(*ScreenStore[2], seen[0].video, 4000), 0) << "saved into slot 2";
    EXPECT_EQ(seen[0].column, 22);
    EXPECT_EQ(seen[0].row, 11);
    EXPECT_EQ(ScreenLevel, 1) << "the slot is given back";
  }
}

TEST_F(MakeExeMenuTest, PickThenConvertInTheTargetDirectory) {
  MenuStartUp();
  Archive("A.ZIP");
  Watch();
  fake.input.Key('1');
  fake.input.Key(KeyEnter);  // pick the one archive
  fake.input.Key('2');
  fake.input.Key(' ');       // after the prompt
  fake.input.Key('3');
  fake.programs.handler = [](const platform::RunRecord&) {
    Write("converted");
    return 0;
  };
  MakeExeMenu();
  ASSERT_EQ(fake.programs.runs.size(), 1u);
  const auto& run = fake.programs.runs[0];
  EXPECT_EQ(run.path, programDir + "zip2exe.exe");
  EXPECT_EQ(run.args, std::vector<std::string>{targetDir + "A.ZIP"});
  EXPECT_EQ(run.directory + "/", targetDir);
  EXPECT_EQ(ExeArchiveName, "A.ZIP       ") << "the picked name keeps its 12 columns";
  EXPECT_EQ(SeenRow(2, 13).substr(44, 13), "A.ZIP       <");
  EXPECT_EQ(SeenRow(3, 1).substr(0, 9), "converted");
  EXPECT_EQ(SeenRow(3, 2).substr(25, Prompt.size()), Prompt) << "the prompt stands under the output";
  EXPECT_TRUE(SameAsSeen(2)) << "the key after the prompt restores the menu exactly";
}

TEST_F(MakeExeMenuTest, ConvertBeforePickPassesTheDirectoryAlone) {
  struct Case { std::string target, arg, dir; };
  Case cases[] = {{"", "", ""}, {"/", "/", "/"}};
  cases[0] = {targetDir, targetDir, targetDir.substr(0, targetDir.size() - 1)};
  for (const Case& c : cases) {
    MenuStartUp();
    fake.programs.runs.clear();
    Defaults[ZipTargetDir] = c.target;
    fake.input.Key('2');
    fake.input.Key(' ');
    fake.input.Key(KeyEsc);
    MakeExeMenu();
    ASSERT_EQ(fake.programs.runs.size(), 1u);
    EXPECT_EQ(fake.programs.runs[0].args, std::vector<std::string>{c.arg});
    EXPECT_EQ(fake.programs.runs[0].directory, c.dir) << "a drive root is made current as itself";
  }
}

TEST_F(MakeExeMenuTest, MissingDirectoryOrProgramGivesTheErrorLine) {
  struct Case { const char* what; bool missingDir; size_t runs; };
  Case cases[] = {{"missing directory", true, 0}, {"missing program", false, 1}};
  for (const Case& c : cases) {
    MenuStartUp();
    seen.clear();
    fake.programs.runs.clear();
    Defaults[ZipTargetDir] = c.missingDir ? tempDir + "gone/" : targetDir;
    fake.programs.handler = [](const platform::RunRecord&) { return -1; };
    Watch();
    fake.input.Key('2');
    fake.input.Key(' ');
    fake.input.Key(KeyEsc);
    MakeExeMenu();
    EXPECT_EQ(fake.programs.runs.size(), c.runs) << c.what;
    EXPECT_EQ(SeenRow(1, 2).substr(12, ErrorLine.size()), ErrorLine) << c.what;
    EXPECT_EQ(SeenRow(1, 4).substr(25, Prompt.size()), Prompt) << c.what;
    EXPECT_TRUE(SameAsSeen(0)) << "the menu goes on";
  }
}

TEST_F(MakeExeMenuTest, F4AndF9AreAcceptedWithoutEffect) {
  MenuStartUp();
  Archive("A.ZIP");
  Watch();
  fake.input.ExtendedKey(ScanF4);
  fake.input.ExtendedKey(ScanF9);
  fake.input.Key(KeyEsc);
  MakeExeMenu();
  EXPECT_TRUE(fake.programs.runs.empty());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(SameAsSeen(0));
  EXPECT_TRUE(SameAsSeen(1)) << "no file window opened";
  EXPECT_TRUE(SameAsSeen(2));
  EXPECT_FALSE(PasswordOn);
}

TEST_F(MakeExeMenuTest, ViewAndFixKeysOfTheFrame) {
  MenuStartUp();
  Archive("A.ZIP");
  fs::current_path(tempDir);
  fake.input.ExtendedKey(ScanF6);
  fake.input.Key(KeyEnter);
  fake.input.Key(' ');
  fake.input.ExtendedKey(ScanF6);
  fake.input.Key(KeyEsc);  // nothing chosen: nothing run
  fake.input.Key(KeyEsc);
  MakeExeMenu();
  ASSERT_EQ(fake.programs.runs.size(), 1u);
  EXPECT_EQ(fake.programs.runs[0].path, programDir + "pkzip.exe");
  EXPECT_EQ(fake.programs.runs[0].args, (std::vector<std::string>{"-vd", targetDir + "A.ZIP"}));
  EXPECT_EQ(fake.programs.runs[0].directory + "/", tempDir) << "view makes no directory current";
}

TEST_F(MakeExeMenuTest, DefaultPathLabelsListTheirDirectories) {
  MenuStartUp();
  Archive("A.ZIP");
  WriteFile(unzipTargetDir + "OUT.TXT", "x");
  Watch();
  fake.input.Key(KeyCtrlB);
  fake.input.Key(KeyEsc);
  fake.input.Click(12, 20);  // " UNZIP FILE TARGET PATH: "
  fake.input.Key(KeyEsc);
  fake.input.Key(KeyEsc);
  MakeExeMenu();
  ASSERT_EQ(seen.size(), 6u);  // a click is a press and a release
  EXPECT_EQ(SeenRow(1, 1).substr(31, targetDir.size()), targetDir);
  EXPECT_EQ(SeenRow(4, 1).substr(31, unzipTargetDir.size()), unzipTargetDir);
  EXPECT_TRUE(SameAsSeen(0));
  EXPECT_TRUE(fake.programs.runs.empty());
}

TEST_F(MakeExeMenuTest, MemoryBoxAndShellOverTheMenu) {
  MenuStartUp();
  Watch();
  fake.input.Key(KeyCtrlF);
  fake.input.ExtendedKey(ScanF3);
  fake.input.Key(KeyEsc);
  MakeExeMenu();
  ASSERT_EQ(fake.programs.runs.size(), 1u);
  EXPECT_EQ(fake.programs.runs[0].path, "/bin/sh");
  EXPECT_TRUE(SameAsSeen(0));
  EXPECT_TRUE(SameAsSeen(1)) << "the memory box is gone again";
}
