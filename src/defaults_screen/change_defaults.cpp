#include "defaults_screen/change_defaults.h"

#include "defaults/defaults.h"
#include "defaults/entry.h"
#include "defaults_screen/pick_list.h"
#include "screen/console.h"
#include "screen/highlight_bar.h"
#include "screen/screen.h"
#include "help/help_viewer.h"
#include "run/dos_shell.h"
#include "run/memory_report.h"

std::string DefaultsBefore[12];

const HotspotTable ChangeDefaultsHotspots = {{
    {48, 184, 12, CodeF3},
    {440, 184, 8, CodeF10},
    {536, 184, 7, KeyEsc},
    {416, 40, 0, 'Y'},
    {432, 40, 0, 'N'},
    {24, 184, 0, CodeBarEnd},
    {616, 184, 0, CodeBarEnd},
}};

namespace {
const int ValueWidth = 36;
const int FirstPanelRow = 8;  // row r of the panel stands on screen row r + 8

const char* const PanelLabels[12] = {
    "",
    " PKZIP(c) PROGRAM  PATH: ",
    " ZIPUP FILE SOURCE PATH: ",
    " ZIPUP FILE TARGET PATH: ",
    " UNZIP FILE SOURCE PATH: ",
    " UNZIP FILE TARGET PATH: ",
    " DOS SHELL  PATH & FILE: ",
    " ZIPUP  FILE  PARAMETER: ",
    " UNZIP  FILE  PARAMETER: ",
    " VIEW   FILE  PARAMETER: ",
    " COMMENT STAMP FILESPEC: ",
    " ZIP/UNZIP  -  PASSWORD: ",
};

struct ScreenState {
  int row = 1;
  MotionSums motion;
};

void FullScreen() { Window(1, 1, 80, 25); }

void WriteAt(int x, int y, const std::string& text) {
  GotoXY(x, y);
  Write(text);
}

void DrawRowPlain(int row) {
  TextBackground(Monochrome() ? Black : Blue);
  TextColor(LightCyan);
  WriteAt(35, row + FirstPanelRow, PanelValue(row));
}

void HighlightRow(int row) {
  // Black on LightGray in both modes: the monochrome adapter shows it as reverse video, where
  // black on black would hide the value about to be edited.
  TextBackground(LightGray);
  TextColor(Black);
  WriteAt(35, row + FirstPanelRow, PanelValue(row));
}

void DrawKeyLine() {
  TextBackground(Monochrome() ? Black : Blue);
  GotoXY(5, 24);
  TextColor(White);
  Write("  F3");
  TextColor(Yellow);
  Write("-DOS SHELL");
  Write("   ");
  TextColor(LightCyan);
  Write(" CRSR U/D");
  Write("-SELECT");
  Write("    ");
  Write("ENTER");
  Write("-EDIT");
  Write("    ");
  TextColor(White);
  Write("F10");
  TextColor(Yellow);
  Write("-HELP    ");
  TextColor(White);
  Write("ESC");
  TextColor(Yellow);
  Write("-QUIT  ");
  TextBackground(Black);
  TextColor(Cyan);
  WriteAt(5, 23, std::string(73, '_'));
}

void OpenScreen(ScreenState& state) {
  ++ScreenLevel;
  RemoveSpaces();
  for (int i = ZipProgramDir; i <= Password; ++i) DefaultsBefore[i] = Defaults[i];
  state = ScreenState{};
  FillDefaults();
  SetCursorVisible(false);
  FullScreen();
  TextBackground(Black);
  ClrScr();
  DrawDefaultsPanel();
  DrawKeyLine();
  SaveScreen(ScreenLevel);
  HighlightRow(state.row);
  WaitMouseRelease();
}

bool EndsHotspotMode(KeyCode code) {
  return code == KeyCtrlF || code == KeyEnter || code == KeyEsc || code == CodeF3 || code == CodeF10;
}

KeyCode ReadMouseCode(ScreenState& state) {
  KeyCode code = 255;
  if (MouseButtonDown(0)) {
    WaitMouseRelease();
    code = KeyEnter;
  } else if (MouseButtonDown(1)) {
    WaitMouseRelease();
    DrawRowPlain(state.row);
    MouseMarkers(true);
    MouseSetPosition(320, 168);
    code = ReadInput(ChangeDefaultsHotspots);
  }
  if (EndsHotspotMode(code)) return code;
  HighlightRow(state.row);
  MouseMarkers(false);
  return SlowMotionCode(state.motion, code);
}

KeyCode ReadScreenCode(ScreenState& state) {
  if (MouseEnabled && !KeyPressed()) return ReadMouseCode(state);
  KeyCode code = ReadKey();
  if (code == KeyExtended) code = ReadKey();
  return code;
}

void MoveBar(ScreenState& state, int step) {
  MoveHighlightBar(state.row, Password, step, DrawRowPlain, HighlightRow);
}

void EditRow(const ScreenState& state) {
  if (state.row == Password) EnterPassword();
  else if (state.row >= ZipSourceDir && state.row <= UnzipTargetDir) PickDirectory(state.row);
  else EnterText(state.row);
  FillDefaults();
  HighlightRow(state.row);
}

void ShowHelpOverScreen() {
  RemoveSpaces();
  MouseMarkers(false);
  SaveScreen(ScreenLevel);
  ShowHelp("**chg defs**");
  SetCursorVisible(false);
  RestoreScreen(ScreenLevel);
  MouseSetPosition(312, 180);
  WaitMouseRelease();
  FillDefaults();
}

void ShellOverScreen() {
  RemoveSpaces();
  MouseMarkers(false);
  SaveScreen(ScreenLevel);
  RunDosShell();
  RestoreScreen(ScreenLevel);
  FillDefaults();
}

// Returns false when the screen closes.
bool ActOnCode(ScreenState& state, KeyCode code) {
  switch (code) {
    case KeyCtrlF:
      SaveScreen(ScreenLevel);
      ShowMemoryAvailable();
      RestoreScreen(ScreenLevel);
      break;
    case CodeBarEnd:
      WaitMouseRelease();
      MouseMarkers(false);
      Delay(50);
      break;
    case ScanF10:
    case CodeF10:
      ShowHelpOverScreen();
      break;
    case ScanF3:
    case CodeF3:
      ShellOverScreen();
      break;
    case ScanUp:
    case CodeMouseUp:
      MoveBar(state, -1);
      break;
    case ScanDown:
    case CodeMouseDown:
      MoveBar(state, +1);
      break;
    case KeyEnter:
      EditRow(state);
      break;
    case KeyEsc:
      return false;
    default:
      break;
  }
  return true;
}

KeyCode ReadPromptAnswer() {
  for (;;) {
    WaitMouseRelease();
    KeyCode code = ReadCode(ChangeDefaultsHotspots);
    switch (code) {
      case KeyEnter: case KeyEsc: case KeySpace: case 'N': case 'Y': case 'n': case 'y':
        return code;
      default:
        break;
    }
  }
}

void AskToSave() {
  FullScreen();
  MouseMarkers(false);
  TextColor(LightRed);
  TextBackground(Black);
  WriteAt(20, 6, "SAVE DEFAULTS TO ZIP PRGM. DIR  (Y/N) : ");
  WriteBlinking(LightRed, "?");
  if (MouseEnabled) MouseSetPosition(496, 40);
  KeyCode answer = ReadPromptAnswer();
  if (answer == 'Y' || answer == 'y') SaveDefaults();
}

void CloseScreen(const ScreenState& state) {
  DrawRowPlain(state.row);
  RemoveSpaces();
  if (DefaultsChanged()) AskToSave();
  if (MouseEnabled) MouseSetPosition(312, 80);
  --ScreenLevel;
}
}  // namespace

std::string PanelValue(int row) {
  std::string value = Cut(Defaults[row], ValueWidth);
  if (row == Password)
    for (char& c : value)
      if (c != ' ') c = '*';
  return value;
}

void FillDefaults() {
  for (int i = ZipProgramDir; i <= Password; ++i)
    if (Defaults[i].size() < ValueWidth) Defaults[i].append(ValueWidth - Defaults[i].size(), ' ');
}

bool DefaultsChanged() {
  for (int i = ZipProgramDir; i <= Password; ++i)
    if (Defaults[i] != DefaultsBefore[i]) return true;
  return false;
}

void MouseMarkers(bool on) {
  if (on) {
    TextBackground(Monochrome() ? Black : Red);
    TextColor(White + Blink);
    WriteAt(4, 24, "\x18");
    WriteAt(78, 24, "\x18");
  } else {
    FullScreen();
    TextBackground(Black);
    WriteAt(4, 24, " ");
    WriteAt(78, 24, " ");
  }
}

void DrawDefaultsPanel() {
  Window(9, 8, 73, 20);
  TextBackground(Monochrome() ? Black : Blue);
  ClrScr();
  TextColor(LightCyan);
  FullScreen();
  DrawFrame(9, 73, 8, 20);
  TextColor(White);
  WriteAt(30, 8, " DEFAULT    PARAMETERS ");
  for (int row = ZipProgramDir; row <= Password; ++row) {
    TextColor(Yellow);
    WriteAt(10, row + FirstPanelRow, PanelLabels[row]);
  }
  TextColor(LightCyan);
  for (int row = ZipProgramDir; row <= Password; ++row) WriteAt(35, row + FirstPanelRow, PanelValue(row));
}

void ChangeDefaults() {
  ScreenState state;
  OpenScreen(state);
  while (ActOnCode(state, ReadScreenCode(state))) {
  }
  CloseScreen(state);
}
