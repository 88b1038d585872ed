// Starting outside programs, the DOS shell, the memory report and the test of archives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

bool RunProgram(const std::string& path, const std::string& tail);  // true when it started
bool EnterDirectory(const std::string& path);
uint8_t ChildExitCode();
void RunDosShell();
void ShowMemoryAvailable();
void TestArchives(const std::string& dir);

// A command tail split at blanks into the child's arguments, as a DOS program parses its own.
std::vector<std::string> SplitTail(const std::string& tail);
