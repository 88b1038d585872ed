// Parsing and writing the format's records; every length is checked against the bytes given.
#include "zip/records.h"

#include <zlib.h>

namespace zip {

void Put16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}
void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
void Put64(std::string& out, uint64_t value) {
  Put32(out, static_cast<uint32_t>(value));
  Put32(out, static_cast<uint32_t>(value >> 32));
}

namespace {

std::string_view View(const uint8_t* p, size_t length) {
  return std::string_view(reinterpret_cast<const char*>(p), length);
}

const uint8_t* Bytes(std::string_view view) { return reinterpret_cast<const uint8_t*>(view.data()); }

uint32_t Clip32(uint64_t value) { return value > Masked32 ? Masked32 : static_cast<uint32_t>(value); }

// A local and a central header share the run of fields from the version needed to the extra
// field's length (at `at` in the record); the name and the extra follow the fixed part.
template <class Header>
void GetSharedFields(const uint8_t* p, size_t at, size_t fixedBytes, Header& header) {
  const uint8_t* q = p + at;
  header.versionNeeded = Get16(q);
  header.flags = Get16(q + 2);
  header.method = Get16(q + 4);
  header.dosTime = Get16(q + 6);
  header.dosDate = Get16(q + 8);
  header.crc = Get32(q + 10);
  header.compressedSize = Get32(q + 14);
  header.uncompressedSize = Get32(q + 18);
  header.name = View(p + fixedBytes, Get16(q + 22));
  header.extra = View(p + fixedBytes + header.name.size(), Get16(q + 24));
}

template <class Header>
void PutSharedFields(const Header& header, std::string& out) {
  Put16(out, header.versionNeeded);
  Put16(out, header.flags);
  Put16(out, header.method);
  Put16(out, header.dosTime);
  Put16(out, header.dosDate);
  Put32(out, header.crc);
  Put32(out, Clip32(header.compressedSize));
  Put32(out, Clip32(header.uncompressedSize));
  Put16(out, static_cast<uint16_t>(header.name.size()));
  Put16(out, static_cast<uint16_t>(header.extra.size()));
}

}  // namespace

bool FindExtraField(std::string_view extra, uint16_t id, std::string_view& data) {
  size_t at = 0;
  while (extra.size() - at >= 4) {
    const uint8_t* p = Bytes(extra) + at;
    uint16_t fieldId = Get16(p), length = Get16(p + 2);
    if (length > extra.size() - at - 4) return false;
    if (fieldId == id) {
      data = extra.substr(at + 4, length);
      return true;
    }
    at += 4 + length;
  }
  return false;
}

bool ApplyZip64Field(std::string_view extra, uint64_t* uncompressed, uint64_t* compressed,
                     uint64_t* offset, uint32_t* disk, bool bothSizes) {
  bool wantUncompressed = uncompressed && *uncompressed == Masked32;
  bool wantCompressed = compressed && *compressed == Masked32;
  bool wantOffset = offset && *offset == Masked32;
  bool wantDisk = disk && *disk == Masked16;
  if (!wantUncompressed && !wantCompressed && !wantOffset && !wantDisk) return true;
  std::string_view data;
  if (!FindExtraField(extra, ExtraZip64, data)) return false;
  // A local header's field holds both sizes (when it holds 16 bytes or more).
  if (bothSizes && data.size() >= 16) wantUncompressed = wantCompressed = true;
  size_t at = 0;
  auto take64 = [&](uint64_t* value) {
    if (data.size() - at < 8) return false;
    *value = Get64(Bytes(data) + at);
    at += 8;
    return true;
  };
  if (wantUncompressed && !take64(uncompressed)) return false;
  if (wantCompressed && !take64(compressed)) return false;
  if (wantOffset && !take64(offset)) return false;
  if (wantDisk) {
    if (data.size() - at < 4) return false;
    *disk = Get32(Bytes(data) + at);
  }
  return true;
}

bool UnicodeFieldText(std::string_view extra, uint16_t id, std::string_view raw, std::string_view& text) {
  std::string_view data;
  if (!FindExtraField(extra, id, data) || data.size() < 5 || data[0] != 1) return false;
  uint32_t crc = crc32(0, Bytes(raw), static_cast<uInt>(raw.size()));
  if (Get32(Bytes(data) + 1) != crc) return false;
  text = data.substr(5);
  return true;
}

void ParseUnixExtras(std::string_view extra, UnixTimes& times) {
  std::string_view data;
  if (FindExtraField(extra, ExtraUnixTime, data) && !data.empty()) {
    uint8_t flags = data[0];
    size_t at = 1;
    if ((flags & 1) && data.size() >= at + 4) {
      times.hasModified = true;
      times.modified = static_cast<int32_t>(Get32(Bytes(data) + at));
      at += 4;
    }
    if ((flags & 2) && data.size() >= at + 4) {
      times.hasAccessed = true;
      times.accessed = static_cast<int32_t>(Get32(Bytes(data) + at));
    }
  }
  if (FindExtraField(extra, ExtraUnixOwner, data) && data.size() >= 3 && data[0] == 1) {
    size_t uidSize = static_cast<uint8_t>(data[1]);
    if (uidSize > 4 || data.size() < 3 + uidSize) return;
    size_t gidSize = static_cast<uint8_t>(data[2 + uidSize]);
    if (gidSize > 4 || data.size() < 3 + uidSize + gidSize) return;
    auto number = [&](size_t at, size_t bytes) {
      uint32_t value = 0;
      for (size_t i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(data[at + i])) << (8 * i);
      return value;
    };
    times.hasOwner = true;
    times.uid = number(2, uidSize);
    times.gid = number(3 + uidSize, gidSize);
  }
}

bool ParseAesField(std::string_view extra, AesField& field) {
  std::string_view data;
  if (!FindExtraField(extra, ExtraWinZipAes, data) || data.size() < 7) return false;
  const uint8_t* p = Bytes(data);
  field.version = Get16(p);
  field.strength = p[4];
  field.method = Get16(p + 5);
  return (field.version == 1 || field.version == 2) && p[2] == 'A' && p[3] == 'E' &&
         field.strength >= 1 && field.strength <= 3;
}

bool ParseLocalHeader(const uint8_t* p, size_t size, LocalHeader& header) {
  if (size < LocalHeaderBytes || Get32(p) != LocalHeaderSignature) return false;
  if (LocalHeaderLength(p) > size) return false;
  GetSharedFields(p, 4, LocalHeaderBytes, header);
  header.zip64 = header.compressedSize == Masked32 || header.uncompressedSize == Masked32;
  if (!header.zip64) return true;
  return ApplyZip64Field(header.extra, &header.uncompressedSize, &header.compressedSize, nullptr,
                         nullptr, true);
}

bool ParseCentralHeader(const uint8_t* p, size_t size, CentralHeader& header) {
  if (size < CentralHeaderBytes || Get32(p) != CentralHeaderSignature) return false;
  if (CentralHeaderLength(p) > size) return false;
  header.versionMadeBy = Get16(p + 4);
  GetSharedFields(p, 6, CentralHeaderBytes, header);
  header.diskStart = Get16(p + 34);
  header.internalAttributes = Get16(p + 36);
  header.externalAttributes = Get32(p + 38);
  header.localOffset = Get32(p + 42);
  header.comment = View(p + CentralHeaderBytes + header.name.size() + header.extra.size(), Get16(p + 32));
  header.zip64 = header.compressedSize == Masked32 || header.uncompressedSize == Masked32 ||
                 header.localOffset == Masked32 || header.diskStart == Masked16;
  if (!header.zip64) return true;
  return ApplyZip64Field(header.extra, &header.uncompressedSize, &header.compressedSize,
                         &header.localOffset, &header.diskStart);
}

bool ParseDataDescriptor(const uint8_t* p, size_t size, bool zip64, uint32_t crc,
                         DataDescriptor& descriptor) {
  size_t sizesBytes = zip64 ? 16 : 8;
  auto read = [&](size_t at) {
    if (size < at + 4 + sizesBytes) return false;
    descriptor.crc = Get32(p + at);
    descriptor.compressedSize = zip64 ? Get64(p + at + 4) : Get32(p + at + 4);
    descriptor.uncompressedSize = zip64 ? Get64(p + at + 12) : Get32(p + at + 8);
    descriptor.bytes = at + 4 + sizesBytes;
    return true;
  };
  if (size >= 8 && Get32(p) == DescriptorSignature && Get32(p + 4) == crc && read(4)) return true;
  if (size >= 4 && Get32(p) == crc) return read(0);
  return size >= 4 && Get32(p) == DescriptorSignature && read(4);
}

bool ParseEndRecord(const uint8_t* p, size_t size, EndRecord& record) {
  if (size < EndRecordBytes || Get32(p) != EndRecordSignature) return false;
  record.disk = Get16(p + 4);
  record.directoryDisk = Get16(p + 6);
  record.diskEntries = Get16(p + 8);
  record.entries = Get16(p + 10);
  record.directorySize = Get32(p + 12);
  record.directoryOffset = Get32(p + 16);
  record.commentLength = Get16(p + 20);
  return true;
}

bool ParseZip64EndRecord(const uint8_t* p, size_t size, Zip64EndRecord& record) {
  if (size < Zip64EndBytes || Get32(p) != Zip64EndSignature) return false;
  record.recordSize = Get64(p + 4);
  record.versionMadeBy = Get16(p + 12);
  record.versionNeeded = Get16(p + 14);
  record.disk = Get32(p + 16);
  record.directoryDisk = Get32(p + 20);
  record.diskEntries = Get64(p + 24);
  record.entries = Get64(p + 32);
  record.directorySize = Get64(p + 40);
  record.directoryOffset = Get64(p + 48);
  return record.recordSize >= Zip64EndBytes - 12;
}

bool ParseZip64Locator(const uint8_t* p, size_t size, Zip64Locator& locator) {
  if (size < Zip64LocatorBytes || Get32(p) != Zip64LocatorSignature) return false;
  locator.recordDisk = Get32(p + 4);
  locator.recordOffset = Get64(p + 8);
  locator.totalDisks = Get32(p + 16);
  return true;
}

void WriteLocalHeader(const LocalHeader& header, std::string& out) {
  Put32(out, LocalHeaderSignature);
  PutSharedFields(header, out);
  out += header.name;
  out += header.extra;
}

void WriteCentralHeader(const CentralHeader& header, std::string& out) {
  Put32(out, CentralHeaderSignature);
  Put16(out, header.versionMadeBy);
  PutSharedFields(header, out);
  Put16(out, static_cast<uint16_t>(header.comment.size()));
  Put16(out, header.diskStart > Masked16 ? Masked16 : static_cast<uint16_t>(header.diskStart));
  Put16(out, header.internalAttributes);
  Put32(out, header.externalAttributes);
  Put32(out, Clip32(header.localOffset));
  out += header.name;
  out += header.extra;
  out += header.comment;
}

void WriteDataDescriptor(const DataDescriptor& descriptor, bool zip64, std::string& out) {
  Put32(out, DescriptorSignature);
  Put32(out, descriptor.crc);
  if (zip64) {
    Put64(out, descriptor.compressedSize);
    Put64(out, descriptor.uncompressedSize);
  } else {
    Put32(out, static_cast<uint32_t>(descriptor.compressedSize));
    Put32(out, static_cast<uint32_t>(descriptor.uncompressedSize));
  }
}

void WriteEndRecord(const EndRecord& record, std::string_view comment, std::string& out) {
  Put32(out, EndRecordSignature);
  Put16(out, record.disk);
  Put16(out, record.directoryDisk);
  Put16(out, record.diskEntries);
  Put16(out, record.entries);
  Put32(out, record.directorySize);
  Put32(out, record.directoryOffset);
  Put16(out, static_cast<uint16_t>(comment.size()));
  out += comment;
}

void WriteZip64EndRecord(const Zip64EndRecord& record, std::string& out) {
  Put32(out, Zip64EndSignature);
  Put64(out, Zip64EndBytes - 12);
  Put16(out, record.versionMadeBy);
  Put16(out, record.versionNeeded);
  Put32(out, record.disk);
  Put32(out, record.directoryDisk);
  Put64(out, record.diskEntries);
  Put64(out, record.entries);
  Put64(out, record.directorySize);
  Put64(out, record.directoryOffset);
}

void WriteZip64Locator(const Zip64Locator& locator, std::string& out) {
  Put32(out, Zip64LocatorSignature);
  Put32(out, locator.recordDisk);
  Put64(out, locator.recordOffset);
  Put32(out, locator.totalDisks);
}

void AppendZip64Field(std::string& extra, const uint64_t* uncompressed, const uint64_t* compressed,
                      const uint64_t* offset, const uint32_t* disk) {
  uint16_t length = (uncompressed ? 8 : 0) + (compressed ? 8 : 0) + (offset ? 8 : 0) + (disk ? 4 : 0);
  Put16(extra, ExtraZip64);
  Put16(extra, length);
  if (uncompressed) Put64(extra, *uncompressed);
  if (compressed) Put64(extra, *compressed);
  if (offset) Put64(extra, *offset);
  if (disk) Put32(extra, *disk);
}

void AppendUnicodePathField(std::string& extra, std::string_view rawName, std::string_view utf8Name) {
  Put16(extra, ExtraUnicodePath);
  Put16(extra, static_cast<uint16_t>(5 + utf8Name.size()));
  extra += '\1';
  Put32(extra, crc32(0, Bytes(rawName), static_cast<uInt>(rawName.size())));
  extra += utf8Name;
}

void AppendUnixTimeField(std::string& extra, int64_t modified, const int64_t* accessed) {
  Put16(extra, ExtraUnixTime);
  Put16(extra, accessed ? 9 : 5);
  extra += static_cast<char>(accessed ? 3 : 1);
  Put32(extra, static_cast<uint32_t>(modified));
  if (accessed) Put32(extra, static_cast<uint32_t>(*accessed));
}

void AppendAesField(std::string& extra, const AesField& field) {
  Put16(extra, ExtraWinZipAes);
  Put16(extra, 7);
  Put16(extra, field.version);
  extra += "AE";
  extra += static_cast<char>(field.strength);
  Put16(extra, field.method);
}

std::string ExtraWithout(std::string_view extra, uint16_t id) {
  std::string kept;
  size_t at = 0;
  while (extra.size() - at >= 4) {
    const uint8_t* p = Bytes(extra) + at;
    size_t length = Get16(p + 2);
    if (length > extra.size() - at - 4) break;
    if (Get16(p) != id) kept.append(extra.substr(at, 4 + length));
    at += 4 + length;
  }
  kept.append(extra.substr(at));   // a cut last field is kept as it was
  return kept;
}

}  // namespace zip
