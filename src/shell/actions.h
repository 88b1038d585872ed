// The screens the main menu opens; each lives with the subsystem that owns it.
#pragma once
#include <string>

void CreateZipMenu();
void UnzipMenu();
void MakeExeMenu();
void ZipCommentsMenu();
void ChangeDefaults();
void ShowHelp(const std::string& topic);
void ShowMemoryAvailable();
void RunDosShell();
