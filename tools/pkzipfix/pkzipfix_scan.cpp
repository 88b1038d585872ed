#include "pkzipfix_scan.h"

#include <sys/stat.h>

#include <cstring>
#include <unordered_map>

#include "dos/cp437.h"
#include "zip/archive.h"
#include "zip/reader.h"
#include "zip/records.h"

namespace pkzipfix {

namespace {

const char kLocalSignature[] = "PK\x03\x04";
const char kCentralSignature[] = "PK\x01\x02";
const char kDescriptorSignature[] = "PK\x07\x08";

// The bytes of failed checks a run may read at most, past which a header
// is taken as lost unread: false headers inside damaged data cannot make
// the scan go on for ever.
uint64_t CheckBudget(uint64_t size) { return 4 * size + (64u << 20); }

const uint8_t* Find(const zip::Archive& archive, uint64_t from, const char* signature) {
  const uint8_t* bytes = archive.source.bytes;
  if (from >= archive.source.size) return nullptr;
  return static_cast<const uint8_t*>(memmem(bytes + from, archive.source.size - from, signature, 4));
}

// The directory records that survive, by the offset of their local header.
using Records = std::unordered_map<uint64_t, zip::Entry>;

void ReadRecords(const zip::Archive& archive, Records& records) {
  const uint8_t* bytes = archive.source.bytes;
  uint64_t size = archive.source.size;
  for (const uint8_t* p = Find(archive, 0, kCentralSignature); p; p = Find(archive, uint64_t(p - bytes) + 4, kCentralSignature)) {
    zip::CentralHeader header;
    if (!zip::ParseCentralHeader(p, size - uint64_t(p - bytes), header)) continue;
    zip::Entry entry;
    zip::FillEntry(header, archive, entry);
    records.emplace(header.localOffset, std::move(entry));
  }
}

// A host for an entry no directory record tells of: Unix for an unflagged
// name that is UTF-8 beyond ASCII (how Info-ZIP on Unix writes one), else
// DOS, whose names are the OEM code page.
uint16_t GuessedMadeBy(const zip::LocalHeader& local) {
  bool plain = true;
  for (unsigned char c : local.name) plain = plain && c < 0x80;
  bool fromUnix = !(local.flags & zip::FlagUtf8) && !plain && platform::IsUtf8(local.name);
  return uint16_t((fromUnix ? zip::HostUnix : zip::HostDos) << 8 | 20);
}

// The sizes of an entry whose local header leaves them to a descriptor: the
// first signed descriptor after the data whose size is the data's.
bool SizesFromDescriptor(const zip::Archive& archive, uint64_t dataAt, bool zip64, zip::Entry& entry) {
  const uint8_t* bytes = archive.source.bytes;
  uint64_t size = archive.source.size;
  for (const uint8_t* p = Find(archive, dataAt, kDescriptorSignature); p;
       p = Find(archive, uint64_t(p - bytes) + 4, kDescriptorSignature)) {
    uint64_t at = uint64_t(p - bytes);
    uint64_t packed = at - dataAt;
    for (bool wide : {zip64, !zip64}) {
      zip::DataDescriptor descriptor;
      if (!zip::ParseDataDescriptor(p, size - at, wide, zip::Get32(p + 4), descriptor)) continue;
      if (descriptor.compressedSize != packed) continue;
      entry.crc = descriptor.crc;
      entry.compressedSize = descriptor.compressedSize;
      entry.uncompressedSize = descriptor.uncompressedSize;
      return true;
    }
  }
  return false;
}

enum class Header { kNone, kNoEnd, kFound };

// The entry a local header starts, from its surviving directory record
// where there is one that agrees, else from the header itself; kNoEnd when
// neither tells where its data ends.
Header EntryAt(const zip::Archive& archive, uint64_t at, const Records& records, zip::Entry& entry) {
  const uint8_t* p = archive.source.bytes + at;
  uint64_t rest = archive.source.size - at;
  zip::LocalHeader local;
  if (rest < zip::LocalHeaderBytes || !zip::ParseLocalHeader(p, rest, local)) return Header::kNone;
  auto record = records.find(at);
  if (record != records.end() && record->second.rawName == local.name && record->second.method == local.method) {
    entry = record->second;
  } else {
    entry = zip::Entry{};
    entry.versionMadeBy = GuessedMadeBy(local);
    entry.versionNeeded = local.versionNeeded;
    entry.flags = local.flags;
    entry.method = local.method;
    entry.dosTime = local.dosTime;
    entry.dosDate = local.dosDate;
    entry.crc = local.crc;
    entry.compressedSize = local.compressedSize;
    entry.uncompressedSize = local.uncompressedSize;
    entry.rawName.assign(local.name);
    entry.extra = zip::ExtraWithout(local.extra, zip::ExtraZip64);
    bool unknownSizes = (local.flags & zip::FlagDescriptor) && local.compressedSize == 0;
    if (unknownSizes && !SizesFromDescriptor(archive, at + zip::LocalHeaderLength(p), local.zip64, entry))
      return Header::kNoEnd;
  }
  entry.localAt = at;
  entry.aes = zip::ParseAesField(entry.extra, entry.aesField) && entry.method == zip::MethodAes;
  return Header::kFound;
}

}  // namespace

bool OpenDamaged(const std::string& path, zip::Archive& archive) {
  zip::OpenArchive(path, archive);  // an end record damaged or gone is no failure here
  struct stat info;
  bool mapped = archive.fd >= 0 && fstat(archive.fd, &info) == 0 && S_ISREG(info.st_mode) &&
                (archive.source.bytes || archive.source.size == 0);
  if (!mapped) zip::CloseArchive(archive);
  return mapped;
}

void ScanDamaged(const zip::Archive& archive, const std::function<void(const Found&)>& kept,
                 const std::function<void(const zip::Entry&, zip::Status)>& lost) {
  if (!archive.source.bytes) return;
  Records records;
  ReadRecords(archive, records);
  uint64_t budget = CheckBudget(archive.source.size);
  const uint8_t* bytes = archive.source.bytes;
  uint64_t from = 0;
  Found found;
  for (const uint8_t* p = Find(archive, from, kLocalSignature); p; p = Find(archive, from, kLocalSignature)) {
    uint64_t at = uint64_t(p - bytes);
    from = at + 4;
    Header header = EntryAt(archive, at, records, found.entry);
    if (header == Header::kNone) continue;
    if (header == Header::kNoEnd) {
      lost(found.entry, zip::Status::Truncated);
      continue;
    }
    zip::EntryPlace place;
    zip::Status status = zip::LocateEntry(archive, found.entry, place);
    found.encrypted = zip::EntryEncrypted(found.entry);
    if (status == zip::Status::Ok && !found.encrypted) {
      if (found.entry.compressedSize > budget) {
        status = zip::Status::Stopped;
      } else {
        status = zip::ReadEntry(archive, found.entry, zip::ReadOptions{});
        if (status != zip::Status::Ok) budget -= found.entry.compressedSize;
      }
      zip::ReleaseRange(archive, place.dataAt, found.entry.compressedSize);
    }
    if (status != zip::Status::Ok) {
      lost(found.entry, status);
      continue;
    }
    found.spanAt = at;
    found.spanEnd = place.spanEnd;
    kept(found);
    from = place.spanEnd;
  }
}

}  // namespace pkzipfix
