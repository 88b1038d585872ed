// Helpers the menu tests share: what the user saw before each scripted step, and the parts of the
// frame's screen that every operation menu draws alike.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "archiver_fixture.h"

// A copy of the video memory and the cursor position. Each cell takes two bytes, character then
// attribute, and columns and rows count from 1: Attr(34, 4) reads byte ((3 * 80) + 33) * 2 + 1 =
// 547. The string from Row counts from 0, so column 3 is index 2.
struct Snapshot {
  uint8_t video[platform::VideoBytes];
  int column = 0, row = 0;
  std::string Row(int row) const {
    std::string r;
    for (int x = 1; x <= 80; ++x) r += char(video[((row - 1) * 80 + x - 1) * 2]);
    return r;
  }
  uint8_t Attr(int column, int row) const { return video[((row - 1) * 80 + column - 1) * 2 + 1]; }
};

// Colour attributes as the colour screen has them; monochrome turns Blue and Red backgrounds
// Black and the Yellow names White.
struct Look {
  bool mono;
  // 0x4F has a red background and becomes 0x0F, while 0x30 keeps its cyan. The top bit is masked
  // out of the background and kept with the foreground, so the blinking 0x9F becomes 0x8F.
  uint8_t A(uint8_t colourAttr) const {
    if (!mono) return colourAttr;
    uint8_t bg = (colourAttr >> 4) & 7, fg = colourAttr & 0x8F;
    if (bg == Blue || bg == Red) bg = Black;
    return static_cast<uint8_t>(bg << 4 | fg);
  }
  // Not the same as A(0x4E), which would keep the yellow and give 0x0E.
  uint8_t Name() const { return mono ? 0x0F : 0x4E; }
};

// The order matters: the fill would wipe the frame, and the frame would cover the title on row 2.
// The prompt takes 27 columns from column 28, which puts the blinking "_" at column 55.
inline void PaintMenuBox(ExpectedScreen& e, const Look& l, const std::string& title, int titleColumn,
                         const std::vector<std::string>& entries, int entryColumn, bool prompt) {
  e.Fill(21, 2, 61, 9, l.A(0x1B));
  e.Frame(21, 61, 2, 9, l.A(0x1B));
  e.Text(titleColumn, 2, title, l.A(0x1E));
  for (size_t i = 0; i < entries.size(); ++i) e.Text(entryColumn, 4 + int(i), entries[i], l.A(0x1F));
  if (prompt) {
    e.Text(28, 8, "Please Enter Your Choice : ", l.A(0x1F));
    e.Text(55, 8, "_", l.A(0x9F));
  }
}

// Key names White, the rest Yellow, from column 5 of row 24.
inline void PaintKeyLine(ExpectedScreen& e, const Look& l, const std::vector<std::pair<std::string, std::string>>& keys) {
  // Each text starts where the last one ended, so the padding in the callers' strings sets the
  // label positions.
  int x = 5;
  for (const auto& [key, rest] : keys) {
    e.Text(x, 24, key, l.A(0x1F));
    x += key.size();
    e.Text(x, 24, rest, l.A(0x1E));
    x += rest.size();
  }
}

// An empty password text selects the "not used" form, which starts one column earlier, at 54.
// Otherwise the text must be three characters, "OFF" or " ON", for the line to end at column 77.
inline void PaintStatusLine(ExpectedScreen& e, const Look& l, const std::string& password) {
  e.Text(5, 25, "       F8", l.A(0x1F));
  e.Text(14, 25, "-TEST ZIPFILE(S)" + std::string(25, ' '), l.A(0x1E));
  if (password.empty()) {
    e.Text(54, 25, "PASSWORD NOT USED       ", l.A(0x1E));
  } else {
    e.Text(55, 25, "F9", l.A(0x1F));
    e.Text(57, 25, "-PASSWORD: " + password + std::string(7, ' '), l.A(0x1E));
  }
  e.Text(5, 23, std::string(73, '_'), 0x03);
}

inline void PaintDefaultPaths(ExpectedScreen& e, const Look& l) {
  static const char* const labels[6] = {
      " PKZIP(c) PROGRAM  PATH: ", " ZIPUP FILE SOURCE PATH: ", " ZIPUP FILE TARGET PATH: ",
      " UNZIP FILE SOURCE PATH: ", " UNZIP FILE TARGET PATH: ", " DOS SHELL  PATH & FILE: ",
  };
  e.Fill(9, 15, 73, 22, l.A(0x13));
  e.Frame(9, 73, 15, 22, l.A(0x1B));
  e.Text(33, 15, " DEFAULT    PATHS ", l.A(0x1F));
  for (int i = 0; i < 6; ++i) {
    e.Text(10, 16 + i, labels[i], l.A(0x1E));
    // Relies on the six path settings following one another in Defaults in the order of the
    // labels.
    e.Text(35, 16 + i, Defaults[ZipProgramDir + i], l.A(0x1B));
  }
}

struct MenuTest : ArchiverTest {
  std::vector<Snapshot> seen;   // the screen just before each scripted step

  // Replaces the step hook, so a test that adds its own must wrap this one afterwards. A click
  // counts as two steps, press and release.
  void Watch() {
    seen.clear();
    fake.input.onStep = [this](const platform::ScriptStep&) {
      Snapshot s;
      std::memcpy(s.video, fake.screen.video, sizeof s.video);
      fake.screen.GetCursorPosition(s.column, s.row);
      seen.push_back(s);
    };
  }
  bool SameAsSeen(size_t i) { return std::memcmp(seen.at(i).video, fake.screen.video, 4000) == 0; }
  // Copies the snapshot over the fake screen, so checks on the live screen have to come before
  // this call.
  std::string Differences(size_t i, const ExpectedScreen& want) {
    std::memcpy(fake.screen.video, seen.at(i).video, 4000);
    return ScreenDifferences(fake.screen, want);
  }
};
