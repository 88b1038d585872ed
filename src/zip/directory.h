// The central directory read one entry at a time: the memory it takes does not grow with the
// number of entries. An entry is a plain record the caller may copy or drop.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "zip/archive.h"
#include "zip/records.h"
#include "zip/status.h"

namespace zip {

struct Entry {
  uint64_t index = 0;             // its place in the directory, from 0
  uint64_t centralAt = 0;         // its central header, in the file
  uint64_t localAt = 0;           // its local header, in the file (base added)
  uint16_t versionMadeBy = 0, versionNeeded = 0, flags = 0, method = 0;  // method as stored (99 for AES)
  uint16_t dosTime = 0, dosDate = 0, internalAttributes = 0;
  uint32_t crc = 0, externalAttributes = 0;
  uint64_t compressedSize = 0, uncompressedSize = 0;
  std::string rawName, extra, rawComment;   // the central record's bytes
  bool aes = false;
  AesField aesField;
};

inline uint8_t EntryHost(const Entry& entry) { return entry.versionMadeBy >> 8; }
inline bool EntryEncrypted(const Entry& entry) { return entry.flags & FlagEncrypted; }
// The compression method behind any AES encryption.
inline uint16_t EntryMethod(const Entry& entry) { return entry.aes ? entry.aesField.method : entry.method; }
// A directory by its name ('/' or, from a DOS host, '\' at the end) or its DOS attribute.
bool EntryIsDirectory(const Entry& entry);

// Bytes of an archive read ahead: headers that follow one another cost one read for many.
struct ReadWindow {
  std::vector<uint8_t> bytes;
  uint64_t at = 0;
  uint64_t ahead = 64u << 10;  // how much is read at once
};
// How far a pass over a directory reads ahead.
constexpr uint64_t kDirectoryAhead = 256u << 10;
inline ReadWindow DirectoryWindow() { return ReadWindow{{}, 0, kDirectoryAhead}; }
// [at, at + count) of the archive: from its mapping, or from the window, read again from `at`
// on (up to `limit` where that is further) once the bytes are outside it. Null with `status`
// set (EntryOutside, ReadError) when they cannot be had.
const uint8_t* WindowBytes(const Archive& archive, ReadWindow& window, uint64_t at, size_t count, uint64_t limit,
                           Status& status);

struct DirectoryCursor {
  const Archive* archive = nullptr;
  uint64_t at = 0, end = 0;       // the next header, the directory's end
  uint64_t read = 0;              // entries read so far
  // When the archive is not in memory: the directory read ahead, so that a directory of many
  // entries costs a read a window rather than two an entry.
  ReadWindow window = DirectoryWindow();
};

void StartDirectory(const Archive& archive, DirectoryCursor& cursor);
// The next entry: Ok, End after the last, or why the directory cannot be read further
// (DirectoryDamaged, EntryOutside, MultiDisk, ReadError).
Status NextEntry(DirectoryCursor& cursor, Entry& entry);
// The entry whose central header is at `centralAt`, as NextEntry found it there (its index
// aside), read through `window`.
Status EntryAt(const Archive& archive, uint64_t centralAt, ReadWindow& window, Entry& entry);
// The entry a central header describes (its local header's place counted from the archive's
// start, past any prefix).
void FillEntry(const CentralHeader& header, const Archive& archive, Entry& entry);
// Reads the directory through, keeping nothing: Ok when every entry is sound and their count
// is the end record's.
Status CheckDirectory(const Archive& archive);

// Where an entry's data is, from its local header, checked against the central header.
struct EntryPlace {
  uint64_t headerAt = 0, dataAt = 0, dataEnd = 0;
  uint64_t spanEnd = 0;           // after the data descriptor, when there is one
  DataDescriptor descriptor;
  bool hasDescriptor = false;
};
// EntryOutside, LocalMismatch, Truncated or ReadError when the local header is not the
// central one's.
Status LocateEntry(const Archive& archive, const Entry& entry, EntryPlace& place);
// The same, its headers read through `window` (entries taken in the archive's order).
Status LocateEntry(const Archive& archive, const Entry& entry, EntryPlace& place, ReadWindow& window);

// The spans of the archive that entries have claimed, merged where they touch: entries whose
// spans overlap share data, as a zip bomb does. One guard per pass over the entries; it may be
// shared by workers.
struct OverlapGuard {
  std::mutex lock;
  std::vector<std::pair<uint64_t, uint64_t>> spans;   // sorted, disjoint [start, end)
};
// Starts a guard with the archive's directory and end records claimed.
void StartGuard(const Archive& archive, OverlapGuard& guard);
// Claims [start, end); Overlap when part of it was claimed before.
Status ClaimSpan(OverlapGuard& guard, uint64_t start, uint64_t end);

}  // namespace zip
