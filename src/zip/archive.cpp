// Opening an archive: mapped when it can be, read by offset otherwise.
#include "zip/archive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "zip/records.h"

namespace zip {

namespace {

constexpr uint64_t ReleaseEvery = 512 << 10;

Status FindEnd(Archive& archive) {
  switch (FindArchiveEnd(archive.source, archive.end)) {
    case EndSearch::Found: return Status::Ok;
    case EndSearch::NotFound: return Status::NotAnArchive;
    case EndSearch::MultiDisk: return Status::MultiDisk;
    case EndSearch::ReadError: return Status::ReadError;
  }
  return Status::ReadError;
}

}  // namespace

Status OpenArchiveFd(int fd, Archive& archive) {
  archive = Archive();
  struct stat info;
  if (fstat(fd, &info) != 0) return Status::ReadError;
  archive.fd = fd;
  archive.source.fd = fd;
  archive.source.size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
  if (S_ISREG(info.st_mode) && archive.source.size > 0) {
    void* map = mmap(nullptr, archive.source.size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      // Pages are given back as they are read (NoteBytesRead); in huge pages they would stay.
      madvise(map, archive.source.size, MADV_NOHUGEPAGE);
      archive.map = map;
      archive.mapLength = archive.source.size;
      archive.source.bytes = static_cast<const uint8_t*>(map);
    }
  }
  return FindEnd(archive);
}

Status OpenArchive(const std::string& path, Archive& archive) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    archive = Archive();
    return Status::ReadError;
  }
  Status status = OpenArchiveFd(fd, archive);
  // One that could not even be looked at holds no descriptor to close later.
  if (archive.fd != fd) {
    close(fd);
    return status;
  }
  archive.ownsFd = true;
  return status;
}

Status OpenArchiveBytes(const uint8_t* bytes, size_t size, Archive& archive) {
  archive = Archive();
  archive.source.bytes = bytes;
  archive.source.size = size;
  return FindEnd(archive);
}

void CloseArchive(Archive& archive) {
  if (archive.map) munmap(archive.map, archive.mapLength);
  if (archive.ownsFd && archive.fd >= 0) close(archive.fd);
  archive = Archive();
}

std::string ArchiveComment(const Archive& archive) {
  std::string comment(archive.end.commentLength, '\0');
  if (!ReadSource(archive.source, archive.end.recordAt + EndRecordBytes,
                  reinterpret_cast<uint8_t*>(comment.data()), comment.size()))
    comment.clear();
  return comment;
}

void NoteBytesRead(const Archive& archive, uint64_t length) {
  if (!archive.map) return;
  uint64_t before = std::atomic_ref<uint64_t>(archive.touched).fetch_add(length);
  // The whole mapping at once: pages that another reader still needs are read again from the
  // page cache (the mapping is read-only), and no page mapped around a fault is missed.
  if (before / ReleaseEvery != (before + length) / ReleaseEvery)
    madvise(archive.map, archive.mapLength, MADV_DONTNEED);
}

void ReleaseRange(const Archive& archive, uint64_t offset, uint64_t length) {
  if (!archive.map || length == 0 || !EndsBy(offset, length, archive.mapLength)) return;
  // Outward to whole pages: a page of a read-only file mapping that another reader still needs
  // is read again from the page cache, never lost.
  uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  uint64_t from = offset / page * page, to = (offset + length + page - 1) / page * page;
  madvise(static_cast<uint8_t*>(archive.map) + from, to - from, MADV_DONTNEED);
}

}  // namespace zip
