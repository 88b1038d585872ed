#include "screen/screen.h"

#include <cstring>

#include "support/fake_fixture.h"

struct ScreenTest : KestralTest {};

TEST_F(ScreenTest, TextModeFollowsTheStartMode) {
  StartUp(7);
  EXPECT_EQ(VideoMode, 7);
  EXPECT_EQ(VideoSegment, 0xB000);
  EXPECT_EQ(StartVideoMode, 7);
  StartUp(3);
  EXPECT_EQ(VideoMode, 3);
  EXPECT_EQ(VideoSegment, 0xB800);
}

TEST_F(ScreenTest, DrawFrameDrawsOnlyTheOutline) {
  StartUp();
  TextBackground(Blue);
  ClrScr();
  GotoXY(30, 12);
  Write("inside");
  TextColor(White);
  TextBackground(Red);
  DrawFrame(25, 57, 9, 15);
  EXPECT_EQ(fake.screen.Char(25, 9), 213);
  for (int x = 26; x <= 56; ++x) EXPECT_EQ(fake.screen.Char(x, 9), 205) << x;
  EXPECT_EQ(fake.screen.Char(57, 9), 184);
  EXPECT_EQ(fake.screen.Char(24, 9), ' ');
  EXPECT_EQ(fake.screen.Char(58, 9), ' ');
  for (int y = 10; y <= 14; ++y) {
    EXPECT_EQ(fake.screen.Char(25, y), 179);
    EXPECT_EQ(fake.screen.Char(57, y), 179);
    EXPECT_EQ(AttrAt(26, y), 0x17) << "interior untouched";
  }
  EXPECT_EQ(TextAt(30, 12, 6), "inside");
  EXPECT_EQ(fake.screen.Char(25, 15), 212);
  EXPECT_EQ(fake.screen.Char(57, 15), 190);
  EXPECT_EQ(AttrAt(40, 15), 0x4F);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 16);
}

TEST_F(ScreenTest, SwapCellColoursSwapsAndRestores) {
  StartUp();
  struct { uint8_t before, after; } cases[] = {{0x1B, 0x39}, {0x4F, 0x7C}, {0x9E, 0xE9}};
  for (auto c : cases) {
    for (int x = 29; x <= 47; ++x) PutCell(x, 9, 'a', c.before);
    SwapCellColours(224, 64, 18);
    for (int x = 29; x <= 47; ++x) EXPECT_EQ(AttrAt(x, 9), c.after);
    EXPECT_EQ(AttrAt(48, 9), 0x07);
    EXPECT_EQ(fake.screen.cursorColumn, 47);
    SwapCellColours(224, 64, 18);
    EXPECT_EQ(AttrAt(29, 9), c.before);
  }
}

TEST_F(ScreenTest, SaveAndRestoreAreByteExactAndIgnoreOtherSlots) {
  StartUp();
  for (int i = 0; i < platform::VideoBytes; ++i) fake.screen.video[i] = uint8_t(i * 7);
  uint8_t copy[platform::VideoBytes];
  std::memcpy(copy, fake.screen.video, sizeof copy);
  SaveScreen(2);
  SaveScreen(4);  // nothing
  TextBackground(Red);
  ClrScr();
  RestoreScreen(0);  // nothing
  EXPECT_EQ(AttrAt(1, 1), 0x47);
  RestoreScreen(2);
  EXPECT_EQ(std::memcmp(copy, fake.screen.video, sizeof copy), 0);
}

TEST_F(ScreenTest, CursorShapesInBothModes) {
  struct { int mode, onStart, onEnd, offEnd; } cases[] = {{3, 6, 7, 8}, {7, 12, 13, 14}};
  for (auto c : cases) {
    StartUp(c.mode);
    SetCursorVisible(true);
    EXPECT_EQ(fake.screen.cursorStart, c.onStart);
    EXPECT_EQ(fake.screen.cursorEnd, c.onEnd);
    SetCursorVisible(false);
    EXPECT_EQ(fake.screen.cursorStart, 32);
    EXPECT_EQ(fake.screen.cursorEnd, c.offEnd);
  }
}

TEST_F(ScreenTest, WriteBlinkingLeavesPlainColour) {
  StartUp();
  TextBackground(Blue);
  GotoXY(54, 16);
  WriteBlinking(White, "?");
  EXPECT_EQ(AttrAt(54, 16), 0x9F);
  EXPECT_EQ(TextAttr, 0x1F);
}

TEST_F(ScreenTest, SwapCellColoursStaysOnTheScreen) {
  StartUp();
  PutCell(1, 25, 'a', 0x1B);
  for (int i = 4000; i < platform::VideoBytes; ++i) fake.screen.video[i] = 0x1B;
  SwapCellColours(632, 184, 1);  // the last cell of row 24 and one past it
  EXPECT_EQ(AttrAt(80, 24), 0x70);
  EXPECT_EQ(AttrAt(1, 25), 0x1B) << "the next row is not touched";
  SwapCellColours(632, 192, 2);  // past the bottom-right cell
  EXPECT_EQ(AttrAt(80, 25), 0x70);
  for (int i = 4000; i < platform::VideoBytes; ++i) EXPECT_EQ(fake.screen.video[i], 0x1B) << i;
}
