#include "screen/input.h"

#include "screen/screen.h"
#include "support/fake_fixture.h"

struct InputTest : KestralTest {
  HotspotTable table = {{{224, 64, 18, '1'}, {0, 0, 0, 0}, {224, 80, 4, 77}}};
  void SetUp() override {
    KestralTest::SetUp();
    StartUp();
  }
};

TEST_F(InputTest, AreaMatchesFromFirstToLastCellOnly) {
  fake.input.Click(29, 9);
  EXPECT_EQ(ReadInput(table), '1');
  WaitMouseRelease();
  fake.input.Click(47, 9);
  EXPECT_EQ(ReadInput(table), '1');
  WaitMouseRelease();
  fake.input.Click(48, 9);   // one past the end
  fake.input.Click(1, 1);    // empty slots never match
  fake.input.Key('x');
  EXPECT_EQ(ReadInput(table), 'x');
}

TEST_F(InputTest, PressOutsideAndSlideOntoAnArea) {
  fake.input.Press(10, 3);
  fake.input.MoveTo(40, 9);
  EXPECT_EQ(ReadInput(table), '1');
}

TEST_F(InputTest, SlowAndQuickFlashTiming) {
  fake.input.Click(30, 9);
  uint64_t start = fake.clock.now;
  EXPECT_EQ(ReadInput(table), '1');
  EXPECT_EQ(fake.clock.now - start, 700u);
  EXPECT_EQ(fake.clock.delays, (std::vector<int>{175, 175, 175, 175}));
  EXPECT_EQ(AttrAt(30, 9), 0x07);  // flashing leaves the colours as they were
  WaitMouseRelease();

  HotspotTable quick = table;
  quick[14].key = 1;
  fake.clock.delays.clear();
  fake.input.Click(30, 9);
  EXPECT_EQ(ReadInput(quick), '1');
  EXPECT_EQ(fake.clock.delays, (std::vector<int>{75, 75}));
}

TEST_F(InputTest, ScrollArrowsReturnAtOnce) {
  table[3] = {224, 88, 4, 75};
  fake.input.Click(31, 11);
  EXPECT_EQ(ReadInput(table), 77);
  WaitMouseRelease();
  fake.input.Click(33, 12);
  EXPECT_EQ(ReadInput(table), 75);
  EXPECT_TRUE(fake.clock.delays.empty());
}

TEST_F(InputTest, KeysAndExtendedKeys) {
  fake.input.ExtendedKey(ScanF7);
  EXPECT_EQ(ReadInput(table), 0);
  EXPECT_EQ(ReadKey(), ScanF7);
  EXPECT_EQ(fake.input.hideCounter, 1) << "the pointer is hidden again";
}

TEST_F(InputTest, WaitMouseReleaseWaitsForTheButtonAndClearsMotion) {
  fake.input.Press(5, 5);
  fake.input.MoveBy(40, 0);
  fake.input.Release();
  WaitMouseRelease();
  EXPECT_FALSE(fake.input.buttons[0]);
  int h, v;
  fake.input.ReadMotion(h, v);
  EXPECT_EQ(h, 0);
}

TEST_F(InputTest, FlushKeyboardEmptiesTheBuffer) {
  fake.input.TypeAhead('a');
  fake.input.TypeAhead(0, ScanF3);
  fake.input.TypeAhead('b');
  FlushKeyboard();
  EXPECT_FALSE(KeyPressed());
  EXPECT_GE(fake.clock.now, 100u);
}
