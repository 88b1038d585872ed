// Building a new archive from a plan: the entries kept from the old archive copied byte for
// byte (their flags and data as they were, never recompressed), the new ones read from their
// source files and compressed by the pool, all in the plan's order, then the directory and the
// end records (zip64 where sizes, offsets or the count need it).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zip/archive.h"
#include "zip/directory.h"
#include "zip/flat_table.h"
#include "zip/plan_texts.h"

namespace zip {

// An entry of the old archive, by the place of its central header: the writer reads the
// header again when it needs it, so a plan over a large archive does not hold its directory.
struct KeptEntry {
  uint64_t centralAt = 0;
};

enum class NewKind : uint8_t { kFile, kDirectory, kLink };

// A new entry: its texts are in the plan's block (many files are held as compactly as can be).
struct NewEntry {
  TextRef source;      // the file read (kFile, kLink)
  TextRef name;        // stored bytes, '/' between parts, '/' at a directory's end
  TextRef linkTarget;  // stored as the entry's data (kLink)
  uint64_t size = 0;   // as found
  int64_t mtime = 0;   // seconds
  uint32_t mode = 0;   // st_mode
  NewKind kind = NewKind::kFile;
  bool utf8 = false;   // the name's UTF-8 flag (bit 11)
  int8_t level = 6;    // 0 stores
};

// Eight bytes: a plan may have many items.
struct PlanItem {
  uint64_t kept : 1 = 0;
  uint64_t index : 63 = 0;  // into kept or added
};

struct WritePlan {
  const Archive* old = nullptr;  // the old archive, for the kept entries
  std::vector<KeptEntry> kept;
  FlatTable<NewEntry> added;
  PlanTexts texts;  // the added entries' texts
  std::vector<PlanItem> order;
  std::string comment;   // as stored (code page 437)
  // Bytes before the archive (a self-extractor's program); the offsets count them.
  const uint8_t* prefix = nullptr;
  size_t prefixSize = 0;
  std::string password;  // as stored in the keys (UTF-8); empty: no encryption
  int workers = 1;
  // The added entry `index` has `done` of its `total` source bytes written.
  std::function<void(size_t index, uint64_t done, uint64_t total)> progress;
  // The added entry `index` is written: stored (0) or deflated (8), in `packed` bytes.
  std::function<void(size_t index, uint16_t method, uint64_t packed)> entryDone;
  // The added entry `index` is left out: its file could not be opened (errno `error`). The
  // rest of the archive is written; the caller says so and ends with an error.
  std::function<void(size_t index, int error)> entrySkipped;
};

enum class WriteFailure { kNone, kWrite, kSourceRead, kSourceChanged, kOldArchive, kCheck };

struct WriteResult {
  WriteFailure failure = WriteFailure::kNone;
  int error = 0;         // errno where one is known
  std::string what;      // the source file, or what the check found
  // Per added entry: how it was stored (0 stored, 8 deflated).
  std::vector<uint8_t> methods;
};

// Writes the archive the plan describes into `workFd` (empty, at offset 0) and checks it: the
// directory read back against the plan, the kept entries' bytes against the old archive's, each
// new entry's data decoded against the CRC taken while its source was read.
bool WriteArchive(const WritePlan& plan, int workFd, WriteResult& result);

// The record of what was written, one for each item of the plan's order, kept small: there
// may be many entries. Whether it is kept and its index come from the order; its name, size
// and time from the plan.
struct WrittenEntry {
  uint64_t offset = 0;   // of its local header in the new archive
  uint64_t packed = 0;   // new: its data's packed size; kept: the length of its copied bytes
  uint32_t crc = 0;      // new
  uint16_t flags = 0;    // new
  uint8_t method = 0;    // new: 0 stored, 8 deflated
  bool skipped = false;  // new: left out, its file could not be opened
};

// The size its entry stores: a file's as found (a read that finds it otherwise fails the
// write), a link's target's, none for a directory.
uint64_t StoredSize(const NewEntry& entry);
// A kept entry read again from the old archive (through `window`, kept entries being read in
// the directory's order); false when it no longer reads.
bool ReadKept(const WritePlan& plan, const KeptEntry& kept, ReadWindow& window, Entry& entry);

// A new entry's texts.
inline std::string_view SourceOf(const WritePlan& plan, const NewEntry& entry) { return TextOf(plan.texts, entry.source); }
inline std::string_view NameOf(const WritePlan& plan, const NewEntry& entry) { return TextOf(plan.texts, entry.name); }

// The check of a written archive (writer_check.cpp).
bool CheckWrittenArchive(const WritePlan& plan, int workFd, const std::vector<WrittenEntry>& written,
                         uint64_t archiveSize, std::string& problem);

// A time as DOS keeps it (local time, date << 16 | time, 2-second steps; 1980 at the earliest).
uint32_t DosDateTime(int64_t seconds);

// The archive read by offset from now on, not through its mapping: a pass over every entry
// of a large archive would otherwise hold the mapping's pages (giving them back by madvise
// did not bring the resident size down here).
void ReadWithoutMapping(Archive& archive);

// A comment typed as UTF-8 in code page 437, a character the page lacks by its nearest glyph;
// text that is not UTF-8 is taken as code page 437 already.
std::string CommentInCodePage437(const std::string& typed);
// A password in the form written: one that is valid UTF-8 as it is, else code page 437 text
// (as Kestral hands it on) converted to UTF-8.
std::string PasswordAsUtf8(const std::string& given);

}  // namespace zip
