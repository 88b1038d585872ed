// The child's console: a libvterm emulator, and the encoding of BIOS keys into terminal bytes.
// The emulator starts as a copy of the whole video memory (characters, attributes, cursor), so
// that what the child scrolls or restores is the caller's screen; afterwards only the cells the
// emulator reports as changed are copied back, so the rest stays byte for byte as it was.
#pragma once
#include <cstdint>
#include <string>

#include <vterm.h>

#include "platform/platform.h"

namespace platform {

struct PtyConsole {
  VTerm* vterm = nullptr;
  VTermScreen* vscreen = nullptr;
  ScreenDevice* screen = nullptr;
  uint8_t defaultAttr = 0x07;          // the colours in force at the cursor when the child started
  bool dirty[ScreenRows][ScreenColumns] = {};
  bool anyDirty = false;
  std::string toChild;                 // keys and terminal replies not yet written to the child
  bool cursorVisible = true;           // as the child last set it
  bool cursorChanged = false;
  bool pasteBracketed = false;         // the child asked for bracketed paste (ESC[?2004h)
  bool pasteChanged = false;
};

// Builds the emulator over the screen's current image and cursor; false when libvterm fails.
bool OpenPtyConsole(PtyConsole& console, ScreenDevice& screen);
void ClosePtyConsole(PtyConsole& console);
// Interprets the child's output; ShowPtyOutput then copies the cells it changed and the cursor.
void FeedPtyOutput(PtyConsole& console, const char* bytes, size_t length);
void ShowPtyOutput(PtyConsole& console);
// Queues the terminal bytes of a BIOS key pair (character, or 0 and the scan code).
void QueuePtyKey(PtyConsole& console, uint8_t ch, uint8_t scan);

}  // namespace platform
