// The check of a written archive before it may replace the old one: read back from the work
// file, never trusted from what the writer meant to write.
#include <sys/mman.h>
#include <libdeflate.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "zip/compress_pool.h"
#include "zip/archive.h"
#include "zip/crypto/zipcrypto.h"
#include "zip/directory.h"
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

// A new entry's data decrypted and expanded again: its CRC and size must be those taken while
// its source was read.
// The local header at the start of `span` is the directory's: where its data starts.
bool LocalMatches(std::string_view span, const Entry& found, uint64_t& dataAt) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(span.data());
  LocalHeader local;
  if (span.size() < LocalHeaderBytes || !ParseLocalHeader(p, span.size(), local)) return false;
  if (local.name != found.rawName || local.method != found.method) return false;
  if (!(local.flags & FlagDescriptor) &&
      (local.compressedSize != found.compressedSize || local.uncompressedSize != found.uncompressedSize))
    return false;
  dataAt = LocalHeaderLength(p);
  return dataAt + found.compressedSize <= span.size();
}

// The work file read ahead a window at a time: small entries follow one another, so one read
// serves many of them.
struct ReadAhead {
  std::string bytes;
  uint64_t at = 0;
};

bool SpanOf(const Archive& written, uint64_t offset, uint64_t length, ReadAhead& ahead, std::string_view& span) {
  if (offset < ahead.at || offset + length > ahead.at + ahead.bytes.size()) {
    if (!EndsBy(offset, length, written.source.size)) return false;
    uint64_t count = std::min(std::max(kWindow, length), written.source.size - offset);
    if (!ReadFully(written.fd, offset, count, ahead.bytes)) {
      ahead.bytes.clear();
      return false;
    }
    ahead.at = offset;
  }
  span = std::string_view(ahead.bytes).substr(size_t(offset - ahead.at), size_t(length));
  return true;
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

// A small deflated entry expanded in one call by libdeflate: it must end exactly at the end of
// its data and give the size and CRC meant.
bool SmallDeflatedChecks(std::string_view data, bool encrypted, ZipCryptoKeys& keys, const Meant& entry,
                         std::string& in, std::string& out) {
  struct Decompressor {
    libdeflate_decompressor* state = libdeflate_alloc_decompressor();
    ~Decompressor() { libdeflate_free_decompressor(state); }
  };
  thread_local Decompressor held;
  libdeflate_decompressor* decompressor = held.state;
  if (!decompressor) return false;
  // Only encrypted data is copied, to be decrypted.
  if (encrypted) {
    in.assign(data);
    ZipCryptoDecrypt(keys, reinterpret_cast<uint8_t*>(in.data()), in.size());
    data = in;
  }
  size_t used = 0, made = 0;
  libdeflate_result result = libdeflate_deflate_decompress_ex(decompressor, data.data(), data.size(), out.data(),
                                                              size_t(entry.size), &used, &made);
  return result == LIBDEFLATE_SUCCESS && used == data.size() && made == entry.size &&
         libdeflate_crc32(0, out.data(), made) == entry.crc;
}

bool DataChecks(const WritePlan& plan, const Archive& written, const Entry& found, const Meant& entry,
                ReadAhead& ahead) {
  int fd = written.fd;
  uint64_t at = 0, left = entry.packed;
  // A small entry is taken whole from the read-ahead, its header checked by the record's
  // parser; a large one is located by the directory reader and read piece by piece.
  std::string_view span;
  bool whole = entry.length <= kWindow;
  if (whole) {
    if (!SpanOf(written, entry.offset, entry.length, ahead, span) || !LocalMatches(span, found, at)) return false;
  } else {
    EntryPlace place;
    if (LocateEntry(written, found, place) != Status::Ok) return false;
    at = place.dataAt;
  }
  auto read = [&](uint64_t from, uint64_t count, std::string& into) {
    if (!whole) return ReadFully(fd, from, count, into);
    if (from + count > span.size()) return false;
    into.assign(span.substr(size_t(from), size_t(count)));
    return true;
  };
  bool encrypted = entry.flags & 1;
  ZipCryptoKeys keys;
  if (encrypted) {
    std::string check;
    if (left < ZipCryptoHeaderBytes || !read(at, ZipCryptoHeaderBytes, check)) return false;
    ZipCryptoStart(keys, plan.password);
    if (!ZipCryptoCheckHeader(keys, reinterpret_cast<uint8_t*>(check.data()),
                              ZipCryptoCheckByte(entry.flags, entry.crc, found.dosTime)))
      return false;
    at += ZipCryptoHeaderBytes;
    left -= ZipCryptoHeaderBytes;
  }
  // One stream and one pair of buffers for every entry: a small entry costs no allocation.
  thread_local z_stream stream{};
  thread_local bool streamMade = false;
  thread_local std::string in, out(kWindow, '\0');
  if (whole && entry.method == 8 && entry.size <= kWindow)
    return at + left <= span.size() && SmallDeflatedChecks(span.substr(size_t(at), size_t(left)), encrypted, keys, entry, in, out);
  if (entry.method == 8) {
    if (!streamMade && inflateInit2(&stream, -15) != Z_OK) return false;
    streamMade = true;
    if (inflateReset(&stream) != Z_OK) return false;
  }
  uint32_t crc = 0;
  uint64_t size = 0;
  bool sound = true, ended = entry.method != 8;
  while (sound && left > 0) {
    uint64_t count = std::min(kWindow, left);
    sound = read(at, count, in);
    if (!sound) break;
    if (encrypted) ZipCryptoDecrypt(keys, reinterpret_cast<uint8_t*>(in.data()), in.size());
    at += count;
    left -= count;
    if (entry.method != 8) {
      crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(in.data()), uInt(in.size())));
      size += in.size();
      continue;
    }
    stream.next_in = reinterpret_cast<Bytef*>(in.data());
    stream.avail_in = uInt(in.size());
    while (sound && stream.avail_in > 0 && !ended) {
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = uInt(out.size());
      int result = inflate(&stream, Z_NO_FLUSH);
      sound = result == Z_OK || result == Z_STREAM_END || (result == Z_BUF_ERROR && stream.avail_out == 0);
      size_t made = out.size() - stream.avail_out;
      crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(out.data()), uInt(made)));
      size += made;
      ended = result == Z_STREAM_END;
    }
    sound = sound && (stream.avail_in == 0);
  }
  if (entry.method == 8) {
    // Output still held by zlib once all input is in.
    while (sound && !ended) {
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = uInt(out.size());
      int result = inflate(&stream, Z_FINISH);
      size_t made = out.size() - stream.avail_out;
      crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(out.data()), uInt(made)));
      size += made;
      ended = result == Z_STREAM_END;
      sound = ended || (result == Z_BUF_ERROR && made > 0) || result == Z_OK;
      if (!ended && made == 0) sound = false;
    }
  }
  return sound && ended && crc == entry.crc && size == entry.size;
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
  ReadAhead ahead;
  CopiedRun copies;
  ReadWindow oldDirectory{{}, 0, 256u << 10};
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
    } else if (!DataChecks(plan, archive, found, meant, ahead)) {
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
