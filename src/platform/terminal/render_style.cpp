#include "platform/terminal/render_style.h"

namespace platform {
namespace {
// VGA numbers blue as 1 and red as 4, ANSI the other way round.
int AnsiColour(int vga) { return ((vga & 1) << 2) | (vga & 2) | ((vga & 4) >> 2); }

CellStyle MonochromeStyle(uint8_t a) {
  CellStyle s;
  int fg = a & 7, bg = (a >> 4) & 7;
  s.blink = a & 0x80;
  if (fg == 0 && bg == 0) {
    s.hidden = true;
    return s;
  }
  s.bold = a & 0x08;
  if (bg == 7) s.reverse = true;
  else if (fg == 1) s.underline = true;
  return s;
}
}  // namespace

CellStyle StyleFor(uint8_t a, int mode, int colours) {
  if (mode == 7 || colours < 8) return MonochromeStyle(a);
  CellStyle s;
  s.blink = a & 0x80;
  s.bg = AnsiColour((a >> 4) & 7);
  s.fg = AnsiColour(a & 7);
  if (a & 0x08) {
    if (colours >= 16) s.fg += 8;
    else s.bold = true;
  }
  s.hidden = s.fg == s.bg && !s.bold;  // as on the VGA: text in its own background is not seen
  return s;
}

int ColourPairFor(const CellStyle& s, int colours, int pairLimit) {
  if (s.fg < 0 || colours < 8) return 0;
  if (colours >= 16) return s.bg * 16 + s.fg + 1;
  int pair = s.bg * 8 + s.fg;
  if (pair != 0) return pair;
  // Pair 0 is the terminal's own colours. Black on black takes pair 64 where there is one; on a
  // terminal of 64 pairs it borrows white on black (see FoldedBlack).
  return pairLimit > 64 ? 64 : 7;
}

bool FoldedBlack(const CellStyle& s, int pair) { return pair == 7 && s.fg == 0; }

void ColourPairColours(int pair, int colours, int& fg, int& bg) {
  if (colours >= 16) {
    fg = (pair - 1) % 16;
    bg = (pair - 1) / 16;
    return;
  }
  pair %= 64;
  fg = pair % 8;
  bg = pair / 8;
}

}  // namespace platform
