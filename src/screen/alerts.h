// The shared alerts: the falling beep, the press-any-key prompt, the file/disk error box and the
// error line after a failed run.
#pragma once

void ErrorBeep();
void PressAnyKey(int mode);
void FileDiskErrorBox();
void ErrorPathLine();
