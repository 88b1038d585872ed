// Shared helpers of the archiver stand-ins: DOS-style name resolution and
// patterns, list files, the ZIP central directory, and running Info-ZIP's
// programs by argument vector.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One entry of a ZIP central directory.
struct ZipEntry {
  std::string name;
  uint64_t size = 0;
  uint64_t packed = 0;
  uint32_t crc = 0;
  uint16_t method = 0;
  uint16_t flags = 0;
  uint16_t dosDate = 0;
  uint16_t dosTime = 0;
  uint8_t madeByHost = 0;
  uint32_t externalAttributes = 0;
};

// What ReadZipDirectory learnt about an archive.
struct ZipDirectory {
  std::vector<ZipEntry> entries;
  std::string comment;
  uint64_t endRecordOffset = 0;  // where the end-of-central-directory record starts
  std::string error;             // empty when the directory was read whole
};

// How a child program ended and what it printed.
struct ToolRun {
  bool started = false;
  bool timedOut = false;
  int exitCode = 255;  // 255 when it was ended by a signal
  std::vector<std::string> lines;
};

constexpr int kNoTimeout = 0;

// Names and patterns.
std::string ResolveExisting(const std::string& path);
std::string ResolveForCreate(const std::string& path);
std::string WithDefaultExtension(const std::string& name, const std::string& upperExtension);
std::string BaseName(const std::string& path);
std::string DirName(const std::string& path);
std::string JoinPath(const std::string& dir, const std::string& name);
std::string AbsolutePath(const std::string& path);
bool SameFile(const std::string& a, const std::string& b);
bool IsRegularFile(const std::string& path);
bool IsDirectory(const std::string& path);
bool HasWildcard(const std::string& pattern);
bool DosMatch(const std::string& pattern, const std::string& name);
bool EqualNoCase(const std::string& a, const std::string& b);
std::string UpperCase(const std::string& text);
bool ReadListFile(const std::string& path, std::vector<std::string>& names);

// The archive's directory.
bool ReadZipDirectory(const std::string& path, ZipDirectory& directory);
bool IsDirectoryEntry(const ZipEntry& entry);
bool IsEncrypted(const ZipEntry& entry);
bool ReplaceZipComment(const std::string& path, const std::string& comment, std::string& error);

// Child programs.
ToolRun RunTool(const std::vector<std::string>& argv, const std::string& workDir,
                const std::string* input, int timeoutSeconds,
                const std::function<void(const std::string&)>& onLine);

// Console output, kept within 80 columns.
void PrintLine(const std::string& text);
void PrintHelp(const char* const* lines);
std::string FitName(const std::string& name, size_t width);
bool IsHelpRequest(const std::string& arg);

// The archivers' view of an archive (-v and its letters); false when the
// archive's directory cannot be read, with the reason in `error`.
bool IsViewLetter(char letter);
bool ShowListing(const std::string& archivePath, const std::string& viewLetters, std::string& error);
