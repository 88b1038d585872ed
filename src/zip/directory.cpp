// The central directory, one entry at a time, and where each entry's data lies.
#include "zip/directory.h"

#include <algorithm>

#include "zip/names.h"

namespace zip {

namespace {

// The bytes of [at, at + count) of the archive: in the mapping, or read into scratch.
const uint8_t* Bytes(const Archive& archive, uint64_t at, size_t count, std::vector<uint8_t>& scratch,
                     Status& status) {
  if (!EndsBy(at, count, archive.source.size)) {
    status = Status::EntryOutside;
    return nullptr;
  }
  if (archive.source.bytes) return archive.source.bytes + at;
  if (scratch.size() < count) scratch.resize(count);
  if (!ReadSource(archive.source, at, scratch.data(), count)) {
    status = Status::ReadError;
    return nullptr;
  }
  return scratch.data();
}

// The directory's count was written in 16 bits by some writers of large archives.
bool CountAgrees(const Archive& archive, uint64_t read) {
  if (read == archive.end.entries) return true;
  return !archive.end.zip64 && archive.end.entries == (read & 0xFFFF);
}

}  // namespace

const uint8_t* WindowBytes(const Archive& archive, ReadWindow& window, uint64_t at, size_t count, uint64_t limit,
                           Status& status) {
  if (archive.source.bytes || !EndsBy(at, count, archive.source.size))
    return Bytes(archive, at, count, window.bytes, status);
  if (at >= window.at && at + count <= window.at + window.bytes.size()) return window.bytes.data() + (at - window.at);
  uint64_t span = std::max<uint64_t>(count, std::min(window.ahead, limit > at ? limit - at : 0));
  span = std::min(span, archive.source.size - at);
  window.bytes.resize(size_t(span));
  window.at = at;
  if (!ReadSource(archive.source, at, window.bytes.data(), size_t(span))) {
    window.bytes.clear();
    status = Status::ReadError;
    return nullptr;
  }
  return window.bytes.data();
}

void FillEntry(const CentralHeader& header, const Archive& archive, Entry& entry) {
  entry.versionMadeBy = header.versionMadeBy;
  entry.versionNeeded = header.versionNeeded;
  entry.flags = header.flags;
  entry.method = header.method;
  entry.dosTime = header.dosTime;
  entry.dosDate = header.dosDate;
  entry.internalAttributes = header.internalAttributes;
  entry.crc = header.crc;
  entry.externalAttributes = header.externalAttributes;
  entry.compressedSize = header.compressedSize;
  entry.uncompressedSize = header.uncompressedSize;
  entry.localAt = header.localOffset + archive.end.base;
  entry.rawName.assign(header.name);
  entry.extra.assign(header.extra);
  entry.rawComment.assign(header.comment);
  entry.aesField = AesField();
  entry.aes = header.method == MethodAes && ParseAesField(header.extra, entry.aesField);
}

bool EntryIsDirectory(const Entry& entry) {
  if (entry.rawName.empty()) return false;
  char last = entry.rawName.back();
  if (last == '/') return true;
  bool dosHost = HostUsesCodePage(EntryHost(entry));
  return dosHost && (last == '\\' || ((entry.externalAttributes & 0x10) && entry.uncompressedSize == 0));
}

void StartDirectory(const Archive& archive, DirectoryCursor& cursor) {
  cursor.archive = &archive;
  cursor.at = archive.end.directoryAt;
  cursor.end = archive.end.directoryAt + archive.end.directorySize;
  cursor.read = 0;
  cursor.window.bytes.clear();
  cursor.window.at = 0;
}

namespace {

// The central header at `at`, up to `end`: its length, or 0 with `status` saying why not.
size_t ReadCentral(const Archive& archive, ReadWindow& window, uint64_t at, uint64_t end, Entry& entry,
                   Status& status) {
  uint64_t room = end > at ? end - at : 0;
  status = Status::DirectoryDamaged;
  if (room < CentralHeaderBytes) return 0;
  Status read = Status::Ok;
  const uint8_t* p = WindowBytes(archive, window, at, CentralHeaderBytes, end, read);
  if (!p) {
    if (read == Status::ReadError) status = read;
    return 0;
  }
  size_t length = CentralHeaderLength(p);
  if (Get32(p) != CentralHeaderSignature || length > room) return 0;
  p = WindowBytes(archive, window, at, length, end, read);
  if (!p) {
    if (read == Status::ReadError) status = read;
    return 0;
  }
  CentralHeader header;
  if (!ParseCentralHeader(p, length, header)) return 0;
  if (header.diskStart != 0) {
    status = Status::MultiDisk;
    return 0;
  }
  FillEntry(header, archive, entry);
  entry.centralAt = at;
  status = Status::Ok;
  return length;
}

}  // namespace

Status NextEntry(DirectoryCursor& cursor, Entry& entry) {
  const Archive& archive = *cursor.archive;
  if (cursor.at >= cursor.end) return CountAgrees(archive, cursor.read) ? Status::End : Status::DirectoryDamaged;
  Status status = Status::Ok;
  size_t length = ReadCentral(archive, cursor.window, cursor.at, cursor.end, entry, status);
  if (length == 0) return status;
  entry.index = cursor.read++;
  cursor.at += length;
  NoteBytesRead(archive, length);
  return Status::Ok;
}

Status EntryAt(const Archive& archive, uint64_t centralAt, ReadWindow& window, Entry& entry) {
  Status status = Status::Ok;
  ReadCentral(archive, window, centralAt, archive.end.directoryAt + archive.end.directorySize, entry, status);
  return status;
}

Status CheckDirectory(const Archive& archive) {
  DirectoryCursor cursor;
  StartDirectory(archive, cursor);
  Entry entry;
  for (;;) {
    Status status = NextEntry(cursor, entry);
    if (status == Status::End) return Status::Ok;
    if (status != Status::Ok) return status;
    if (!EndsBy(entry.localAt, LocalHeaderBytes + entry.compressedSize, archive.end.directoryAt))
      return Status::EntryOutside;
  }
}

Status LocateEntry(const Archive& archive, const Entry& entry, EntryPlace& place) {
  // Just the header: no window ahead of it.
  ReadWindow window{{}, 0, 0};
  return LocateEntry(archive, entry, place, window);
}

Status LocateEntry(const Archive& archive, const Entry& entry, EntryPlace& place, ReadWindow& window) {
  Status status = Status::Ok;
  uint64_t ahead = archive.source.size;
  const uint8_t* p = WindowBytes(archive, window, entry.localAt, LocalHeaderBytes, ahead, status);
  if (!p) return status;
  size_t length = LocalHeaderLength(p);
  p = WindowBytes(archive, window, entry.localAt, length, ahead, status);
  if (!p) return status;
  LocalHeader local;
  if (!ParseLocalHeader(p, length, local)) return Status::LocalMismatch;
  if (local.name != entry.rawName || local.method != entry.method) return Status::LocalMismatch;
  place.hasDescriptor = local.flags & FlagDescriptor;
  if (!place.hasDescriptor &&
      (local.compressedSize != entry.compressedSize || local.uncompressedSize != entry.uncompressedSize))
    return Status::LocalMismatch;
  place.headerAt = entry.localAt;
  place.dataAt = entry.localAt + length;
  uint64_t limit = archive.end.directoryAt >= place.dataAt ? archive.end.directoryAt : archive.source.size;
  if (!EndsBy(place.dataAt, entry.compressedSize, limit)) {
    return EndsBy(place.dataAt, entry.compressedSize, archive.source.size) ? Status::EntryOutside
                                                                            : Status::Truncated;
  }
  place.dataEnd = place.spanEnd = place.dataAt + entry.compressedSize;
  if (place.hasDescriptor) {
    size_t have = std::min<uint64_t>(24, limit - place.dataEnd);
    const uint8_t* bytes = have > 0 ? WindowBytes(archive, window, place.dataEnd, have, ahead, status) : nullptr;
    if (bytes) {
      bool wide = entry.compressedSize >= Masked32 || entry.uncompressedSize >= Masked32 || local.zip64;
      DataDescriptor& d = place.descriptor;
      if (ParseDataDescriptor(bytes, have, wide, entry.crc, d) ||
          ParseDataDescriptor(bytes, have, !wide, entry.crc, d))
        place.spanEnd = place.dataEnd + d.bytes;
    }
  }
  return Status::Ok;
}

void StartGuard(const Archive& archive, OverlapGuard& guard) {
  std::lock_guard<std::mutex> hold(guard.lock);
  guard.spans.clear();
  if (archive.end.directoryAt < archive.source.size)
    guard.spans.emplace_back(archive.end.directoryAt, archive.source.size);
}

Status ClaimSpan(OverlapGuard& guard, uint64_t start, uint64_t end) {
  if (end <= start) return Status::Ok;
  std::lock_guard<std::mutex> hold(guard.lock);
  auto& spans = guard.spans;
  auto next = std::lower_bound(spans.begin(), spans.end(), std::make_pair(start, uint64_t{0}));
  if (next != spans.end() && next->first < end) return Status::Overlap;
  if (next != spans.begin() && std::prev(next)->second > start) return Status::Overlap;
  bool joinsPrevious = next != spans.begin() && std::prev(next)->second == start;
  bool joinsNext = next != spans.end() && next->first == end;
  if (joinsPrevious && joinsNext) {
    std::prev(next)->second = next->second;
    spans.erase(next);
  } else if (joinsPrevious) {
    std::prev(next)->second = end;
  } else if (joinsNext) {
    next->first = start;
  } else {
    spans.insert(next, std::make_pair(start, end));
  }
  return Status::Ok;
}

}  // namespace zip
