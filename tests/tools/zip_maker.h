// Archives made by the tests themselves, byte by byte, so that any field can
// be set to what a damaged or unusual archive holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tools_test {

inline std::string LittleEndian(uint64_t value, int bytes) {
  std::string text;
  for (int i = 0; i < bytes; ++i) text += char((value >> (8 * i)) & 0xFF);
  return text;
}

inline uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char c : data) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

// One stored entry; the Zip64 sizes, when set, are what the directory claims.
struct MadeEntry {
  std::string name;
  std::string data;
  uint16_t disk = 0;
  uint64_t zip64Size = 0;
  uint64_t zip64Packed = 0;
  uint16_t flags = 0;
  uint16_t madeBy = 0x031E;  // Unix, 3.0; 0x0014 is a DOS writer's
  std::string extra = "";    // further fields of the directory record
};

inline std::string LocalHeader(const std::string& name, uint64_t size, uint32_t crc, uint16_t flags = 0,
                               const std::string& extra = "") {
  return LittleEndian(0x04034b50, 4) + LittleEndian(10, 2) + LittleEndian(flags, 2) + LittleEndian(0, 2) +
         LittleEndian(0x6000, 2) + LittleEndian(0x5A21, 2) + LittleEndian(crc, 4) + LittleEndian(size, 4) +
         LittleEndian(size, 4) + LittleEndian(name.size(), 2) + LittleEndian(extra.size(), 2) + name + extra;
}

inline std::string CentralEntry(const MadeEntry& entry, uint64_t size, uint32_t crc, uint64_t offset) {
  std::string extra = entry.extra;
  uint64_t shownSize = size, shownPacked = size;
  if (entry.zip64Size) {
    extra += LittleEndian(1, 2) + LittleEndian(16, 2) + LittleEndian(entry.zip64Size, 8) +
            LittleEndian(entry.zip64Packed, 8);
    shownSize = shownPacked = 0xFFFFFFFF;
  }
  return LittleEndian(0x02014b50, 4) + LittleEndian(entry.madeBy, 2) + LittleEndian(10, 2) + LittleEndian(entry.flags, 2) +
         LittleEndian(0, 2) + LittleEndian(0x6000, 2) + LittleEndian(0x5A21, 2) + LittleEndian(crc, 4) +
         LittleEndian(shownPacked, 4) + LittleEndian(shownSize, 4) + LittleEndian(entry.name.size(), 2) +
         LittleEndian(extra.size(), 2) + LittleEndian(0, 2) + LittleEndian(entry.disk, 2) +
         LittleEndian(0, 2) + LittleEndian(0100644u << 16, 4) + LittleEndian(offset, 4) + entry.name + extra;
}

inline std::string EndRecord(uint64_t count, uint64_t size, uint64_t start, const std::string& comment,
                             uint16_t disk = 0) {
  return LittleEndian(0x06054b50, 4) + LittleEndian(disk, 2) + LittleEndian(disk, 2) + LittleEndian(count, 2) +
         LittleEndian(count, 2) + LittleEndian(size, 4) + LittleEndian(start, 4) +
         LittleEndian(comment.size(), 2) + comment;
}

// A Unicode path field naming `utf8`, written beside the name `forName`.
inline std::string UnicodePathField(const std::string& forName, const std::string& utf8) {
  return LittleEndian(0x7075, 2) + LittleEndian(5 + utf8.size(), 2) + char(1) + LittleEndian(Crc32(forName), 4) + utf8;
}

struct MadeZip {
  std::string bytes;
  size_t directoryAt = 0;
  size_t endAt = 0;
};

// Stored entries, their directory and the end record, as a writer makes them.
inline MadeZip MakeZip(const std::vector<MadeEntry>& entries, const std::string& comment = "") {
  MadeZip zip;
  std::string directory;
  for (const MadeEntry& entry : entries) {
    uint32_t crc = Crc32(entry.data);
    directory += CentralEntry(entry, entry.data.size(), crc, zip.bytes.size());
    zip.bytes += LocalHeader(entry.name, entry.data.size(), crc, entry.flags, entry.extra) + entry.data;
  }
  zip.directoryAt = zip.bytes.size();
  zip.bytes += directory;
  zip.endAt = zip.bytes.size();
  zip.bytes += EndRecord(entries.size(), directory.size(), zip.directoryAt, comment);
  return zip;
}

// The same with a Zip64 end record and locator, the plain record's fields
// all ones, as writers do past 65535 entries or 4 GiB.
inline MadeZip MakeZip64(const std::vector<MadeEntry>& entries) {
  MadeZip zip = MakeZip(entries);
  zip.bytes.resize(zip.endAt);
  uint64_t count = entries.size(), size = zip.endAt - zip.directoryAt;
  zip.bytes += LittleEndian(0x06064b50, 4) + LittleEndian(44, 8) + LittleEndian(45, 2) + LittleEndian(45, 2) +
               LittleEndian(0, 4) + LittleEndian(0, 4) + LittleEndian(count, 8) + LittleEndian(count, 8) +
               LittleEndian(size, 8) + LittleEndian(zip.directoryAt, 8);
  zip.bytes += LittleEndian(0x07064b50, 4) + LittleEndian(0, 4) + LittleEndian(zip.endAt, 8) + LittleEndian(1, 4);
  zip.endAt = zip.bytes.size();
  zip.bytes += EndRecord(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, "");
  return zip;
}

// One stored entry of `size` zero bytes that take no room on disk; its
// CRC is left 0, which only a test of the data would see.
inline void WriteSparseZip(const std::filesystem::path& path, const std::string& name, uint64_t size) {
  MadeEntry entry{name, ""};
  std::string header = LocalHeader(name, size, 0);
  std::ofstream(path, std::ios::binary) << header;
  uint64_t directoryAt = header.size() + size;
  std::filesystem::resize_file(path, directoryAt);
  std::string directory = CentralEntry(entry, size, 0, 0);
  std::ofstream(path, std::ios::binary | std::ios::app) << directory << EndRecord(1, directory.size(), directoryAt, "");
}

}  // namespace tools_test
