// The program's spine: start-up, start screen, main menu, quit box and shut-down.
#pragma once
#include <string>

#include "screen/input.h"

extern const HotspotTable MainMenuHotspots;
extern const std::string ExitNotice;

int RunKestral();          // the whole run; returns the exit code
void StartScreen();
void DrawMainMenu();
void MainMenu();
KeyCode ConfirmQuit();
void ShutDown();
