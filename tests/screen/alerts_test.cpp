#include "screen/alerts.h"

#include "screen/input.h"
#include "screen/screen.h"
#include "support/fake_fixture.h"

struct AlertsTest : KestralTest {
  void SetUp() override {
    KestralTest::SetUp();
    StartUp();
  }
};

TEST_F(AlertsTest, FallingBeepHasFiveTonesAndDiscardsPendingKeys) {
  fake.input.TypeAhead('a');
  fake.input.TypeAhead('b');
  KeyPressed();  // the keys are in the buffer before the beep
  ErrorBeep();
  std::vector<std::pair<int, uint64_t>> expected = {{1750, 50}, {1400, 40}, {1050, 30}, {700, 20}, {350, 10}};
  EXPECT_EQ(fake.clock.HeldTones(), expected);
  EXPECT_EQ(fake.clock.speaker.back().hertz, 0) << "speaker off at the end";
  EXPECT_FALSE(KeyPressed());
}

TEST_F(AlertsTest, PressAnyKeyPromptsAndLeavesTheKey) {
  struct { int mode; int row; int column; const char* text; } cases[] = {
      {0, 2, 26, "PRESS Any Key To Continue . . ."},
      {1, 4, 22, "FINISHED! -- PRESS Any Key to Continue"},
  };
  for (auto c : cases) {
    Window(1, 1, 80, 25);
    TextBackground(Black);
    ClrScr();
    Write("output");
    fake.input.Key('k');
    PressAnyKey(c.mode);
    std::string text = c.text;
    EXPECT_EQ(TextAt(c.column, c.row, text.size()), text);
    EXPECT_EQ(AttrAt(c.column, c.row), Yellow);
    EXPECT_EQ(TextAttr & 0x0F, Cyan);
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'k');
  }
}

TEST_F(AlertsTest, OtherModesWriteOnlyALineBreak) {
  ClrScr();
  fake.input.Key('k');
  PressAnyKey(2);
  EXPECT_EQ(WhereY(), 2);
  EXPECT_EQ(Row(2), std::string(80, ' '));
}

TEST_F(AlertsTest, HoldOf750MsOnlyOnceTheMenuIsDrawn) {
  fake.input.Key('k');
  PressAnyKey(0);
  EXPECT_EQ(std::count(fake.clock.delays.begin(), fake.clock.delays.end(), 750), 0);
  ReadKey();
  MenuDrawn = true;
  fake.input.Click(3, 3);
  PressAnyKey(0);
  EXPECT_EQ(std::count(fake.clock.delays.begin(), fake.clock.delays.end(), 750), 1);
  int x, y;
  fake.input.GetPosition(x, y);
  EXPECT_EQ(x, 312);
  EXPECT_EQ(y, 80);
}

TEST_F(AlertsTest, FileDiskErrorBoxInColourAndMonochrome) {
  struct { int mode; uint8_t attr; } cases[] = {{3, 0x4F}, {7, 0x0F}};
  for (auto c : cases) {
    StartUp(c.mode, false);
    fake.input.Key(' ');
    FileDiskErrorBox();
    EXPECT_EQ(TextAt(33, 9, 17), "FILE/DISK Error !");
    EXPECT_EQ(TextAt(27, 10, 29), "PRESS Any Key to Continue....");
    EXPECT_EQ(fake.screen.Char(25, 8), 213);
    EXPECT_EQ(fake.screen.Char(58, 11), 190);
    EXPECT_EQ(AttrAt(33, 9), c.attr);
    EXPECT_TRUE(KeyPressed());
    ReadKey();
  }
}

TEST_F(AlertsTest, ErrorPathLineClearsTheScreen) {
  Write("archiver output");
  ErrorPathLine();
  EXPECT_EQ(Row(1), std::string(80, ' '));
  EXPECT_EQ(TextAt(13, 2, 56), "! ERROR ! ...Check PATH / DIRECTORY / FILE / MEMORY FREE");
  EXPECT_EQ(AttrAt(13, 2), LightRed);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 3);
}
