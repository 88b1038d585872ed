// The terminal's modes and the signals that end or resize Kestral: raw input, the handlers that
// hand the terminal back before a fatal signal ends the program.
#pragma once

namespace platform::tty {

void InstallHandler(int signal, void (*handler)(int));
void InstallResizeHandler();     // before curses starts, so that it keeps its hands off
void InstallSignalHandlers();
void MakeRaw();

}  // namespace platform::tty
