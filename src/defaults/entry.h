// The framed text and password boxes and the console line input they read with.
#pragma once
#include <string>

// Reads one line of up to maxLength characters with echo at the cursor. With a mask, every
// echoed character is shown as the mask instead (passwords). A line that names files takes a
// pasted path of an existing file or directory in its short form.
std::string ReadConsoleLine(int maxLength, char echoMask = 0, bool namesFiles = false);
void EnterText(int idx);     // 1..10: updates Defaults[idx]
void EnterPassword();        // updates ActivePassword and Defaults[Password]
