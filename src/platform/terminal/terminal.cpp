#include "platform/terminal/terminal.h"

// Placeholder until the terminal devices arrive.
namespace platform {
bool OpenTerminal() { return false; }
Platform TerminalPlatform() { return {}; }
void CloseTerminal() {}
}  // namespace platform
