#include "zip/writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "dos/cp437.h"
#include "zip/compress_pool.h"
#include "zip/crypto/zipcrypto.h"
#include "zip/records.h"
#include "zip/write_records.h"

namespace zip {
namespace {

constexpr uint64_t kBufferBytes = 1u << 20;
constexpr uint64_t kWriteBackStretch = 8u << 20;
// A file this large gets zip64 sizes in its local header: even stored, encrypted or slightly
// expanded it could pass 4 GiB.
constexpr uint64_t kZip64SizeFrom = 0xFF000000u;

struct Out {
  int fd = -1;
  uint64_t at = 0;        // bytes written so far
  uint64_t flushedTo = 0; // write-back started up to here
  uint64_t oldReleased = 0;  // the old archive's mapping given back up to here
  ReadWindow oldWindow;      // the kept entries' headers, read ahead
  ReadWindow oldDirectory = DirectoryWindow();  // and their directory records
  std::vector<int8_t> levels;  // each added entry's level, 0 where its data looks incompressible
  std::string buffer;
  WriteResult* result = nullptr;
};

bool Fail(Out& out, WriteFailure failure, int error, const std::string& what = "") {
  if (out.result->failure == WriteFailure::kNone) {
    out.result->failure = failure;
    out.result->error = error;
    out.result->what = what;
  }
  return false;
}

void StartWriteBack(Out& out) {
  if (out.at - out.flushedTo < kWriteBackStretch) return;
  sync_file_range(out.fd, off_t(out.flushedTo), off_t(out.at - out.flushedTo), SYNC_FILE_RANGE_WRITE);
  out.flushedTo = out.at;
}

bool WriteAll(Out& out, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(out.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(out, WriteFailure::kWrite, n < 0 ? errno : ENOSPC);
    done += size_t(n);
  }
  return true;
}

bool Flush(Out& out) {
  if (!WriteAll(out, out.buffer)) return false;
  out.buffer.clear();
  StartWriteBack(out);
  return true;
}

// The buffer never grows past its megabyte: what would not fit is written first, and a piece
// that large goes straight out.
bool Put(Out& out, const std::string& bytes) {
  if (out.buffer.size() + bytes.size() > kBufferBytes && !Flush(out)) return false;
  out.at += bytes.size();
  if (bytes.size() < kBufferBytes) {
    if (out.buffer.capacity() < kBufferBytes) out.buffer.reserve(kBufferBytes);
    out.buffer += bytes;
    return true;
  }
  if (!WriteAll(out, bytes)) return false;
  StartWriteBack(out);
  return true;
}

bool PatchAt(Out& out, uint64_t offset, const std::string& bytes) {
  // Still in the buffer: patched there, which saves a write for each small entry.
  uint64_t bufferedFrom = out.at - out.buffer.size();
  if (offset >= bufferedFrom && offset + bytes.size() <= out.at) {
    out.buffer.replace(size_t(offset - bufferedFrom), bytes.size(), bytes);
    return true;
  }
  if (!Flush(out)) return false;
  ssize_t n = pwrite(out.fd, bytes.data(), bytes.size(), off_t(offset));
  if (n != ssize_t(bytes.size())) return Fail(out, WriteFailure::kWrite, n < 0 ? errno : ENOSPC);
  return true;
}

// Back to `offset`, dropping what was written after it.
bool CutBackTo(Out& out, uint64_t offset) {
  if (!Flush(out)) return false;
  if (ftruncate(out.fd, off_t(offset)) != 0 || lseek(out.fd, off_t(offset), SEEK_SET) != off_t(offset))
    return Fail(out, WriteFailure::kWrite, errno);
  out.at = offset;
  out.flushedTo = std::min(out.flushedTo, offset);
  return true;
}

// The old archive's bytes, moved by the kernel where it can (a clone or an in-kernel copy).
bool CopyRange(Out& out, int from, uint64_t fromAt, uint64_t length) {
  if (!Flush(out)) return false;
  loff_t in = loff_t(fromAt);
  uint64_t done = 0;
  while (done < length) {
    ssize_t n = copy_file_range(from, &in, out.fd, nullptr, std::min<uint64_t>(length - done, kWriteBackStretch), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
    if (n < 0) return Fail(out, WriteFailure::kWrite, errno);
    if (n == 0) return Fail(out, WriteFailure::kOldArchive, 0);
    done += uint64_t(n);
    out.at += uint64_t(n);
    StartWriteBack(out);
  }
  std::string chunk;
  while (done < length) {
    uint64_t count = std::min(length - done, kBufferBytes);
    if (!ReadFully(from, fromAt + done, count, chunk)) return Fail(out, WriteFailure::kOldArchive, errno);
    if (!Put(out, chunk)) return false;
    done += count;
  }
  return Flush(out);
}

}  // namespace

uint64_t StoredSize(const NewEntry& entry) {
  if (entry.kind == NewKind::kFile) return entry.size;
  return entry.kind == NewKind::kLink ? entry.linkTarget.length : 0;
}

bool ReadKept(const WritePlan& plan, const KeptEntry& kept, ReadWindow& window, Entry& entry) {
  return plan.old && EntryAt(*plan.old, kept.centralAt, window, entry) == Status::Ok;
}

uint32_t DosDateTime(int64_t seconds) {
  time_t when = time_t(seconds);
  std::tm parts{};
  localtime_r(&when, &parts);
  if (parts.tm_year < 80) return (0 << 25) | (1 << 21) | (1 << 16);  // 1980-01-01 00:00
  uint32_t date = uint32_t(((parts.tm_year - 80) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
  uint32_t time = uint32_t((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
  return date << 16 | time;
}

namespace {

// Traditional PKWARE encryption, byte by byte after the 12-byte header.
struct Scrambler {
  ZipCryptoKeys keys;
  void Encrypt(std::string& data) { ZipCryptoEncrypt(keys, reinterpret_cast<uint8_t*>(data.data()), data.size()); }
};

struct NewWrite {
  const NewEntry* entry = nullptr;
  LocalFields local;
  uint64_t headerAt = 0;
  uint64_t dataAt = 0;
  bool encrypted = false;
  Scrambler scrambler;
};

std::string SourceText(const WritePlan& plan, const NewWrite& write) {
  return std::string(SourceOf(plan, *write.entry));
}

// What a new entry's headers take from the entry itself: its name and time.
LocalFields NamedFields(const WritePlan& plan, const NewEntry& entry) {
  LocalFields fields;
  fields.name = NameOf(plan, entry);
  uint32_t stamp = DosDateTime(entry.mtime);
  fields.dosDate = uint16_t(stamp >> 16);
  fields.dosTime = uint16_t(stamp);
  fields.mtime = entry.mtime;
  return fields;
}

LocalFields FieldsOf(const WritePlan& plan, const NewEntry& entry, int level, bool encrypted) {
  LocalFields fields = NamedFields(plan, entry);
  fields.flags = uint16_t((entry.utf8 ? 0x0800 : 0) | (encrypted ? 0x0009 : 0));
  bool stored = entry.kind != NewKind::kFile || level == 0 || entry.size == 0;
  fields.method = stored ? 0 : 8;
  // Bits 1 and 2 tell a deflated entry's level: maximum, fast or super fast.
  if (!stored && level >= 8) fields.flags |= 0x0002;
  if (!stored && level == 2) fields.flags |= 0x0004;
  if (!stored && level == 1) fields.flags |= 0x0006;
  fields.zip64 = entry.kind == NewKind::kFile && entry.size >= kZip64SizeFrom;
  return fields;
}

bool StartEntry(Out& out, const WritePlan& plan, NewWrite& write) {
  write.headerAt = out.at;
  if (!Put(out, LocalHeaderRecord(write.local))) return false;
  if (!write.encrypted) {
    write.dataAt = out.at;
    return true;
  }
  // With a data descriptor (bit 3) the check byte is the time's high byte, so the header can
  // be written before the data's CRC is known.
  uint8_t header[ZipCryptoHeaderBytes];
  ZipCryptoStart(write.scrambler.keys, plan.password);
  ZipCryptoMakeHeader(write.scrambler.keys, ZipCryptoCheckByte(write.local.flags, 0, write.local.dosTime), header);
  if (!Put(out, std::string(reinterpret_cast<char*>(header), sizeof header))) return false;
  write.dataAt = out.at;
  return true;
}

// The sizes and CRC: in a data descriptor after an encrypted entry's data, else patched into
// the local header.
bool EndEntry(Out& out, NewWrite& write) {
  write.local.packed = out.at - write.dataAt + (write.encrypted ? 12 : 0);
  if (write.encrypted) return Put(out, DataDescriptorBytes(write.local));
  if (!write.local.zip64 && (write.local.packed > 0xFFFFFFFFu || write.local.size > 0xFFFFFFFFu))
    return Fail(out, WriteFailure::kWrite, EFBIG);
  return PatchAt(out, write.headerAt, LocalHeaderRecord(write.local));
}

bool PutData(Out& out, NewWrite& write, std::string& data) {
  if (write.encrypted) write.scrambler.Encrypt(data);
  return Put(out, data);
}

// A file whose deflated data came out no smaller than itself is stored instead: read again.
bool StoreFile(Out& out, const WritePlan& plan, NewWrite& write) {
  if (!CutBackTo(out, write.headerAt)) return false;
  write.local.method = 0;
  write.local.flags &= uint16_t(~0x0006);
  write.local.crc = 0;
  write.local.size = 0;
  if (!StartEntry(out, plan, write)) return false;
  int fd = open(CTextOf(plan.texts, write.entry->source), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Fail(out, WriteFailure::kSourceRead, errno, SourceText(plan, write));
  std::string chunk;
  uint32_t crc = 0;
  bool sound = true;
  for (uint64_t done = 0; sound && done < write.entry->size; done += chunk.size()) {
    uint64_t count = std::min(write.entry->size - done, kBufferBytes);
    if (!ReadFully(fd, done, count, chunk)) {
      sound = Fail(out, errno ? WriteFailure::kSourceRead : WriteFailure::kSourceChanged, errno, SourceText(plan, write));
      break;
    }
    crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), uInt(chunk.size())));
    sound = PutData(out, write, chunk);
  }
  close(fd);
  if (!sound) return false;
  write.local.size = write.entry->size;
  write.local.crc = crc;
  return EndEntry(out, write);
}

// A whole file the pool found no smaller deflated comes back as it is: its header, already
// written, says so (the same length: only the method and its level bits change).
bool StoreInstead(Out& out, NewWrite& write) {
  write.local.method = 0;
  write.local.flags &= uint16_t(~0x0006);
  return PatchAt(out, write.headerAt, LocalHeaderRecord(write.local));
}

// A file that cannot be opened at all is left out, its pieces drained and its header taken
// back; one that fails later, once read from, fails the whole archive.
bool SkipUnopened(Out& out, CompressPool* pool, PoolPiece& piece, NewWrite& write, bool& skipped) {
  while (!piece.last && NextPiece(pool, piece)) {
  }
  skipped = true;
  return CutBackTo(out, write.headerAt);
}

bool WriteFileData(Out& out, const WritePlan& plan, CompressPool* pool, size_t index, NewWrite& write,
                   bool& skipped) {
  PoolPiece piece;
  uint64_t raw = 0;
  uint32_t crc = 0;
  do {
    if (!NextPiece(pool, piece)) return Fail(out, WriteFailure::kSourceRead, EIO, SourceText(plan, write));
    if (piece.unopened && raw == 0) {
      int error = piece.error;
      if (!SkipUnopened(out, pool, piece, write, skipped)) return false;
      if (plan.entrySkipped) plan.entrySkipped(index, error);
      return true;
    }
    if (piece.error) return Fail(out, WriteFailure::kSourceRead, piece.error, SourceText(plan, write));
    if (piece.changed) return Fail(out, WriteFailure::kSourceChanged, 0, SourceText(plan, write));
    if (piece.stored && !StoreInstead(out, write)) return false;
    crc = raw == 0 ? piece.crc : uint32_t(crc32_combine(crc, piece.crc, z_off_t(piece.rawBytes)));
    raw += piece.rawBytes;
    if (!PutData(out, write, piece.data)) return false;
    if (plan.progress) plan.progress(index, raw, write.entry->size);
  } while (!piece.last);
  write.local.crc = crc;
  write.local.size = raw;
  uint64_t packed = out.at - write.dataAt;
  if (write.local.method == 8 && packed >= raw) {
    uint32_t found = crc;
    if (!StoreFile(out, plan, write)) return false;
    // The second read must find the bytes of the first.
    if (write.local.crc != found) return Fail(out, WriteFailure::kSourceChanged, 0, SourceText(plan, write));
    return true;
  }
  return EndEntry(out, write);
}

bool WriteNew(Out& out, const WritePlan& plan, CompressPool* pool, size_t index, WrittenEntry& written) {
  const NewEntry& entry = plan.added[index];
  NewWrite write;
  write.entry = &entry;
  write.encrypted = !plan.password.empty() && entry.kind == NewKind::kFile;
  write.local = FieldsOf(plan, entry, out.levels[index], write.encrypted);
  if (!StartEntry(out, plan, write)) return false;
  bool sound = true, skipped = false;
  if (entry.kind == NewKind::kFile) {
    sound = WriteFileData(out, plan, pool, index, write, skipped);
    if (sound && skipped) {
      written.skipped = true;
      return true;
    }
  } else {
    std::string data(entry.kind == NewKind::kLink ? TextOf(plan.texts, entry.linkTarget) : "");
    write.local.crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    write.local.size = data.size();
    sound = PutData(out, write, data) && EndEntry(out, write);
  }
  if (!sound) return false;
  written = WrittenEntry{write.headerAt, write.local.packed, write.local.crc, write.local.flags,
                         uint8_t(write.local.method), false};
  out.result->methods[index] = uint8_t(write.local.method);
  if (plan.entryDone) plan.entryDone(index, write.local.method, write.local.packed);
  return true;
}

// Kept entries that lie one after another in the old archive are copied as one range: an
// update of many entries costs a copy a run, not one an entry. `i` moves to the run's last item.
bool WriteKeptRun(Out& out, const WritePlan& plan, size_t& i, std::vector<WrittenEntry>& written) {
  uint64_t runFrom = 0, runTo = 0, newFrom = out.at;
  size_t j = i;
  for (; j < plan.order.size() && plan.order[j].kept; ++j) {
    Entry entry;
    if (!ReadKept(plan, plan.kept[plan.order[j].index], out.oldDirectory, entry))
      return Fail(out, WriteFailure::kOldArchive, 0, StatusText(Status::DirectoryDamaged));
    EntryPlace place;
    Status status = LocateEntry(*plan.old, entry, place, out.oldWindow);
    if (status != Status::Ok) return Fail(out, WriteFailure::kOldArchive, 0, StatusText(status));
    if (j == i) runFrom = runTo = place.headerAt;
    else if (place.headerAt != runTo) break;
    written[j] = WrittenEntry{newFrom + (place.headerAt - runFrom), place.spanEnd - place.headerAt, 0, 0, 0, false};
    runTo = place.spanEnd;
  }
  i = j - 1;
  // A mapped old archive gives its pages back as the copy goes on, so memory stays flat
  // whatever the archive's size.
  if (runTo > out.oldReleased) {
    ReleaseRange(*plan.old, out.oldReleased, runTo - out.oldReleased);
    out.oldReleased = runTo;
  }
  return CopyRange(out, plan.old->fd, runFrom, runTo - runFrom);
}

bool CentralOf(const WritePlan& plan, const PlanItem& item, const WrittenEntry& written, ReadWindow& window,
               std::string& bytes) {
  if (item.kept) {
    Entry entry;
    if (!ReadKept(plan, plan.kept[item.index], window, entry)) return false;
    bytes = KeptCentralBytes(entry, written.offset);
    return true;
  }
  const NewEntry& entry = plan.added[item.index];
  LocalFields fields = NamedFields(plan, entry);
  fields.flags = written.flags;
  fields.method = written.method;
  fields.crc = written.crc;
  fields.packed = written.packed;
  fields.size = StoredSize(entry);
  bytes = NewCentralBytes(fields, entry.mode, entry.kind == NewKind::kDirectory, written.offset);
  return true;
}

bool WriteDirectory(Out& out, const WritePlan& plan, const std::vector<WrittenEntry>& written) {
  uint64_t start = out.at, count = 0;
  ReadWindow window = DirectoryWindow();
  std::string bytes;
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i].skipped) continue;
    if (!CentralOf(plan, plan.order[i], written[i], window, bytes))
      return Fail(out, WriteFailure::kOldArchive, 0, StatusText(Status::DirectoryDamaged));
    if (!Put(out, bytes)) return false;
    ++count;
  }
  std::string end = EndRecordsBytes(count, start, out.at - start, plan.comment, out.at);
  // Past its own signature the end record must hold no other (its length and comment can make
  // one), or readers would take the wrong record.
  size_t record = end.size() - EndRecordBytes - plan.comment.size();
  if (end.find(std::string("PK\x05\x06", 4), record + 1) != std::string::npos)
    return Fail(out, WriteFailure::kCheck, 0, "the comment holds the end record's signature");
  if (!Put(out, end)) return false;
  return Flush(out);
}

}  // namespace

bool WriteArchive(const WritePlan& plan, int workFd, WriteResult& result) {
  result = WriteResult{};
  result.methods.assign(plan.added.size(), 0);
  Out out;
  out.fd = workFd;
  out.result = &result;
  if (plan.texts.failed) return Fail(out, WriteFailure::kWrite, ENOMEM);
  // The pool's files are the added files in the order's order, found again by their index.
  std::vector<uint32_t> files;
  out.levels.resize(plan.added.size());
  for (const PlanItem& item : plan.order) {
    if (item.kept) continue;
    const NewEntry& entry = plan.added[item.index];
    int8_t& level = out.levels[item.index];
    level = entry.level;
    if (entry.kind != NewKind::kFile) continue;
    if (level > 0 && entry.size > kWholeLimit && LooksIncompressible(std::string(SourceOf(plan, entry)), entry.size))
      level = 0;
    files.push_back(uint32_t(item.index));
  }
  auto sourceAt = [&plan, &out, &files](size_t i) {
    const NewEntry& entry = plan.added[files[i]];
    return PoolSource{CTextOf(plan.texts, entry.source), entry.size, out.levels[files[i]]};
  };
  CompressPool* pool = StartCompressPool(files.size(), sourceAt, plan.workers);
  std::vector<WrittenEntry> written(plan.order.size());
  bool sound = plan.prefixSize == 0 || Put(out, std::string(reinterpret_cast<const char*>(plan.prefix), plan.prefixSize));
  for (size_t i = 0; sound && i < plan.order.size(); ++i) {
    const PlanItem& item = plan.order[i];
    sound = item.kept ? WriteKeptRun(out, plan, i, written) : WriteNew(out, plan, pool, item.index, written[i]);
  }
  StopCompressPool(pool);
  sound = sound && WriteDirectory(out, plan, written);
  if (!sound) return false;
  std::string problem;
  if (!CheckWrittenArchive(plan, workFd, written, out.at, problem)) {
    Fail(out, WriteFailure::kCheck, 0, problem);
    return false;
  }
  return true;
}

std::string CommentInCodePage437(const std::string& typed) {
  if (!platform::IsUtf8(typed)) return typed;
  std::string dos;
  std::string_view rest = typed;
  while (!rest.empty()) {
    char32_t chars[8];
    size_t count = 0, used = 0;
    do {
      char32_t code = 0;
      size_t take = platform::Utf8Character(rest.substr(used), code);
      if (take == 0) break;
      chars[count++] = code;
      used += take;
      // Combining marks (U+0300-U+036F) go with the character before them.
    } while (count < 8 && used < rest.size() && [&] {
      char32_t next = 0;
      platform::Utf8Character(rest.substr(used), next);
      return next >= 0x300 && next <= 0x36F;
    }());
    if (used == 0) break;
    uint8_t byte = 0;
    if (count == 1 && chars[0] < 0x80) byte = uint8_t(chars[0]);
    else if (count == 1 && platform::UnicodeToCp437(chars[0], byte)) {}
    else byte = platform::Cp437Shown(chars, count);
    dos += char(byte);
    rest.remove_prefix(used);
  }
  return dos;
}

std::string PasswordAsUtf8(const std::string& given) {
  if (platform::IsUtf8(given)) return given;
  return platform::Cp437ToUtf8(given);
}

}  // namespace zip
