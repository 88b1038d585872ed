// The eleven settings, the pick list of favourite directories, and their files.
#pragma once
#include <string>

enum DefaultIndex {
  ZipProgramDir = 1, ZipSourceDir, ZipTargetDir, UnzipSourceDir, UnzipTargetDir, ShellCommand,
  ZipOptions, UnzipOptions, ViewOptions, StampFilespec, Password
};

extern std::string Defaults[12];      // 1..11, each up to 80 characters
extern std::string PickList[12];      // 1..11
extern int PickListCount;             // 0..10
extern const std::string NewEntryPlaceholder;
extern const std::string ConfigFileName;
extern const std::string PickListFileName;
extern const std::string BuiltInPassword;

void LoadDefaults();
bool SaveDefaults();                  // false (after the error box) when it could not be written
void SavePickList();
void RemoveSpaces();

// Text values are cut to their string's length.
std::string Cut(const std::string& text, size_t length);
