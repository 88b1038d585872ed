// The directory scan and the paged, tagging file selection window.
#pragma once
#include <cstdint>
#include <string>

enum SelectionMode : int16_t {
  TagForZip = 0, PickToUnzip = 1, PickToConvert = 2, PickArchive = 3, PickTextFile = 4,
  ListOnly = 5, TagArchives = 6
};

extern std::string TaggedFiles[257];  // 1..256, no trailing blanks, no gaps
extern int16_t TaggedCount;
extern const std::string NoChoiceMark; // the byte 255 alone

void SelectFiles(int16_t mode, uint8_t& continueFlag, std::string directory, std::string& result);

// True when a result stands for no choice (empty or NoChoiceMark).
bool NoChoice(const std::string& result);
