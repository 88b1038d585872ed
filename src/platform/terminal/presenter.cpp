#define NCURSES_WIDECHAR 1
#include "platform/terminal/presenter.h"

#include <curses.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>

#include "dos/cp437.h"
#include "platform/terminal/escape_writer.h"
#include "platform/terminal/render_style.h"
#include "platform/terminal/terminal_state.h"

namespace platform::tty {
namespace {

// At most about 60 presents a second on average, but a present may follow another at once: a
// key's answer often takes two (the screen, then the mouse pointer shown over it), and both
// belong in the same frame.
constexpr double FrameMs = 16;
constexpr double PresentBurst = 2;
const char SmallWindowNotice[] = "Kestral needs 80 x 25: please enlarge the window";

int PointerCell() {
  if (!term.mouseWanted || !MousePointerVisible(term.mouse)) return -1;
  return (term.mouse.y / 8) * ScreenColumns + term.mouse.x / 8;
}

// The cells as they should look: video memory with the mouse pointer laid over it.
void ComposeCells(uint8_t* cells) {
  std::memcpy(cells, term.video, Cells * 2);
  int pointer = PointerCell();
  if (pointer >= 0 && pointer < Cells) cells[pointer * 2 + 1] ^= 0x77;
}

bool CursorVisible() { return !(term.cursorStart & 0x20); }

bool TooSmall() { return LINES < ScreenRows || COLS < ScreenColumns; }

// The terminal's 0-based cell that shows the screen's top-left one.
int OriginColumn() { return TooSmall() ? 0 : (COLS - ScreenColumns) / 2; }
int OriginRow() { return TooSmall() ? 0 : (LINES - ScreenRows) / 2; }

// The status line stands in the row under the image, in the colours of the image's bottom row
// (the key line), where the terminal has that row.
bool StatusRowThere() { return !TooSmall() && LINES > ScreenRows; }
uint8_t StatusAttribute() { return term.video[(ScreenRows - 1) * ScreenColumns * 2 + 1]; }

bool StatusChanged() {
  if (!StatusRowThere()) return false;
  return term.shown.statusLine != term.statusLine || (!term.statusLine.empty() && term.shown.statusAttr != StatusAttribute());
}

bool ScreenChanged() {
  if (term.redrawAll || term.bellPending || !term.shown.valid) return true;
  if (term.shown.tooSmall) return false;
  if (StatusChanged()) return true;
  uint8_t cells[Cells * 2];
  ComposeCells(cells);
  if (std::memcmp(cells, term.shown.cells, sizeof cells) != 0) return true;
  if (CursorVisible() != term.shown.cursorVisible) return true;
  return CursorVisible() &&
         (term.cursorColumn != term.shown.cursorColumn || term.cursorRow != term.shown.cursorRow);
}

int PairFor(const CellStyle& style) {
  int pair = ColourPairFor(style, term.colours, COLOR_PAIRS);
  if (pair > 0 && pair < 129 && !term.pairReady[pair]) {
    int fg, bg;
    ColourPairColours(pair, term.colours, fg, bg);
    init_pair(static_cast<short>(pair), static_cast<short>(fg), static_cast<short>(bg));
    term.pairReady[pair] = true;
  }
  return pair;
}

void DrawCellAt(int row, int column, uint8_t ch, uint8_t attribute) {
  CellStyle style = StyleFor(attribute, term.mode, term.colours);
  int pair = PairFor(style);
  attr_t attrs = A_NORMAL;
  if (style.bold) attrs |= FoldedBlack(style, pair) ? A_DIM : A_BOLD;
  if (style.blink) attrs |= A_BLINK;
  if (style.underline) attrs |= A_UNDERLINE;
  if (style.reverse) attrs |= A_REVERSE;
  wchar_t text[2] = {style.hidden ? L' ' : static_cast<wchar_t>(Cp437ToUnicode(ch)), 0};
  cchar_t cell;
  setcchar(&cell, text, attrs, static_cast<short>(pair), nullptr);
  mvadd_wch(row, column, &cell);
}

void DrawCell(int index, uint8_t ch, uint8_t attribute) {
  DrawCellAt(OriginRow() + index / ScreenColumns, OriginColumn() + index % ScreenColumns, ch, attribute);
}

// The whole row under the image: the text in the key line's colours, or blank when there is none.
void ShowStatusLine(bool redrawn) {
  if (!StatusRowThere() || (!redrawn && !StatusChanged())) return;
  int row = OriginRow() + ScreenRows;
  const std::string& text = term.statusLine;
  if (text.empty()) {
    move(row, 0);
    clrtoeol();
  } else {
    uint8_t attribute = StatusAttribute();
    for (int i = 0; i < ScreenColumns; ++i)
      DrawCellAt(row, OriginColumn() + i, i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ', attribute);
  }
  term.shown.statusLine = text;
  term.shown.statusAttr = StatusAttribute();
}

void ShowSmallWindowNotice() {
  erase();
  mvaddnstr(0, 0, SmallWindowNotice, COLS);
  curs_set(0);
  term.shown.tooSmall = true;
  term.shown.cursorVisible = false;
}

void ShowImage() {
  bool redrawn = term.redrawAll || term.shown.tooSmall || !term.shown.valid;
  if (redrawn) {
    erase();
    clearok(curscr, TRUE);
    term.shown.tooSmall = false;
    std::memset(term.shown.cells, 0, sizeof term.shown.cells);
    term.shown.valid = false;
  }
  uint8_t cells[Cells * 2];
  ComposeCells(cells);
  for (int i = 0; i < Cells; ++i) {
    uint8_t ch = cells[i * 2], attribute = cells[i * 2 + 1];
    if (term.shown.valid && term.shown.cells[i * 2] == ch && term.shown.cells[i * 2 + 1] == attribute) continue;
    DrawCell(i, ch, attribute);
  }
  std::memcpy(term.shown.cells, cells, sizeof cells);
  ShowStatusLine(redrawn);
  if (CursorVisible() != term.shown.cursorVisible || !term.shown.valid) {
    curs_set(CursorVisible() ? 1 : 0);
    term.underlinePending = CursorVisible();
  }
  term.shown.cursorVisible = CursorVisible();
  term.shown.cursorColumn = term.cursorColumn;
  term.shown.cursorRow = term.cursorRow;
  move(OriginRow() + std::clamp(term.cursorRow, 1, ScreenRows) - 1,
       OriginColumn() + std::clamp(term.cursorColumn, 1, ScreenColumns) - 1);
}

bool PresentAllowed() {
  uint64_t now = NowMilliseconds();
  term.presentAllowance = std::min(PresentBurst, term.presentAllowance + static_cast<double>(now - term.allowanceAt) / FrameMs);
  term.allowanceAt = now;
  return term.presentAllowance >= 1;
}

}  // namespace

void ApplyResize() {
  if (!resizePending) return;
  resizePending = 0;
  winsize size{};
  if (ioctl(term.out, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) resizeterm(size.ws_row, size.ws_col);
  term.redrawAll = true;
}

bool TerminalTooSmall() {
  if (!term.open) return false;
  ApplyResize();
  return TooSmall();
}

void ToScreenCell(int& column, int& row) {
  if (!term.open) return;
  column -= OriginColumn();
  row -= OriginRow();
}

void PresentNow() {
  term.presentDeferred = false;
  if (!term.open) return;
  ApplyResize();
  if (TooSmall()) {
    if (term.redrawAll || !term.shown.tooSmall || !term.shown.valid) ShowSmallWindowNotice();
  } else {
    ShowImage();
  }
  term.shown.valid = true;
  term.redrawAll = false;
  refresh();
  if (term.underlinePending && !term.underlineCursor.empty()) {
    WriteAll(term.out, term.underlineCursor.data(), term.underlineCursor.size());
    term.shapeChanged = true;
  }
  term.underlinePending = false;
  if (term.bellPending) beep();
  term.bellPending = false;
  term.presentAllowance -= 1;
}

int MsUntilPresentAllowed() {
  if (PresentAllowed()) return 0;
  return static_cast<int>((1 - term.presentAllowance) * FrameMs) + 1;
}

void PresentIfDue() {
  if (!term.open) return;
  ApplyResize();
  if (!ScreenChanged()) {
    term.presentDeferred = false;
    return;
  }
  if (PresentAllowed()) PresentNow();
  else term.presentDeferred = true;
}

void ClearVideo() {
  for (int i = 0; i < Cells; ++i) {
    term.video[i * 2] = ' ';
    term.video[i * 2 + 1] = 0x07;
  }
}

void ChooseColours() {
  term.colours = 0;
  if (!has_colors() || start_color() != OK) return;
  term.colours = COLORS >= 16 && COLOR_PAIRS >= 129 ? 16 : 8;
}

}  // namespace platform::tty
