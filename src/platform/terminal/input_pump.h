// Reads the terminal's input bytes, decodes them into the key buffer and the mouse driver state,
// and waits for input when a poll finds nothing.
#pragma once
#include <cstdint>

namespace platform::tty {

bool PumpInput();               // reads what is there without waiting; true when events came
bool WaitForInput(int ms);      // presents first; true when input arrived within ms
void WaitUnlessArrived(uint64_t& seen);  // a poll's wait when nothing arrived since it last looked
bool KeyWaiting();

}  // namespace platform::tty
