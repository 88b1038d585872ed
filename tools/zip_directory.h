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

// Reads the end record, the Zip64 records and the central directory, and
// nothing else of the archive; false with the reason in `error` when the
// directory is not whole and consistent.
bool ReadZipDirectory(const std::string& path, ZipDirectory& directory);
bool ReadZipDirectoryFromFd(int fd, uint64_t size, ZipDirectory& directory);
bool IsDirectoryEntry(const ZipEntry& entry);
bool IsEncrypted(const ZipEntry& entry);
// False, the archive untouched, when its directory is damaged or the comment
// holds the end record's signature.
enum class CommentResult { kStored, kDamagedArchive, kHoldsSignature, kNotWritten };
CommentResult ReplaceZipComment(const std::string& path, const std::string& comment, std::string& error);
