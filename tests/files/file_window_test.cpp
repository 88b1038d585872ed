// The file selection window: the first page cell for cell, the keys and clicks of each mode,
// the highlight bar, tagging and the scroll bar.
#include <map>

#include "file_window_fixture.h"

namespace {
// The first page of a TagForZip listing of docs/ with four names, after Esc. Characters:
// ( ) ` ' frame corners, _ ! frame lines, ^ ; & % the scroll bar's arrows, thumb and track;
// {nameN-----} a name slot. Attributes: . untouched, Y W header/totals/key line, f frame,
// t title, n list, h highlight, s scroll bar.
const char* const FirstPageChars[16] = {
    "               DIRECTORY PATH: docs/                                            ",
    "                                                                                ",
    "                (__________________SELECT  FILE___________________)             ",
    "                !                                                ^!             ",
    "                !  {name1-----}    {name2-----}    {name3-----}  &!             ",
    "                !  {name4-----}                                  %!             ",
    "                !                                                %!             ",
    "                !                                                %!             ",
    "                !                                                %!             ",
    "                !                                                %!             ",
    "                !                                                %!             ",
    "                !                                                %!             ",
    "                !                                                ;!             ",
    "                !    TOTAL FILES=  4 SELECTED=  0   <*> =  *.*    !             ",
    "                !    <ENTER>=Select  <SPACE>=More   <ESC>=Exit    !             ",
    "                `_________________________________________________'             ",
};
// It mirrors FirstPageChars cell for cell, so each row has to stay 80 letters wide. The h run
// covers columns 20 to 31, the 12 cells of the first name, because the bar stands there when the
// window opens. The s cells run down column 66 from row 4 to row 13.
const char* const FirstPageAttrs[16] = {
    "..............YYYYYYYYYYYYYYYYYWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW...........",
    "................................................................................",
    "................fffffffffffffffffffttttttttttttffffffffffffffffffff.............",
    "................fffffffffffffffffffffffffffffffffffffffffffffffffsf.............",
    "................fffhhhhhhhhhhhhnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnfsf.............",
    "................fffnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnfsf.............",
    "................fffnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnfsf.............",
    "................fffnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnfsf.............",
    "................fffnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnfsf.............",
    "................fffnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnfsf.............",
    "................fffnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnfsf.............",
    "................fffnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnfsf.............",
    "................fffnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnfsf.............",
    "................fffnWWWWWWWWWWWWWYYYWWWWWWWWWWYYYWWWWWWWWWWWWWWnfff.............",
    "................fffnWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWnfff.............",
    "................fffffffffffffffffffffffffffffffffffffffffffffffffff.............",
};

// Turns a picture letter into the code page 437 byte expected on screen. Letters without an entry
// stand for themselves, so '(' becomes 213 while 'D' stays 'D'. Text in the picture, file names
// included, must therefore avoid the ten legend characters.
uint8_t PictureChar(char c) {
  static const std::map<char, uint8_t> glyphs = {
      {'(', 213}, {')', 184}, {'`', 212}, {'\'', 190}, {'_', 205}, {'!', 179},
      {'^', 24},  {';', 25},  {'&', 219}, {'%', 177}};
  auto it = glyphs.find(c);
  return it == glyphs.end() ? uint8_t(c) : it->second;
}
}  // namespace

// Runs the same window in video modes 3 and 7 and compares every cell of rows 1 to 16. The single
// Esc ends the call, but the window stays on the fake screen and can be read afterwards.
TEST_F(FileWindowTest, FirstPageCellForCellInColourAndMonochrome) {
  std::map<char, uint8_t> colour = {{'.', 0x07}, {'Y', 0x1E}, {'W', 0x1F}, {'f', 0x3B},
                                    {'t', 0x3F}, {'n', 0x30}, {'h', 0x3E}, {'s', 0x1B}};
  // The monochrome values have no background colour: the list's 0x30 becomes 0x03 here. The bar
  // also sets the top bit, 0x80 + 0x0E = 0x8E, which is the blink bit of a text attribute.
  std::map<char, uint8_t> mono = {{'.', 0x07}, {'Y', 0x0E}, {'W', 0x0F}, {'f', 0x0F},
                                  {'t', 0x0F}, {'n', 0x03}, {'h', 0x8E}, {'s', 0x0B}};
  struct { int videoMode; std::map<char, uint8_t>* legend; } cases[] = {{3, &colour}, {7, &mono}};
  MakeFiles("docs/", {"a.txt", "bb.zip", "ccc.doc", "readme"});
  // The window shows names in the order the host lists them, which need not be alphabetical, so
  // the expected order is asked from the same listing.
  std::vector<std::string> order = DirectoryOrder("docs/", {"a.txt", "bb.zip", "ccc.doc", "readme"});
  for (auto c : cases) {
    StartUp(c.videoMode, c.videoMode == 3);
    fake.input.Key(KeyEsc);
    Select(TagForZip, "docs/");
    for (int row = 1; row <= 16; ++row) {
      std::string chars = FirstPageChars[row - 1];
      for (int n = 1; n <= 4; ++n) {
        // "{name1-----}" is 12 characters, the width Padded gives a name, so the replacement keeps
        // the row at 80 cells. Padded subtracts the name's length from 12, so test names may not
        // be longer than that.
        std::string slot = "{name" + std::to_string(n) + "-----}";
        size_t at = chars.find(slot);
        if (at != std::string::npos) chars.replace(at, 12, Padded(order[n - 1]));
      }
      std::string attrs = FirstPageAttrs[row - 1];
      // These two are assertions because the loop below indexes 80 characters of both strings. A
      // mistyped picture row must stop the test before it is read past its end.
      ASSERT_EQ(chars.size(), 80u);
      ASSERT_EQ(attrs.size(), 80u) << "attribute row " << row;
      for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(fake.screen.Char(column, row), PictureChar(chars[column - 1]))
            << "mode " << c.videoMode << " column " << column << " row " << row;
        // at() throws on a letter that the legend lacks, so a typing slip in the picture cannot
        // pass as some default attribute.
        EXPECT_EQ(AttrAt(column, row), c.legend->at(attrs[column - 1]))
            << "mode " << c.videoMode << " column " << column << " row " << row;
      }
    }
    // The window takes rows 1 to 16 only, and the rest of the 25-row screen must stay blank.
    for (int row = 17; row <= 25; ++row) EXPECT_EQ(Row(row), std::string(80, ' '));
  }
}

// Checks the fixed labels for every mode. The expected texts are 43 characters and fill columns 21
// to 63, blanks included, so leftovers from the previous mode's window would show. Only the two
// tagging modes have a totals line. TagArchives counts one file out of two because b.txt is no
// archive.
TEST_F(FileWindowTest, EachModeHasItsTitleKeyLineAndScrollBar) {
  MakeFiles("d/", {"a.zip", "b.txt"});
  const std::string keys = " <ENTER>=Select  <SPACE>=More   <ESC>=";
  const std::string totals = " TOTAL FILES=  2 SELECTED=  0   <*> =  *.* ";
  const std::string blankLine(43, ' ');
  struct { int16_t mode; const char* title; std::string totals, keys; bool scrollBar; } cases[] = {
      {TagForZip, "SELECT  FILE", totals, keys + "Exit ", true},
      {PickToUnzip, "SELECT UNZIP", blankLine, keys + "Exit ", true},
      {PickToConvert, "CONVERT  ZIP", blankLine, keys + "Exit ", true},
      {PickArchive, "SELECT  FILE", blankLine, keys + "Exit ", true},
      {PickTextFile, "SELECT  FILE", blankLine, keys + "Exit ", true},
      {ListOnly, "FILE   NAMES", blankLine, " <SPACE>=More                   <ESC>=Exit ", false},
      {TagArchives, "SELECT  FILE", " TOTAL FILES=  1 SELECTED=  0   <*> =  *.* ", keys + " GO! ", true},
  };
  for (auto c : cases) {
    fake.input.Key(KeyEsc);
    Select(c.mode, "d/");
    EXPECT_EQ(TextAt(36, 3, 12), c.title) << c.mode;
    EXPECT_EQ(TextAt(21, 14, 43), c.totals) << c.mode;
    EXPECT_EQ(TextAt(21, 15, 43), c.keys) << c.mode;
    EXPECT_EQ(fake.screen.Char(66, 4), c.scrollBar ? 24 : ' ') << c.mode;
    EXPECT_EQ(fake.screen.Char(66, 13), c.scrollBar ? 25 : ' ') << c.mode;
  }
}

// Left and Up step one name back, Right and Down one name on, so Down does not jump a row. On a PC
// the extended codes of Up, Left, Right and Down are the bytes of the letters H, K, M and P. K and
// M typed as letters move the bar too, while H and P do nothing. The whole script is queued before
// Select, which consumes it during the call.
TEST_F(FileWindowTest, BarMovesOverThePageAndBeepsAtItsEnds) {
  std::vector<std::string> order = NumberedFiles("d/", 4);
  auto& in = fake.input;
  in.ExtendedKey(ScanLeft);   // at the first name: beep
  in.Key('H');                // accepted, does nothing
  in.ExtendedKey(ScanRight);  // 2
  in.ExtendedKey(ScanDown);   // 3
  in.Key('M');                // 4, on the next row
  in.ExtendedKey(ScanRight);  // at the last name: beep
  in.Key('x');                // ignored
  in.ExtendedKey(ScanF3);     // ignored
  in.ExtendedKey(ScanUp);     // 3
  in.Key('K');                // 2
  in.Key('P');                // does nothing
  in.Key(KeyEnter);
  Select(PickArchive, "d/");
  EXPECT_EQ(result, Padded(order[1]));
  EXPECT_EQ(continueFlag, 1);
  EXPECT_EQ(Beeps(), 2);
  // Position 4 had taken the thumb to row 6, and the steps back to 3 and 2 must return it to row
  // 5. The cell it left has to become track again, which is the 177 checked next.
  EXPECT_EQ(fake.screen.Char(66, 5), 219) << "the thumb follows the bar back to row 5";
  EXPECT_EQ(fake.screen.Char(66, 6), 177);
  EXPECT_EQ(TaggedCount, 0);
  EXPECT_TRUE(Tagged().empty());
}

// Four steps right lead from position 1 to 5, at column 20 + 16 * 1 = 36 and row 5 + 4 / 3 = 6.
// The monochrome thumb gets 0x0F once it has moved, whereas the first page draws it in 0x0B. In
// colour both are 0x1B.
TEST_F(FileWindowTest, ThumbFollowsTheRowInColourAndMonochrome) {
  struct { int videoMode; uint8_t name, highlight, movedThumb; } cases[] = {{3, 0x30, 0x3E, 0x1B}, {7, 0x03, 0x8E, 0x0F}};
  std::vector<std::string> order = NumberedFiles("d/", 6);
  for (auto c : cases) {
    StartUp(c.videoMode, false);
    for (int i = 0; i < 4; ++i) fake.input.ExtendedKey(ScanRight);
    fake.input.Key(KeyEsc);
    Select(PickArchive, "d/");
    EXPECT_EQ(AttrAt(NameColumn(5), NameRow(5)), c.highlight) << "the bar blinks in monochrome";
    // The names the bar has passed over must be back in the list colour, so a move has to repaint
    // the old position as well as the new one.
    for (int p : {1, 2, 3, 4, 6}) EXPECT_EQ(AttrAt(NameColumn(p), NameRow(p)), c.name) << p;
    EXPECT_EQ(fake.screen.Char(66, 6), 219);
    EXPECT_EQ(AttrAt(66, 6), c.movedThumb);
    EXPECT_EQ(fake.screen.Char(66, 5), 177);
  }
}

// The two files differ only in their extension, so the mode alone decides which name Enter
// returns, whatever order the host lists them in. The result is filled with blanks to 12
// characters: "abcde.zip" gets three.
TEST_F(FileWindowTest, PickingModesReturnTheNamePaddedAndStarEndsLikeEsc) {
  MakeFiles("d/", {"abcde.zip", "abcde.txt"});
  for (int16_t mode : {PickToUnzip, PickToConvert, PickArchive, PickTextFile}) {
    fake.input.Key(KeyEnter);
    Select(mode, "d/");
    std::string expected = mode == PickTextFile ? "abcde.txt   " : "abcde.zip   ";
    EXPECT_EQ(result, expected) << mode;
    EXPECT_EQ(continueFlag, 1);
    // Both endings give NoChoiceMark and clear the flag. Select sets the flag to 1 and the result
    // to "unset" before each call, so neither value can be left over from the call before. The
    // casts give the braced list one element type.
    for (KeyCode ending : {KeyCode(KeyEsc), KeyCode('*')}) {
      fake.input.Key(ending);
      Select(mode, "d/");
      EXPECT_EQ(result, NoChoiceMark) << mode;
      EXPECT_EQ(continueFlag, 0);
    }
  }
}

// With a single name there is no next one to move to. Enter as the very first key still tags
// without a beep, while the later Right and Left both beep.
TEST_F(FileWindowTest, OneNamePageTagsSilentlyAndUntagsWithTheBell) {
  MakeFiles("d/", {"only.txt"});
  auto& in = fake.input;
  in.Key(KeyEnter);  // the first key: a silent tag
  in.ExtendedKey(ScanRight);
  in.ExtendedKey(ScanLeft);
  in.Key(KeyEsc);
  Select(TagForZip, "d/");
  EXPECT_EQ(Beeps(), 2) << "Right and Left beep";
  EXPECT_EQ(fake.screen.bells, 0);
  EXPECT_EQ(fake.screen.Char(19, 5), '>');
  EXPECT_EQ(AttrAt(19, 5), 0x3F);
  EXPECT_EQ(TextAt(47, 14, 3), "  1");
  // The mask drops the blink bit, so only the colours of the figure are compared.
  EXPECT_EQ(AttrAt(47, 14) & 0x7F, 0x1E);
  // Tags are stored without the filling blanks, whereas the result below carries them.
  EXPECT_EQ(Tagged(), std::vector<std::string>{"only.txt"});
  EXPECT_EQ(TaggedCount, 1);
  EXPECT_EQ(result, "only.txt    ") << "Esc with a tag returns the highlighted name";

  // The new call starts without the earlier tag, so the first Enter tags and the second untags,
  // ending at 0. A tag kept from before would turn this round and end at 1. The beep count runs on
  // from the first call: 2 + 1 = 3.
  in.Key(KeyEnter);
  in.Key(KeyEnter);
  in.Key(KeyEsc);
  Select(TagForZip, "d/");
  EXPECT_EQ(fake.screen.bells, 1);
  EXPECT_EQ(Beeps(), 3) << "the untag moves on and finds no next name";
  EXPECT_EQ(fake.screen.Char(19, 5), ' ');
  EXPECT_EQ(TextAt(47, 14, 3), "  0");
  EXPECT_TRUE(Tagged().empty());
  EXPECT_EQ(TaggedCount, 0);
  EXPECT_EQ(result, NoChoiceMark) << "Esc without tags";
  EXPECT_EQ(continueFlag, 0);
}

// Pages hold 24 names, so name 25 is the first one on page 2. The list o counts from 0, which
// makes it o[24]. After that tag the bar moves on to name 26, and Esc returns it as o[25].
TEST_F(FileWindowTest, TagsAcrossPagesKeepTheirOrderAndUntaggingClosesTheGap) {
  std::vector<std::string> o = NumberedFiles("d/", 30);
  auto& in = fake.input;
  in.Type("\r\r\r");                // tag 1, 2, 3; the bar stands on 4
  in.ExtendedKey(ScanLeft);
  in.ExtendedKey(ScanLeft);         // on 2
  in.Key(KeyEnter);                 // untag 2
  in.Key(KeySpace);
  in.Key(KeyEnter);                 // tag 25
  in.Key(KeyEsc);
  Select(TagForZip, "d/");
  // Tagged stops at the first empty slot. If untagging name 2 left a hole in the second slot, only
  // o[0] would come back here.
  EXPECT_EQ(Tagged(), (std::vector<std::string>{o[0], o[2], o[24]}));
  EXPECT_EQ(TaggedCount, 3);
  EXPECT_EQ(fake.screen.bells, 1);
  EXPECT_EQ(TextAt(47, 14, 3), "  3") << "the figure counts across pages";
  EXPECT_EQ(TextAt(20, 5, 12), Padded(o[24]));
  EXPECT_EQ(fake.screen.Char(19, 5), '>');
  // A marker stands one cell left of its name: columns 19, 35 and 51. Name 3 was still tagged at
  // column 51 on page 1, so the page change has to wipe markers as well as names.
  EXPECT_EQ(fake.screen.Char(35, 5), ' ') << "markers of page 1 are gone";
  EXPECT_EQ(fake.screen.Char(51, 5), ' ');
  EXPECT_EQ(result, Padded(o[25]));
  EXPECT_EQ(continueFlag, 0);
}

// At most 255 tags are accepted. Ten full pages give 240, and the first 15 names of page 11 bring
// the count to 255. Once that count is reached, Enter on a tagged name no longer untags it, and no
// bell rings.
TEST_F(FileWindowTest, The256thTagIsRefusedAndNothingCanBeUntaggedThen) {
  std::vector<std::string> o = NumberedFiles("d/", 256);
  auto& in = fake.input;
  for (int page = 1; page <= 10; ++page) {
    in.Type(std::string(24, '\r'));  // the last Enter of a page beeps: no next name
    in.Key(KeySpace);
  }
  in.Type(std::string(16, '\r'));    // 255 tags; the 256th refused, then no next name
  in.ExtendedKey(ScanLeft);
  in.Key(KeyEnter);                  // untagging 255 is refused too; the bar moves on
  in.Key(KeyEsc);
  Select(TagForZip, "d/");
  EXPECT_EQ(TaggedCount, 255);
  EXPECT_EQ(Tagged(), std::vector<std::string>(o.begin(), o.begin() + 255));
  EXPECT_EQ(TextAt(47, 14, 3), "255");
  // The refused name is position 16 on its page, at column 20 and row 5 + 15 / 3 = 10. The last
  // accepted one is position 15, at column 52 and row 9, so its marker is at column 51.
  EXPECT_EQ(fake.screen.Char(19, 10), ' ') << "no marker on the refused name";
  EXPECT_EQ(fake.screen.Char(51, 9), '>');
  // Ten beeps come from the last Enter of each full page. The refused 256th tag adds one and the
  // missing next name another. The refused untagging makes the thirteenth.
  EXPECT_EQ(Beeps(), 13);
  EXPECT_EQ(fake.screen.bells, 0);
  EXPECT_EQ(result, Padded(o[255]));
}

// The star clears only the first slot. The later slots and the count stay as they were, so the
// slots are read one by one here: Tagged would stop at slot 1 and show nothing.
TEST_F(FileWindowTest, StarInTagForZipEmptiesTheFirstTag) {
  std::vector<std::string> o = NumberedFiles("d/", 5, ".txt");
  fake.input.Type("\r\r\r*");
  Select(TagForZip, "d/");
  EXPECT_TRUE(TaggedFiles[1].empty());
  EXPECT_EQ(TaggedFiles[2], o[1]);
  EXPECT_EQ(TaggedFiles[3], o[2]);
  EXPECT_EQ(TaggedCount, 3);
  EXPECT_EQ(result, NoChoiceMark);
  EXPECT_EQ(continueFlag, 0);
}

// In this mode the star tags the whole directory, not just the page in view. Name 1 was tagged
// already and must appear only once. The .txt file is left out, and the result is the name under
// the bar, position 2 of page 2, which is o[25].
TEST_F(FileWindowTest, StarInTagArchivesTagsEveryNameOfTheDirectory) {
  std::vector<std::string> o = NumberedFiles("d/", 30);
  MakeFiles("d/", {"skip.txt"});
  fake.input.Type("\r ");  // a tag on page 1, then page 2
  fake.input.ExtendedKey(ScanRight);
  fake.input.Key('*');
  Select(TagArchives, "d/");
  EXPECT_EQ(Tagged(), o);
  EXPECT_EQ(TaggedCount, 30);
  EXPECT_EQ(result, Padded(o[25]));
  EXPECT_EQ(continueFlag, 0);

  // A further call on the same directory. Since Tagged reads up to the first empty slot, finding
  // exactly two names also shows that the 30 earlier tags were cleared.
  fake.input.Type("\r\r");
  fake.input.Key(KeyEsc);  // GO! with two tags
  Select(TagArchives, "d/");
  EXPECT_EQ(Tagged(), (std::vector<std::string>{o[0], o[1]}));
  EXPECT_EQ(TaggedCount, 2);
  EXPECT_EQ(result, Padded(o[2]));
}

// Exactly 24 names make one full page and no empty second one, so the first Space ends the window.
// With 25 names the first Space turns the page and the second ends it. Each count has its own
// directory, so the cases do not mix.
TEST_F(FileWindowTest, SpaceAfterTheLastPageEndsTheWindow) {
  struct { int names; std::string keys; } cases[] = {{24, " "}, {25, "  "}};
  for (auto c : cases) {
    NumberedFiles("d" + std::to_string(c.names) + "/", c.names);
    fake.input.Type(c.keys);
    Select(PickArchive, "d" + std::to_string(c.names) + "/");
    EXPECT_EQ(continueFlag, 0) << c.names;
    EXPECT_EQ(result, NoChoiceMark);
    EXPECT_TRUE(fake.input.ScriptDone());
  }
}

// Turning the page puts the bar on the first name and the thumb back on row 5, though page 1 had
// left it on row 6.
TEST_F(FileWindowTest, SecondPageOf25NamesHoldsOneNameAndTheThumbStartsAtTheTop) {
  std::vector<std::string> o = NumberedFiles("d/", 25);
  for (int i = 0; i < 4; ++i) fake.input.ExtendedKey(ScanRight);  // thumb on row 6
  fake.input.Key(KeySpace);
  fake.input.ExtendedKey(ScanRight);  // no second name: beep
  fake.input.Key(KeyEsc);
  Select(TagForZip, "d/");
  EXPECT_EQ(TextAt(20, 5, 12), Padded(o[24]));
  EXPECT_EQ(AttrAt(20, 5), 0x3E);
  // Columns 32 to 64 hold the rest of the first row. The rows below are checked from column 19, so
  // the marker cells of page 1 must be cleared too.
  EXPECT_EQ(TextAt(32, 5, 33), std::string(33, ' '));
  for (int row = 6; row <= 12; ++row) EXPECT_EQ(TextAt(19, row, 46), std::string(46, ' ')) << row;
  EXPECT_EQ(fake.screen.Char(66, 5), 219);
  EXPECT_EQ(fake.screen.Char(66, 6), 177);
  EXPECT_EQ(Beeps(), 1);
}

// Page 2 holds names 25 and 26. The second one at column 36 shows the plain list colour beside the
// highlighted first one.
TEST_F(FileWindowTest, LaterPagesShowNamesInTheListColours) {
  struct { int videoMode; uint8_t name, highlight; } cases[] = {{3, 0x30, 0x3E}, {7, 0x03, 0x8E}};
  std::vector<std::string> o = NumberedFiles("d/", 26);
  for (auto c : cases) {
    StartUp(c.videoMode, false);
    fake.input.Key(KeySpace);
    fake.input.Key(KeyEsc);
    Select(PickArchive, "d/");
    EXPECT_EQ(TextAt(36, 5, 12), Padded(o[25]));
    EXPECT_EQ(AttrAt(36, 5), c.name) << c.videoMode;
    EXPECT_EQ(AttrAt(20, 5), c.highlight) << c.videoMode;
  }
}

// Fifty names make pages of 24, 24 and 2, so two keys lead to page 3, which starts with o[48]. An
// extended key counted as two would get there one key too early.
TEST_F(FileWindowTest, ListOnlyWithoutMouseTakesAnyKeyButEscAsMore) {
  StartUp(3, false);
  std::vector<std::string> o = NumberedFiles("d/", 50);
  // A tag left from earlier work must be gone after the call, although this mode cannot tag
  // anything itself.
  TaggedFiles[1] = "old.zip";
  fake.input.ExtendedKey(ScanDown);  // one key, one page
  fake.input.Key('x');
  fake.input.Key(KeyEsc);
  Select(ListOnly, "d/");
  EXPECT_EQ(TextAt(20, 5, 12), Padded(o[48])) << "on page 3";
  EXPECT_EQ(AttrAt(20, 5), 0x30) << "no highlight bar";
  EXPECT_TRUE(fake.input.ScriptDone());
  EXPECT_EQ(continueFlag, 0);
  EXPECT_EQ(result, NoChoiceMark);
  EXPECT_TRUE(Tagged().empty());
  EXPECT_EQ(TaggedCount, 0);
}

// Only the label click and the Space turn pages here, and together they reach page 3. If 'x',
// Enter or the click between the labels counted as well, the list would run past it. Column 62 is
// the last cell of the exit label.
TEST_F(FileWindowTest, ListOnlyWithMouseTakesOnlySpaceEscAndItsTwoRegions) {
  std::vector<std::string> o = NumberedFiles("d/", 50);
  auto& in = fake.input;
  in.Key('x');
  in.Key(KeyEnter);
  in.Click(22, 15);  // <SPACE>=More
  in.Click(36, 15);  // outside both regions
  in.Key(KeySpace);
  in.Key('x');
  in.Click(62, 15);  // <ESC>=Exit
  Select(ListOnly, "d/");
  EXPECT_EQ(TextAt(20, 5, 12), Padded(o[48])) << "on page 3";
  EXPECT_EQ(DelaysOf(175), 8) << "two slow flashes";
  EXPECT_EQ(continueFlag, 0);
  EXPECT_EQ(result, NoChoiceMark);
}

// While tagging, two label clicks together cost four delays of 75 ms. In the picking mode one
// label click alone costs four of 175 ms.
TEST_F(FileWindowTest, ClicksFlashQuickWhileTaggingAndSlowOtherwise) {
  std::vector<std::string> o = NumberedFiles("d/", 5);
  fake.input.Click(22, 15);  // <ENTER>=Select tags the first name
  fake.input.Click(53, 14);  // <*> =  *.*
  Select(TagForZip, "d/");
  EXPECT_EQ(DelaysOf(75), 4);
  EXPECT_EQ(DelaysOf(175), 0);
  // The star clears the tag's slot but not the count, the same as when it is typed.
  EXPECT_TRUE(TaggedFiles[1].empty());
  EXPECT_EQ(TaggedCount, 1);
  EXPECT_EQ(result, NoChoiceMark);

  // The arrow also answers one cell left of its glyph in column 66. It moves the bar to the second
  // name, which the next click then picks.
  fake.input.Click(65, 13);  // down arrow: at once, no flash
  fake.input.Click(35, 15);  // last cell of <ENTER>=Select
  Select(PickToUnzip, "d/");
  EXPECT_EQ(DelaysOf(175), 4);
  EXPECT_EQ(result, Padded(o[1]));
  EXPECT_EQ(continueFlag, 1);
}

TEST_F(FileWindowTest, TopLeftCellAnswersNoClickWhileTagging) {
  NumberedFiles("d/", 3);
  fake.input.Click(1, 1);
  fake.input.Key(KeyEsc);
  Select(TagForZip, "d/");
  EXPECT_EQ(DelaysOf(75) + DelaysOf(175), 0) << "no flash: nothing is labelled there";
  EXPECT_TRUE(Tagged().empty());
  EXPECT_EQ(result, NoChoiceMark);
}

// The first move comes at once and is followed by a 150 ms pause, after which the button is looked
// at again. Held for 100 ms it is up by then, so the bar stops at position 2. Held for 200 ms it
// is still down at 150, which gives a second move to position 3.
TEST_F(FileWindowTest, HeldScrollArrowMovesTheBarEvery150Ms) {
  struct { int heldMs; int position; } cases[] = {{100, 2}, {200, 3}};
  NumberedFiles("d/", 10);
  for (auto c : cases) {
    // The clock keeps the delays of every case, so the count from before the call is subtracted
    // below.
    int pauses = DelaysOf(150);
    fake.input.Press(66, 13);
    fake.input.Wait(c.heldMs);
    fake.input.Release();
    fake.input.Key(KeyEsc);
    Select(PickArchive, "d/");
    for (int p = 1; p <= 10; ++p)
      EXPECT_EQ(AttrAt(NameColumn(p), NameRow(p)), p == c.position ? 0x3E : 0x30) << c.heldMs << " " << p;
    EXPECT_EQ(DelaysOf(150) - pauses, c.position - 1) << "a 150 ms pause after every move";
  }
  EXPECT_EQ(DelaysOf(175) + DelaysOf(75), 0) << "the arrows act without a flash";
  EXPECT_EQ(Beeps(), 0);
}

// The first step reaches name 2 and the repeat at 150 ms finds no further name, which gives the
// one beep. The press on the up arrow then brings the bar back to name 1.
TEST_F(FileWindowTest, HeldArrowAtTheEndOfThePageBeepsOnce) {
  NumberedFiles("d/", 2);
  fake.input.Press(66, 13);
  fake.input.Wait(200);
  fake.input.Release();
  fake.input.Press(65, 4);  // the up arrow, at its first cell
  fake.input.Release();
  fake.input.Key(KeyEsc);
  Select(PickArchive, "d/");
  EXPECT_EQ(Beeps(), 1);
  EXPECT_EQ(AttrAt(NameColumn(1), NameRow(1)), 0x3E);
  EXPECT_EQ(AttrAt(NameColumn(2), NameRow(2)), 0x30);
}
