// The one text-file channel, with the DOS line rules: CR ends a line, an LF right after it is
// skipped, a lone LF is a character, Ctrl-Z ends the data; written lines end in CR LF.
#pragma once
#include <string>

struct TextFile {
  int handle = -1;
  bool reading = false;
  std::string name;
  std::string buffer;    // read-ahead
  size_t position = 0;
  bool atEnd = false;
};

extern TextFile SharedTextFile;

bool OpenTextFile(const std::string& name, char mode);  // 'L' reads, anything else writes
bool TextFileAtEnd();
std::string ReadTextLine(size_t maxLength);             // a longer line is cut, its rest skipped
bool WriteTextLine(const std::string& line);            // false on a short write
bool CloseTextFile();                                   // false when the data did not reach the disk
