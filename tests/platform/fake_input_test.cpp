#include "platform/console.h"
#include "screen/input.h"
#include "support/fake_fixture.h"

struct FakeInputTest : KestralTest {
  void SetUp() override {
    KestralTest::SetUp();
    StartUp();
  }
};

TEST_F(FakeInputTest, RightClickIsSeenByALookAtTheRightButton) {
  fake.input.Click(5, 5, 1);
  bool right = false;
  while (!MouseButtonDown(0) && !(right = MouseButtonDown(1))) {
  }
  EXPECT_TRUE(right);
}

TEST_F(FakeInputTest, HeldButtonRunsOnTheProgramsOwnClock) {
  fake.input.Press(5, 5);
  fake.input.Wait(1000);
  fake.input.Release();
  int repeats = 0;
  while (!MouseButtonDown(0)) {
  }
  while (MouseButtonDown(0) && KeyPressed() == false && KeyPressed() == false) {
    ++repeats;
    Delay(150);
  }
  EXPECT_EQ(repeats, 7);  // 1000 ms held, a repeat every 150 ms
}

TEST_F(FakeInputTest, PointerHideCounterStopsAtVisibleAsTheDriversDoes) {
  MouseReset();
  MouseShow();
  MouseShow();  // already visible: stays at 0
  EXPECT_EQ(fake.input.hideCounter, 0);
  MouseHide();
  EXPECT_EQ(fake.input.hideCounter, 1) << "one hide hides the pointer again";
}
