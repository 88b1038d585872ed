// The one text-file channel, with the DOS line rules: CR ends a line, an LF right after it is
// skipped, a lone LF is a character, Ctrl-Z ends the data; written lines end in CR LF.
#pragma once
#include <cstddef>
#include <string>

struct TextFile {
  int handle = -1;
  bool reading = false;
  bool failed = false;   // a read, write, flush or close did not complete
  bool missing = false;  // 'L' found no plain file of that name (as opposed to one it could not read)
  std::string name;
  std::string buffer;    // read-ahead
  size_t position = 0;
  bool atEnd = false;    // no more bytes to read (Ctrl-Z is seen by peeking)
};

extern TextFile SharedTextFile;

constexpr size_t TextFileNameLength = 80;
constexpr unsigned PrivateFileMode = 0600;
constexpr unsigned PlainFileMode = 0644;

// 'L' reads a plain file only; 'N' creates a new file, failing where the name is taken; anything
// else creates or empties the file for writing (never through a link). A file left open on the
// channel is closed first. The name is cut to 80 characters.
bool OpenTextFile(const std::string& name, char mode, unsigned permissions = PlainFileMode);
bool TextFileAtEnd();                                   // no data left, or Ctrl-Z next
std::string ReadTextLine(size_t maxLength);             // a longer line is cut, its rest skipped
bool WriteTextLine(const std::string& line);            // false on a short write
bool SyncTextFile();                                    // forces the written data to the disk
bool CloseTextFile();                                   // false when any read, write or the close failed
