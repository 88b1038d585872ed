// Reads the terminal's input bytes, decodes them into the key buffer and the mouse driver state,
// and waits for input when the program does.
#pragma once

namespace platform::tty {

constexpr int WaitForever = -1;

bool PumpInput();            // reads what is there without waiting; true when events came
bool WaitForInput(int ms);   // presents first; true when input arrived within ms (or ever)
// A poll found nothing: blocks until input arrives when the program is waiting for it, and
// returns at once when it merely looks (a discard, a check between two steps).
void WaitIfWaiting(bool keyPoll);
void NoteDelay();            // a delay ends what counts as one wait
void NoteButtonHeld();       // a button found down is being acted on: the key looks beside it are no wait
bool KeyWaiting();

}  // namespace platform::tty
