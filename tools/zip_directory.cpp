#include "zip_directory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "toolkit.h"

namespace {

// Whether `length` bytes from `at` lie inside `data`; offsets read from an
// archive may be anything, so no sum of them is formed.
bool Fits(const std::string& data, uint64_t at, uint64_t length) {
  return at <= data.size() && length <= data.size() - at;
}

uint16_t Get16(const std::string& data, size_t at) {
  return uint16_t(uint8_t(data[at]) | (uint8_t(data[at + 1]) << 8));
}

uint32_t Get32(const std::string& data, size_t at) {
  return uint32_t(Get16(data, at)) | (uint32_t(Get16(data, at + 2)) << 16);
}

uint64_t Get64(const std::string& data, size_t at) {
  return uint64_t(Get32(data, at)) | (uint64_t(Get32(data, at + 4)) << 32);
}

// Only plain files are read: opening a pipe would wait for a writer.
bool ReadWholeFile(const std::string& path, std::string& data) {
  if (!IsRegularFile(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The end-of-central-directory record lies in the last 64 KiB + 22 bytes.
bool FindEndRecord(const std::string& data, size_t& at) {
  if (data.size() < 22) return false;
  size_t lowest = data.size() > 65557 ? data.size() - 65557 : 0;
  for (size_t i = data.size() - 22 + 1; i-- > lowest;) {
    if (Get32(data, i) == 0x06054b50 && i + 22 + Get16(data, i + 20) <= data.size()) {
      at = i;
      return true;
    }
  }
  return false;
}

// Zip64 archives keep the real directory position in a record before the end record.
void ApplyZip64End(const std::string& data, size_t endAt, uint64_t& count, uint64_t& start) {
  if (endAt < 20 || Get32(data, endAt - 20) != 0x07064b50) return;
  uint64_t recordAt = Get64(data, endAt - 12);
  if (!Fits(data, recordAt, 56) || Get32(data, recordAt) != 0x06064b50) return;
  count = Get64(data, recordAt + 32);
  start = Get64(data, recordAt + 48);
}

void ApplyZip64Sizes(const std::string& extra, ZipEntry& entry) {
  size_t at = 0;
  while (at + 4 <= extra.size()) {
    uint16_t id = Get16(extra, at);
    uint16_t length = Get16(extra, at + 2);
    size_t field = at + 4;
    if (id == 0x0001 && field + length <= extra.size()) {
      if (entry.size == 0xFFFFFFFF && field + 8 <= at + 4 + length) {
        entry.size = Get64(extra, field);
        field += 8;
      }
      if (entry.packed == 0xFFFFFFFF && field + 8 <= at + 4 + length) entry.packed = Get64(extra, field);
      return;
    }
    at = field + length;
  }
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t done = write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= size_t(done);
  }
  return true;
}

}  // namespace

bool ReadZipDirectory(const std::string& path, ZipDirectory& directory) {
  directory = ZipDirectory{};
  std::string data;
  if (!ReadWholeFile(path, data)) {
    directory.error = "cannot be read";
    return false;
  }
  size_t endAt = 0;
  if (!FindEndRecord(data, endAt)) {
    directory.error = "has no end of central directory record";
    return false;
  }
  directory.endRecordOffset = endAt;
  directory.comment = data.substr(endAt + 22, Get16(data, endAt + 20));
  uint64_t count = Get16(data, endAt + 10);
  uint64_t start = Get32(data, endAt + 16);
  ApplyZip64End(data, endAt, count, start);
  uint64_t at = start;
  for (uint64_t i = 0; i < count; ++i) {
    if (!Fits(data, at, 46) || Get32(data, at) != 0x02014b50) {
      directory.error = "has a damaged central directory";
      return false;
    }
    ZipEntry entry;
    entry.madeByHost = uint8_t(data[at + 5]);
    entry.flags = Get16(data, at + 8);
    entry.method = Get16(data, at + 10);
    entry.dosTime = Get16(data, at + 12);
    entry.dosDate = Get16(data, at + 14);
    entry.crc = Get32(data, at + 16);
    entry.packed = Get32(data, at + 20);
    entry.size = Get32(data, at + 24);
    size_t nameLength = Get16(data, at + 28);
    size_t extraLength = Get16(data, at + 30);
    size_t commentLength = Get16(data, at + 32);
    entry.externalAttributes = Get32(data, at + 38);
    if (!Fits(data, at, 46 + nameLength + extraLength + commentLength)) {
      directory.error = "has a damaged central directory";
      return false;
    }
    entry.name = data.substr(at + 46, nameLength);
    ApplyZip64Sizes(data.substr(at + 46 + nameLength, extraLength), entry);
    directory.entries.push_back(entry);
    at += 46 + nameLength + extraLength + commentLength;
  }
  return true;
}

bool IsDirectoryEntry(const ZipEntry& entry) {
  return !entry.name.empty() && entry.name.back() == '/';
}

bool IsEncrypted(const ZipEntry& entry) { return (entry.flags & 1) != 0; }

// The comment is written here, not by zip -z, which breaks long lines: the
// archive is copied up to its comment, and the copy replaces it only when whole.
bool ReplaceZipComment(const std::string& path, const std::string& comment, std::string& error) {
  ZipDirectory directory;
  if (!ReadZipDirectory(path, directory)) {
    error = "the archive " + directory.error;
    return false;
  }
  std::string data;
  if (!ReadWholeFile(path, data)) {
    error = "the archive cannot be read";
    return false;
  }
  size_t length = comment.size() > 0xFFFF ? 0xFFFF : comment.size();
  data.resize(directory.endRecordOffset + 20);
  data += char(length & 0xFF);
  data += char(length >> 8);
  data.append(comment, 0, length);

  std::string temp = JoinPath(DirName(path), ".kcomment-XXXXXX");
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = "no work file can be created beside the archive";
    return false;
  }
  struct stat info;
  if (stat(path.c_str(), &info) == 0) fchmod(fd, info.st_mode & 07777);
  bool written = WriteAll(fd, data.data(), data.size()) && fsync(fd) == 0;
  written = close(fd) == 0 && written;
  if (!written || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    error = "the archive cannot be rewritten (disk full?)";
    return false;
  }
  return true;
}
