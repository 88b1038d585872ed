// The platform on a real terminal: ncursesw for the screen, our own decoder for keys and mouse.
#pragma once
#include "platform/platform.h"

namespace platform {
bool OpenTerminal();          // raw mode, curses and mouse reporting; false without a terminal
const char* TerminalProblem();  // why OpenTerminal failed, as one line for the user
Platform TerminalPlatform();  // the devices; valid after OpenTerminal
void CloseTerminal();         // hands the terminal back as it was found (safe to call twice)
}  // namespace platform
