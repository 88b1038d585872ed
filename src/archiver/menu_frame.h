// The frame the four operation menus share: their panels, the password toggle and box, the
// screen layout and the draw/read/dispatch loop with the common keys.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "screen/input.h"

enum MenuNumber { CreateZipMenuNumber = 1, UnzipMenuNumber = 2, MakeExeMenuNumber = 3, ZipCommentsMenuNumber = 4 };
enum NamePanelKind { ZipNamePanel = 0, ExtractFromPanel = 1, MakeExeFromPanel = 2, CommentFilePanel = 3 };

void DrawArchiverStatusLine(int menuNumber);
void DrawArchiveNamePanel(int kind);
void DrawSourceSpecPanel(const std::string& sourceSpec);
void DrawDefaultPaths();
void TogglePassword();
// mode 1 asks "(Y/N)" and returns true only for Y or y; mode 0 announces for 2 seconds and returns true.
bool ShowPasswordBox(int mode);

// What a menu's screen shows; DrawMenuScreen draws it in the frame's order and saves it into
// ScreenStore slot ScreenLevel.
struct MenuScreen {
  int menuNumber;
  std::string title;
  int titleColumn;                       // on row 2, over the frame's top line
  std::vector<std::string> entries;      // from row 4 down
  int entryColumn;
  bool choicePrompt;                     // "Please Enter Your Choice : " and the blinking "_"
  // The F-key line: each key name (White) with the description and blanks after it (Yellow).
  std::vector<std::pair<std::string, std::string>> functionKeys;
  int namePanelKind;
  void (*extraPanels)();                 // drawn after the name panel; may be null
};
void DrawMenuScreen(const MenuScreen& screen);

// One operation menu as the loop runs it.
struct ArchiverMenu {
  int menuNumber;
  const HotspotTable* hotspots;
  std::string helpTopic;
  int workDir;                           // index into Defaults: ZipTargetDir or UnzipSourceDir
  void (*drawScreen)();                  // the whole screen, saved into slot ScreenLevel at the end
  bool (*accepts)(KeyCode code);         // the menu's accepted codes (after translation)
  // The menu's own codes. Returns false for a code it leaves to the frame; may set code to 27
  // to leave the menu (its QUIT entry).
  bool (*entry)(KeyCode& code);
  void (*afterChangeDefaults)();         // after F5 has redrawn the default paths; may be null
};

// Raises ScreenLevel, draws, reads and dispatches until Esc or the QUIT entry; lowers ScreenLevel.
void ArchiverMenuLoop(const ArchiverMenu& menu);

// Reads one code as the menus do: flush, wait for the buttons, read, turn Ctrl-A..D and the
// F-keys into their codes.
KeyCode ReadMenuCode(const HotspotTable& hotspots);
// The codes every menu shares and accepts: 6, 27, 200 to 206, 210 to 213.
bool CommonMenuCode(KeyCode code);

// The common actions, for menus that call them from their own handlers.
void FixArchive(int workDir);
void ViewArchive(int workDir);
void BrowseDefaultDir(KeyCode code);     // 210..213
