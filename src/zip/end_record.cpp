// The one rule for finding the end record (see end_record.h).
#include "zip/end_record.h"

#include <vector>

#include "zip/records.h"

namespace zip {

namespace {

constexpr size_t SearchBytes = EndRecordBytes + 0xFFFF;

struct Probe {
  const ByteSource& source;
  bool failed = false;
  bool Read(uint64_t offset, uint8_t* buffer, size_t count) {
    if (!EndsBy(offset, count, source.size)) return false;
    if (!ReadSource(source, offset, buffer, count)) {
      failed = true;
      return false;
    }
    return true;
  }
  bool SignatureAt(uint64_t offset, uint32_t signature) {
    uint8_t bytes[4];
    return Read(offset, bytes, 4) && Get32(bytes) == signature;
  }
};

// A directory of size bytes said to start at offset, ending by limit (the record that names
// it). The base is the room a self-extractor takes in front when its offsets were not moved.
bool DirectoryFits(Probe& probe, uint64_t offset, uint64_t size, uint64_t entries, uint64_t limit,
                   uint64_t& base) {
  if (!EndsBy(offset, size, limit)) return false;
  base = 0;
  if (size == 0) return entries == 0;
  uint64_t prefix = limit - offset - size;
  if (probe.SignatureAt(offset + prefix, CentralHeaderSignature)) {
    base = prefix;
    return true;
  }
  return prefix != 0 && probe.SignatureAt(offset, CentralHeaderSignature);
}

bool Zip64RecordFits(Probe& probe, uint64_t recordAt, uint64_t recordEnd, uint64_t prefix,
                     ArchiveEnd& end) {
  uint8_t bytes[Zip64EndBytes];
  Zip64EndRecord record;
  if (!EndsBy(recordAt, Zip64EndBytes, recordEnd) || !probe.Read(recordAt, bytes, sizeof bytes) ||
      !ParseZip64EndRecord(bytes, sizeof bytes, record))
    return false;
  if (record.recordSize != recordEnd - recordAt - 12) return false;
  if (record.disk != 0 || record.directoryDisk != 0 || recordAt < prefix) return false;
  uint64_t base = 0;
  if (!DirectoryFits(probe, record.directoryOffset + prefix, record.directorySize, record.entries,
                     recordAt, base))
    return false;
  end.zip64 = true;
  end.zip64RecordAt = recordAt;
  end.entries = record.entries;
  end.base = prefix + base;
  end.directoryAt = record.directoryOffset + end.base;
  end.directorySize = record.directorySize;
  return true;
}

// The zip64 locator right before the record, and the zip64 record it points to (or, for a
// self-extractor whose offsets were not moved, the one right before the locator).
bool Zip64Fits(Probe& probe, uint64_t at, ArchiveEnd& end) {
  uint8_t bytes[Zip64LocatorBytes];
  Zip64Locator locator;
  if (at < Zip64LocatorBytes || !probe.Read(at - Zip64LocatorBytes, bytes, sizeof bytes) ||
      !ParseZip64Locator(bytes, sizeof bytes, locator))
    return false;
  if (locator.recordDisk != 0 || locator.totalDisks > 1) return false;
  uint64_t recordEnd = at - Zip64LocatorBytes;
  if (Zip64RecordFits(probe, locator.recordOffset, recordEnd, 0, end)) return true;
  if (recordEnd < Zip64EndBytes) return false;
  uint64_t fixedAt = recordEnd - Zip64EndBytes;
  return fixedAt > locator.recordOffset &&
         Zip64RecordFits(probe, fixedAt, recordEnd, fixedAt - locator.recordOffset, end);
}

enum class Candidate { Sound, Unsound, OtherDisk };

Candidate Judge(Probe& probe, uint64_t at, const uint8_t* bytes, ArchiveEnd& end) {
  EndRecord record;
  ParseEndRecord(bytes, EndRecordBytes, record);
  end = ArchiveEnd();
  end.recordAt = at;
  end.storedCommentLength = record.commentLength;
  uint64_t room = probe.source.size - at - EndRecordBytes;
  end.commentLength = static_cast<uint16_t>(room < record.commentLength ? room : record.commentLength);
  bool diskMasked = record.disk == Masked16 || record.directoryDisk == Masked16;
  if (Zip64Fits(probe, at, end)) return Candidate::Sound;
  if (probe.failed) return Candidate::Unsound;
  if (!diskMasked && (record.disk != 0 || record.directoryDisk != 0)) {
    bool spanned = record.disk == record.directoryDisk && record.disk < 1000;
    return spanned ? Candidate::OtherDisk : Candidate::Unsound;
  }
  if (diskMasked) return Candidate::Unsound;   // zip64 said, but no zip64 records fit
  uint64_t base = 0;
  if (!DirectoryFits(probe, record.directoryOffset, record.directorySize, record.entries, at, base))
    return Candidate::Unsound;
  end.entries = record.entries;
  end.base = base;
  end.directoryAt = record.directoryOffset + base;
  end.directorySize = record.directorySize;
  return Candidate::Sound;
}

bool EndsTheFile(const ByteSource& source, const ArchiveEnd& end) {
  return end.recordAt + EndRecordBytes + end.storedCommentLength == source.size;
}

}  // namespace

EndSearch FindArchiveEnd(const ByteSource& source, ArchiveEnd& end) {
  uint64_t start = source.size > SearchBytes ? source.size - SearchBytes : 0;
  std::vector<uint8_t> tail(source.size - start);
  Probe probe{source};
  if (!tail.empty() && !ReadSource(source, start, tail.data(), tail.size())) return EndSearch::ReadError;
  bool haveNearest = false, cutShort = false, otherDisk = false;
  ArchiveEnd nearest, exact, candidate;
  bool haveExact = false;
  for (size_t i = tail.size() >= 4 ? tail.size() - 4 + 1 : 0; i-- > 0;) {
    if (Get32(tail.data() + i) != EndRecordSignature) continue;
    if (tail.size() - i < EndRecordBytes) {
      if (!haveNearest) cutShort = true;
      continue;
    }
    Candidate judged = Judge(probe, start + i, tail.data() + i, candidate);
    if (probe.failed) return EndSearch::ReadError;
    if (judged == Candidate::OtherDisk) otherDisk = true;
    if (judged != Candidate::Sound) continue;
    if (!haveNearest) {
      haveNearest = true;
      nearest = candidate;
    }
    if (EndsTheFile(source, candidate)) {
      haveExact = true;
      exact = candidate;
    }
  }
  if (haveExact) {
    end = exact;
    return EndSearch::Found;
  }
  if (haveNearest && !cutShort) {
    end = nearest;
    return EndSearch::Found;
  }
  return otherDisk ? EndSearch::MultiDisk : EndSearch::NotFound;
}

}  // namespace zip
