// The ZIP central directory as the stand-ins read it.
#pragma once

#include <cstdint>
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

bool ReadZipDirectory(const std::string& path, ZipDirectory& directory);
bool IsDirectoryEntry(const ZipEntry& entry);
bool IsEncrypted(const ZipEntry& entry);
bool ReplaceZipComment(const std::string& path, const std::string& comment, std::string& error);
