// The check of a written archive before it may replace the old one: read back from the work
// file, never trusted from what the writer meant to write.
#include <sys/mman.h>
#include <libdeflate.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "zip/compress_pool.h"
#include "zip/archive.h"
#include "zip/directory.h"
#include "zip/reader.h"
#include "zip/records.h"
#include "zip/writer.h"

namespace zip {
namespace {

constexpr uint64_t kWindow = 1u << 20;
// Copied bytes are compared a quarter megabyte at a time: as fast as larger pieces, and eight
// comparers hold 4 MiB between them.
constexpr uint64_t kCompareWindow = 256u << 10;

bool SameBytesAlone(int oldFd, uint64_t oldAt, int workFd, uint64_t workAt, uint64_t length) {
  std::string before, after;
  for (uint64_t done = 0; done < length; done += kCompareWindow) {
    uint64_t count = std::min(kCompareWindow, length - done);
    if (!ReadFully(oldFd, oldAt + done, count, before) || !ReadFully(workFd, workAt + done, count, after)) return false;
    if (before != after) return false;
  }
  return true;
}

// A large copied entry is compared in stripes by several threads: the comparison reads both
// archives, and one thread alone would take longer than the copy.
bool SameBytes(int oldFd, uint64_t oldAt, int workFd, uint64_t workAt, uint64_t length) {
  constexpr uint64_t kStripeFrom = 8u << 20;
  // Most entries are small: the number of processors is not looked up for each.
  if (length < 2 * kStripeFrom) return SameBytesAlone(oldFd, oldAt, workFd, workAt, length);
  int threads = int(std::min<uint64_t>(uint64_t(std::min(DefaultWorkers(), 8)), length / kStripeFrom));
  if (threads <= 1) return SameBytesAlone(oldFd, oldAt, workFd, workAt, length);
  std::atomic<bool> same{true};
  std::vector<std::thread> comparers;
  uint64_t stripe = (length + uint64_t(threads) - 1) / uint64_t(threads);
  for (int i = 0; i < threads; ++i) {
    uint64_t from = uint64_t(i) * stripe, count = std::min(stripe, length - from);
    comparers.emplace_back([&, from, count] {
      if (!SameBytesAlone(oldFd, oldAt + from, workFd, workAt + from, count)) same = false;
    });
  }
  for (std::thread& comparer : comparers) comparer.join();
  return same;
}

// What an entry of the new archive was meant to be.
struct Meant {
  std::string_view name;
  uint64_t offset = 0, length = 0;  // its local header, and its bytes up to the next entry's
  uint32_t crc = 0;
  uint64_t packed = 0, size = 0;
  uint16_t flags = 0, method = 0;
  uint64_t oldAt = 0;  // kept: its local header in the old archive
};

// `kept` holds a kept entry as read again from the old archive (the name points into it).
bool MeantEntry(const WritePlan& plan, const PlanItem& item, const WrittenEntry& written, uint64_t nextAt,
                ReadWindow& window, Entry& kept, Meant& meant) {
  meant.offset = written.offset;
  meant.length = nextAt - written.offset;
  if (item.kept) {
    if (!ReadKept(plan, plan.kept[item.index], window, kept)) return false;
    meant = Meant{kept.rawName, written.offset, meant.length, kept.crc, kept.compressedSize,
                  kept.uncompressedSize, kept.flags, kept.method, kept.localAt};
    return true;
  }
  const NewEntry& entry = plan.added[item.index];
  meant.name = NameOf(plan, entry);
  meant.crc = written.crc;
  meant.packed = written.packed;
  meant.size = StoredSize(entry);
  meant.flags = written.flags;
  meant.method = written.method;
  return true;
}

// A small entry that is neither encrypted nor packed otherwise than deflate does is checked in
// place in the read-ahead (one read serves many entries that follow one another), expanded by
// libdeflate in one call: it must end exactly at the end of its data and give the size and CRC
// meant. Any other entry is read by the library's reader, which checks the same.
bool CheckedInPlace(const Archive& written, const Entry& found, ReadWindow& ahead, bool& sound) {
  bool small = found.compressedSize <= kWindow && found.uncompressedSize <= kWindow;
  if (!small || EntryEncrypted(found) || (found.method != MethodDeflated && found.method != MethodStored))
    return false;
  EntryPlace place;
  Status status = LocateEntry(written, found, place, ahead);
  const uint8_t* data = status == Status::Ok
                            ? WindowBytes(written, ahead, place.dataAt, size_t(found.compressedSize),
                                          written.source.size, status)
                            : nullptr;
  if (!data) {
    sound = false;
    return true;
  }
  if (found.method == MethodStored) {
    sound = found.compressedSize == found.uncompressedSize &&
            libdeflate_crc32(0, data, size_t(found.compressedSize)) == found.crc;
    return true;
  }
  struct Decompressor {
    libdeflate_decompressor* state = libdeflate_alloc_decompressor();
    ~Decompressor() { libdeflate_free_decompressor(state); }
  };
  thread_local Decompressor held;
  thread_local std::string out(kWindow, '\0');
  size_t used = 0, made = 0;
  sound = held.state && libdeflate_deflate_decompress_ex(held.state, data, size_t(found.compressedSize), out.data(),
                                                         size_t(found.uncompressedSize), &used,
                                                         &made) == LIBDEFLATE_SUCCESS &&
          used == found.compressedSize && made == found.uncompressedSize &&
          libdeflate_crc32(0, out.data(), made) == found.crc;
  return true;
}

// The work file as the reader sees it: read through the check's read-ahead.
struct AheadSource {
  const Archive* file = nullptr;
  ReadWindow* ahead = nullptr;
};

bool ReadThroughAhead(void* context, uint64_t offset, uint8_t* buffer, size_t count) {
  AheadSource& source = *static_cast<AheadSource*>(context);
  Status status = Status::Ok;
  const uint8_t* bytes = WindowBytes(*source.file, *source.ahead, offset, count, source.file->source.size, status);
  if (bytes) std::memcpy(buffer, bytes, count);
  return bytes != nullptr;
}

// A new entry's data decrypted and expanded again. The directory read back was compared with
// what was meant before, so its CRC and size are those taken while the source was read.
bool DataChecks(const WritePlan& plan, const Archive& written, const Archive& throughAhead, const Entry& found,
                ReadWindow& ahead) {
  bool sound = false;
  if (CheckedInPlace(written, found, ahead, sound)) return sound;
  ReadOptions options;
  options.hasPassword = !plan.password.empty();
  options.password = plan.password;
  return ReadEntry(throughAhead, found, options) == Status::Ok;
}

}  // namespace

void ReadWithoutMapping(Archive& archive) {
  if (!archive.map) return;
  munmap(archive.map, archive.mapLength);
  archive.map = nullptr;
  archive.mapLength = 0;
  archive.source.bytes = nullptr;
}

constexpr const char* kCopyDiffers = "a copied entry differs from the old one";

// Copied bytes still to be compared with the old archive's.
struct CopiedRun {
  uint64_t oldAt = 0, newAt = 0, length = 0;
  bool Extends(uint64_t oldNext, uint64_t newNext) const {
    return length > 0 && oldAt + length == oldNext && newAt + length == newNext;
  }
  // Compared and emptied.
  bool Compare(int oldFd, int workFd) {
    bool same = length == 0 || SameBytes(oldFd, oldAt, workFd, newAt, length);
    length = 0;
    return same;
  }
};

// Where the entry after written[i] starts (entries follow one another): the next one kept, or
// the directory.
uint64_t NextOffset(const std::vector<WrittenEntry>& written, size_t i, uint64_t directoryAt) {
  for (size_t j = i + 1; j < written.size(); ++j)
    if (!written[j].skipped) return written[j].offset;
  return directoryAt;
}

bool CheckWrittenArchive(const WritePlan& plan, int workFd, const std::vector<WrittenEntry>& written,
                         uint64_t archiveSize, std::string& problem) {
  size_t count = 0;
  for (const WrittenEntry& entry : written) count += entry.skipped ? 0 : 1;
  Archive archive;
  if (OpenArchiveFd(workFd, archive) != Status::Ok || archive.source.size != archiveSize ||
      archive.end.base != 0 || archive.end.entries != count || ArchiveComment(archive) != plan.comment) {
    CloseArchive(archive);
    problem = "the end record does not read back";
    return false;
  }
  ReadWithoutMapping(archive);
  DirectoryCursor cursor;
  StartDirectory(archive, cursor);
  bool sound = true;
  ReadWindow ahead{{}, 0, kWindow};
  AheadSource aheadSource{&archive, &ahead};
  Archive throughAhead = archive;
  throughAhead.source.readAt = ReadThroughAhead;
  throughAhead.source.context = &aheadSource;
  CopiedRun copies;
  ReadWindow oldDirectory = DirectoryWindow();
  Entry kept;
  for (size_t i = 0; sound && i < written.size(); ++i) {
    if (written[i].skipped) continue;
    const PlanItem& item = plan.order[i];
    Meant meant;
    if (!MeantEntry(plan, item, written[i], NextOffset(written, i, archive.end.directoryAt), oldDirectory, kept,
                    meant)) {
      problem = "the old archive no longer reads";
      sound = false;
      break;
    }
    Entry found;
    if (NextEntry(cursor, found) != Status::Ok) {
      problem = "the directory does not read back";
      sound = false;
      break;
    }
    if (found.rawName != meant.name || found.localAt != meant.offset || found.crc != meant.crc ||
        found.compressedSize != meant.packed || found.uncompressedSize != meant.size ||
        found.flags != meant.flags || found.method != meant.method) {
      problem = "the directory differs from the plan";
      sound = false;
      break;
    }
    const char* why = nullptr;
    if (item.kept) {
      uint64_t oldAt = meant.oldAt;
      if (meant.length != written[i].packed) why = kCopyDiffers;
      // Copied entries that follow one another in both archives are compared as one range.
      if (!why && !copies.Extends(oldAt, meant.offset)) {
        if (!copies.Compare(plan.old->fd, workFd)) why = kCopyDiffers;
        copies = CopiedRun{oldAt, meant.offset, 0};
      }
      copies.length += written[i].packed;
    } else if (!copies.Compare(plan.old ? plan.old->fd : -1, workFd)) {
      why = kCopyDiffers;
    } else if (!DataChecks(plan, archive, throughAhead, found, ahead)) {
      why = "new data fails its check";
    }
    if (why) {
      problem = why;
      sound = false;
    }
  }
  if (sound && !copies.Compare(plan.old ? plan.old->fd : -1, workFd)) {
    problem = kCopyDiffers;
    sound = false;
  }
  Entry after;
  if (sound && NextEntry(cursor, after) != Status::End) {
    problem = "the directory holds more than the plan";
    sound = false;
  }
  CloseArchive(archive);
  return sound;
}

}  // namespace zip
