// The framed text and password boxes and the console line input they read with.
#pragma once
#include <string>

std::string ReadConsoleLine(int maxLength);
void EnterText(int idx);     // 1..10: updates Defaults[idx]
void EnterPassword();        // updates ActivePassword and Defaults[Password]
