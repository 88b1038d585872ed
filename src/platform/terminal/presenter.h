// Shows the video memory image on the terminal through ncursesw: only what changed, at most
// about 60 frames a second, the "needs 80 x 25" notice on a small terminal.
#pragma once

namespace platform::tty {

void PresentNow();
void PresentIfDue();          // now, or as soon as the frame allows; nothing when nothing changed
int MsUntilPresentAllowed();  // 0 when a present may go out now
void ApplyResize();
bool TerminalTooSmall();      // the notice is (or is about to be) shown instead of the image
// A larger terminal shows the screen in its middle: the terminal's 1-based cell becomes the
// screen's (beyond the screen's edge when it lies outside).
void ToScreenCell(int& column, int& row);
void ClearVideo();
void ChooseColours();

}  // namespace platform::tty
