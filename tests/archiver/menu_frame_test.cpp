/*
 * Tests the parts of the frame that the archiver menus share: status line, name panels, password
 * toggle and password box. The drawing functions are called directly and the screen is read back
 * afterwards, so most tests need no input script. The password box is different, because it clears
 * itself before returning; its contents have to be caught by a hook while it waits for a key or a
 * delay. PasswordOn, ActivePassword and the archive names are globals that the tests set before
 * each call.
 */
#include "archiver/menu_frame.h"
#include "archiver_fixture.h"
#include "screen/input.h"
#include "screen/screen.h"

struct MenuFrameTest : ArchiverTest {};

// Menus 1 and 2 show the toggle, while 3 and 4 show that no password is used, whatever PasswordOn
// says. The line covers 73 cells, columns 5 to 77.
TEST_F(MenuFrameTest, StatusLineForEachMenu) {
  struct Case { int menu; bool on; std::string text; };
  Case cases[] = {
      {1, false, "       F8-TEST ZIPFILE(S)                         F9-PASSWORD: OFF       "},
      {2, true, "       F8-TEST ZIPFILE(S)                         F9-PASSWORD:  ON       "},
      {3, true, "       F8-TEST ZIPFILE(S)                        PASSWORD NOT USED       "},
      {4, false, "       F8-TEST ZIPFILE(S)                        PASSWORD NOT USED       "},
  };
  for (int mode : {3, 7}) {
    for (const Case& c : cases) {
      MenuStartUp(mode);
      PasswordOn = c.on;
      DrawArchiverStatusLine(c.menu);
      uint8_t bg = mode == 3 ? 0x10 : 0x00;
      EXPECT_EQ(TextAt(5, 25, 73), c.text) << c.menu;
      EXPECT_EQ(AttrAt(12, 25), bg | White);
      EXPECT_EQ(AttrAt(14, 25), bg | Yellow);
      // Column 55 holds the "F" of F9 in menus 1 and 2, but the second letter of PASSWORD in the
      // others, hence the two colours.
      EXPECT_EQ(AttrAt(55, 25), bg | (c.menu <= 2 ? White : Yellow));
      EXPECT_EQ(AttrAt(70, 25), bg | Yellow);
      EXPECT_EQ(AttrAt(77, 25), bg | Yellow);
      EXPECT_EQ(AttrAt(78, 25), 0x07) << "nothing beyond column 77";
      // The drawing also moves the cursor, and this is where it is left.
      EXPECT_EQ(WhereX(), 5);
      EXPECT_EQ(WhereY(), 23);
    }
  }
}

// Draws a 12-character name and then a 5-character one over it, so the panel has to repaint its
// whole field. Each case points at the global its panel reads, so the name is changed through that
// pointer.
TEST_F(MenuFrameTest, NamePanelsOfAllFourKinds) {
  struct Case { int kind; std::string* name; int labelColumn; std::string label; int nameColumn; };
  Case cases[] = {
      {0, &ZipArchiveName, 46, " ZIP FILE NAME - : >            < ", 66},
      {1, &UnzipArchiveName, 24, " EXTRACT -- FROM :  >            < ", 45},
      {2, &ExeArchiveName, 24, " MAKE *.EXE FROM :  >            < ", 45},
      {3, &CommentFilePath, 10, " COMMENT TXT FILE:  >                                       < ", 31},
  };
  for (int mode : {3, 7}) {
    for (const Case& c : cases) {
      MenuStartUp(mode);
      *c.name = "LONGER12.ZIP";
      DrawArchiveNamePanel(c.kind);
      *c.name = "A.ZIP";
      DrawArchiveNamePanel(c.kind);
      std::string want = c.label;
      // Puts the name into the blank label at its offset, for example 66 - 46 = 20, replacing just
      // as many blanks as the name has letters.
      want.replace(c.nameColumn - c.labelColumn, 5, "A.ZIP");
      EXPECT_EQ(TextAt(c.labelColumn, 13, want.size()), want) << "nothing of the longer name is left";
      EXPECT_EQ(AttrAt(c.labelColumn, 13), mode == 3 ? 0x4F : 0x0F);
      EXPECT_EQ(AttrAt(c.nameColumn, 13), mode == 3 ? 0x4E : 0x0F);
      // The first cell after the name is back in the label's colour; in monochrome the two cannot
      // be told apart.
      EXPECT_EQ(AttrAt(c.nameColumn + 5, 13), mode == 3 ? 0x4F : 0x0F);
    }
  }
}

TEST_F(MenuFrameTest, SourceSpecPanel) {
  MenuStartUp();
  DrawSourceSpecPanel("@LIST.ASC");
  // Three characters over nine: the other six have to be blanked.
  DrawSourceSpecPanel("*.*");
  EXPECT_EQ(TextAt(3, 13, 34), " SOURCE FILESPEC : >*.*         < ");
  EXPECT_EQ(AttrAt(3, 13), 0x4F);
  EXPECT_EQ(AttrAt(23, 13), 0x4E);
}

TEST_F(MenuFrameTest, TogglePasswordNeedsAPassword) {
  ActivePassword.clear();
  TogglePassword();
  EXPECT_FALSE(PasswordOn);
  TogglePassword();
  EXPECT_FALSE(PasswordOn) << "an empty password always leaves the toggle off";
  ActivePassword = "SECRET";
  TogglePassword();
  EXPECT_TRUE(PasswordOn);
  TogglePassword();
  EXPECT_FALSE(PasswordOn);
  // Removing the password while the toggle is on must also end at off.
  PasswordOn = true;
  ActivePassword.clear();
  TogglePassword();
  EXPECT_FALSE(PasswordOn);
}

TEST_F(MenuFrameTest, PasswordQuestionAnswers) {
  struct Case { std::vector<uint8_t> keys; bool go; };
  Case cases[] = {
      {{'Y'}, true}, {{'y'}, true}, {{'N'}, false}, {{'n'}, false}, {{KeyEsc}, false},
      {{'x', KeyEnter, ' ', 'Y'}, true},  // any other key is ignored
  };
  for (const Case& c : cases) {
    MenuStartUp();
    for (uint8_t k : c.keys) fake.input.Key(k);
    EXPECT_EQ(ShowPasswordBox(1), c.go);
    // An empty script shows that the box read up to the deciding key and did not return on an
    // earlier one.
    EXPECT_TRUE(fake.input.script.empty());
  }
  // The question starts at column 24 and "(Y/N)" 26 characters later, at column 50. That puts Y at
  // 51 and N at 53.
  for (auto [column, go] : {std::pair{51, true}, std::pair{53, false}}) {
    MenuStartUp();
    fake.input.Click(column, 8);
    EXPECT_EQ(ShowPasswordBox(1), go) << "the Y and N of (Y/N) are clickable";
  }
}

TEST_F(MenuFrameTest, PasswordBoxShowsAsterisksOnly) {
  for (int mode : {3, 7}) {
    MenuStartUp(mode, mode == 3);
    ActivePassword = "ABCDEFGHIJKL";
    std::string row8, row9;
    uint8_t frameAttr = 0, textAttr = 0;
    bool leaked = false;
    // Runs just before the "y" is delivered, the one moment when the box is complete and still on
    // the screen.
    fake.input.onStep = [&](const platform::ScriptStep&) {
      row8 = Row(8);
      row9 = Row(9);
      frameAttr = AttrAt(20, 7);
      textAttr = AttrAt(24, 8);
      leaked = fake.screen.Contains("ABCDEFGHIJKL");
    };
    fake.input.Key('y');
    EXPECT_TRUE(ShowPasswordBox(1));
    EXPECT_EQ(row8.substr(23, 33), "Do You Wish To Continue   (Y/N) ?");
    EXPECT_EQ(row9.substr(22, 30), "     PASSWORD = >************<");
    EXPECT_FALSE(leaked);
    EXPECT_EQ(frameAttr, mode == 3 ? 0x4F : 0x0F);
    EXPECT_EQ(textAttr, mode == 3 ? 0x4F : 0x0F);
    EXPECT_EQ(Row(8), std::string(80, ' ')) << "the box is cleared afterwards";
    EXPECT_EQ(AttrAt(1, 1), Cyan);
  }
}

// With argument 0 the box asks nothing: it waits once for 2000 ms and returns true, so no key is
// queued.
TEST_F(MenuFrameTest, AnnouncedPasswordHoldsTwoSeconds) {
  MenuStartUp();
  ActivePassword = "ABCDEFGHIJKL";
  std::string row8, row9;
  fake.clock.onDelay = [&] {
    // Keeps the first picture only, so a later delay could not replace it with a cleared screen.
    if (row8.empty()) {
      row8 = Row(8);
      row9 = Row(9);
    }
  };
  // Drops any delays recorded during start-up, so that only the box's own wait is compared.
  fake.clock.delays.clear();
  EXPECT_TRUE(ShowPasswordBox(0));
  EXPECT_EQ(fake.clock.delays, std::vector<int>{2000});
  EXPECT_EQ(row8.substr(23, 32), "   UNZIP Will -EXTRACT- Using:  ");
  EXPECT_EQ(row9.substr(22, 30), "     PASSWORD = >************<");
  // The hook refers to local strings of this test and must not outlive them.
  fake.clock.onDelay = nullptr;
}
