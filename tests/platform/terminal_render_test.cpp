#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/terminal/render_style.h"

using platform::CellStyle;
using platform::ColourPairColours;
using platform::ColourPairFor;
using platform::StyleFor;

namespace {

CellStyle Colours(int fg, int bg) {
  CellStyle s;
  s.fg = fg;
  s.bg = bg;
  return s;
}

CellStyle With(CellStyle s, const std::string& flags) {
  for (char f : flags) {
    if (f == 'B') s.bold = true;
    if (f == 'K') s.blink = true;
    if (f == 'U') s.underline = true;
    if (f == 'R') s.reverse = true;
    if (f == 'H') s.hidden = true;
  }
  return s;
}

struct Case {
  uint8_t attribute;
  int mode, colours;
  CellStyle expected;
};

TEST(TerminalRender, AttributesBecomeTerminalStyles) {
  const CellStyle mono;
  const Case cases[] = {
      // colour mode, 16 colours: VGA blue 1 is ANSI 4, bright foregrounds 8-15 (90-97)
      {0x07, 3, 16, Colours(7, 0)},
      {0x1B, 3, 16, Colours(14, 4)},   // LightCyan on Blue
      {0x4F, 3, 16, Colours(15, 1)},   // White on Red
      {0x1E, 3, 16, Colours(11, 4)},   // Yellow on Blue
      {0x31, 3, 16, Colours(4, 6)},    // Blue on Cyan
      {0x4C, 3, 16, Colours(9, 1)},    // LightRed on Red stays visible
      {0x8E, 3, 16, With(Colours(11, 0), "K")},
      {0x00, 3, 16, With(Colours(0, 0), "H")},
      {0x44, 3, 16, With(Colours(1, 1), "H")},
      // 8 colours: bright as bold
      {0x1B, 3, 8, With(Colours(6, 4), "B")},
      {0x08, 3, 8, With(Colours(0, 0), "B")},
      {0x00, 3, 8, With(Colours(0, 0), "H")},
      // monochrome rendering
      {0x00, 7, 16, With(mono, "H")},
      {0x80, 7, 16, With(mono, "HK")},
      {0x07, 7, 16, mono},
      {0x70, 7, 16, With(mono, "R")},
      {0x78, 7, 16, With(mono, "RB")},
      {0x01, 7, 16, With(mono, "U")},
      {0x09, 7, 16, With(mono, "UB")},
      {0x0F, 7, 16, With(mono, "B")},
      {0x1F, 7, 16, With(mono, "B")},
      {0x87, 7, 16, With(mono, "K")},
      {0x1B, 3, 0, With(mono, "B")},  // a terminal without colours renders monochrome
  };
  for (const Case& c : cases) {
    CellStyle got = StyleFor(c.attribute, c.mode, c.colours);
    EXPECT_EQ(got, c.expected) << "attribute " << int(c.attribute) << " mode " << c.mode << " colours " << c.colours
                               << ": fg " << got.fg << " bg " << got.bg << " bold " << got.bold << " blink "
                               << got.blink << " underline " << got.underline << " reverse " << got.reverse
                               << " hidden " << got.hidden;
  }
}

TEST(TerminalRender, EveryColourAttributeGetsItsOwnPairWithinTheTerminalsPairs) {
  for (int colours : {8, 16}) {
    std::set<int> pairs;
    int maxPair = colours == 16 ? 128 : 64;
    for (int a = 0; a < 128; ++a) {
      CellStyle s = StyleFor(static_cast<uint8_t>(a), 3, colours);
      int pair = ColourPairFor(s, colours, 256);
      ASSERT_GE(pair, 1) << a;
      ASSERT_LE(pair, maxPair) << a;
      EXPECT_FALSE(platform::FoldedBlack(s, pair)) << a;
      int fg, bg;
      ColourPairColours(pair, colours, fg, bg);
      EXPECT_EQ(fg, s.fg) << "colours " << colours << " attribute " << a;
      EXPECT_EQ(bg, s.bg) << "colours " << colours << " attribute " << a;
      pairs.insert(pair);
    }
    EXPECT_EQ(pairs.size(), colours == 16 ? 128u : 64u);
  }
  EXPECT_EQ(ColourPairFor(StyleFor(0x70, 7, 0), 0, 256), 0);
}

TEST(TerminalRender, SixtyFourPairTerminalDrawsBlackOnBlackInWhiteOnBlack) {
  for (uint8_t a : {0x00, 0x08}) {
    CellStyle s = StyleFor(a, 3, 8);
    int pair = ColourPairFor(s, 8, 64);
    EXPECT_EQ(pair, 7);
    EXPECT_TRUE(platform::FoldedBlack(s, pair));
  }
  CellStyle white = StyleFor(0x07, 3, 8);
  EXPECT_EQ(ColourPairFor(white, 8, 64), 7);
  EXPECT_FALSE(platform::FoldedBlack(white, 7));
  for (int a = 1; a < 128; ++a) {
    if ((a & 0x77) == 0) continue;
    EXPECT_LE(ColourPairFor(StyleFor(static_cast<uint8_t>(a), 3, 8), 8, 64), 63) << a;
  }
}

}  // namespace
