#include "screen/screen.h"

#include <algorithm>
#include <cstring>
#include <new>

using platform::Host;

int VideoMode = 3;
uint16_t VideoSegment = 0xB800;
int StartVideoMode = 3;
ScreenBuffer* ScreenStore[4] = {nullptr, nullptr, nullptr, nullptr};
ScreenBuffer* SpareScreen = nullptr;
int ScreenLevel = 1;

bool Monochrome() { return VideoMode == 7; }

bool AllocateScreenStore() {
  for (int n = 1; n <= 3; ++n) {
    if (!ScreenStore[n]) ScreenStore[n] = new (std::nothrow) ScreenBuffer[1];
    if (!ScreenStore[n]) return false;
    std::memset(ScreenStore[n], 0, platform::VideoBytes);
  }
  if (!SpareScreen) SpareScreen = new (std::nothrow) ScreenBuffer[1];
  if (!SpareScreen) return false;
  std::memset(SpareScreen, 0, platform::VideoBytes);
  return true;
}

void SelectTextMode() {
  StartVideoMode = Host().screen->StartMode();
  if (StartVideoMode == 7) {
    VideoMode = 7;
    VideoSegment = 0xB000;
  } else {
    VideoMode = 3;
    VideoSegment = 0xB800;
  }
  Host().screen->SetMode(VideoMode);
  Window(1, 1, platform::ScreenColumns, platform::ScreenRows);
  NormVideo();
}

void SaveScreen(int n) {
  if (n < 1 || n > 3 || !ScreenStore[n]) return;
  std::memcpy(ScreenStore[n], Host().screen->Video(), platform::VideoBytes);
}

void RestoreScreen(int n) {
  if (n < 1 || n > 3 || !ScreenStore[n]) return;
  std::memcpy(Host().screen->Video(), ScreenStore[n], platform::VideoBytes);
}

void SaveSpareScreen() {
  if (SpareScreen) std::memcpy(SpareScreen, Host().screen->Video(), platform::VideoBytes);
}

void RestoreSpareScreen() {
  if (SpareScreen) std::memcpy(Host().screen->Video(), SpareScreen, platform::VideoBytes);
}

namespace {
void FrameRow(int x1, int x2, int y, uint8_t left, uint8_t right) {
  PutCell(x1, y, left, TextAttr);
  for (int x = x1 + 1; x < x2; ++x) PutCell(x, y, 205, TextAttr);
  PutCell(x2, y, right, TextAttr);
}
}  // namespace

void DrawFrame(int x1, int x2, int y1, int y2) {
  Window(1, 1, platform::ScreenColumns, platform::ScreenRows);
  FrameRow(x1, x2, y1, 213, 184);
  for (int y = y1 + 1; y < y2; ++y) {
    PutCell(x1, y, 179, TextAttr);
    PutCell(x2, y, 179, TextAttr);
  }
  FrameRow(x1, x2, y2, 212, 190);
  GotoXY(1, y2 + 1);
}

void WriteBlinking(int colour, const std::string& text) {
  TextColor(colour + Blink);
  Write(text);
  TextColor(colour);
}

void SwapCellColours(int x, int y, int width) {
  int c0 = x / 8, row = y / 8;
  if (row < 0 || row >= platform::ScreenRows) return;
  // An area reaching past the last column stops there instead of spilling into the next row.
  for (int c = std::max(c0, 0); c <= c0 + width && c < platform::ScreenColumns; ++c) {
    Host().screen->SetCursorPosition(c + 1, row + 1);
    uint8_t a = CellAttr(c + 1, row + 1);
    uint8_t swapped = ((a & 0x70) >> 4) + (a & 0x88) + ((a & 7) << 4);
    PutCell(c + 1, row + 1, CellChar(c + 1, row + 1), swapped);
  }
}

void SetCursorVisible(bool on) {
  int offset = 0;
  if (VideoMode == 7) {
    NormVideo();
    offset = 6;
  }
  if (on) Host().screen->SetCursorShape(offset + 6, offset + 7);
  else Host().screen->SetCursorShape(32, offset + 8);
}
