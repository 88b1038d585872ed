// Key codes, hot-spot tables, the keyboard and mouse reader and the mouse driver layer.
#pragma once
#include <array>
#include <cstdint>

#include "platform/platform.h"

using KeyCode = uint8_t;

struct Hotspot {
  int16_t x = 0, y = 0, width = 0, key = 0;
};
using HotspotTable = std::array<Hotspot, 15>;

// Codes the screens share.
enum : KeyCode {
  KeyExtended = 0,
  KeyCtrlA = 1, KeyCtrlB = 2, KeyCtrlC = 3, KeyCtrlD = 4, KeyCtrlF = 6,
  KeyBackspace = 8, KeyEnter = 13, KeyEsc = 27, KeySpace = 32,
  CodeMouseUp = 198, CodeMouseDown = 199,
  CodeF3 = 200, CodeF4 = 201, CodeF5 = 202, CodeF6 = 203, CodeF10 = 204, CodeF8 = 205, CodeF9 = 206,
  CodePathZipSource = 210, CodePathZipTarget = 211, CodePathUnzipSource = 212, CodePathUnzipTarget = 213,
  CodeBarEnd = 254
};

// Scan codes after a 0.
enum : uint8_t {
  ScanF1 = 59, ScanF3 = 61, ScanF4 = 62, ScanF5 = 63, ScanF6 = 64, ScanF7 = 65, ScanF8 = 66,
  ScanF9 = 67, ScanF10 = 68, ScanHome = 71, ScanUp = 72, ScanPgUp = 73, ScanLeft = 75,
  ScanRight = 77, ScanEnd = 79, ScanDown = 80, ScanPgDn = 81
};

extern bool MouseEnabled;
extern bool MenuDrawn;

KeyCode ReadInput(const HotspotTable& table);
KeyCode ReadCode(const HotspotTable& table);  // ReadInput with the mouse, else one key
void WaitMouseRelease();
void FlushKeyboard();
void DiscardPendingKeys();
// While a line of text is read, text that is no key (a paste, a character without a key) is
// kept for it; at any other time it is dropped whole.
void ReadingText(bool on);
bool TextWaiting();
platform::TypedText TakeText();
KeyCode FunctionKeyCode(uint8_t scan);        // F3..F10 to 200..206; others unchanged

bool MouseReset();
void MouseShow();
void MouseHide();
bool MouseButtonDown(int button);
void MouseGetPosition(int& x, int& y);
void MouseSetPosition(int x, int y);
int MouseReleaseCount(int button);
void MouseReadMotion(int& h, int& v);

// Slow mouse motion as a code: once more than 10 mickeys went one way the bar moves a row
// (CodeMouseUp / CodeMouseDown); turning back starts the other sum afresh.
struct MotionSums {
  int up = 0, down = 0;
};
KeyCode SlowMotionCode(MotionSums& sums, KeyCode code);

// Waits until a key is available or (with the mouse) a button is down.
void WaitKeyOrClick();
