// How a video memory attribute looks on the terminal, in colour (mode 3) and monochrome (mode 7).
#pragma once
#include <cstdint>

namespace platform {

struct CellStyle {
  int fg = -1;  // ANSI colour number; -1 the terminal's own (monochrome)
  int bg = -1;
  bool bold = false, blink = false, underline = false, reverse = false, hidden = false;
  bool operator==(const CellStyle&) const = default;
};

// colours: what the terminal can show: 0 none, 8, or 16 and more.
CellStyle StyleFor(uint8_t attribute, int mode, int colours);
// The colour pair for a style: 1..128 with 16 colours, 1..64 with 8; 0 in monochrome.
// pairLimit: the terminal's number of pairs (pair 0 included).
int ColourPairFor(const CellStyle& style, int colours, int pairLimit);
// On a terminal of only 64 pairs black on black is drawn in the pair of white on black: as a
// blank when hidden, dim for dark grey.
bool FoldedBlack(const CellStyle& style, int pair);
// Foreground and background of every pair the scheme uses.
void ColourPairColours(int pair, int colours, int& fg, int& bg);

}  // namespace platform
