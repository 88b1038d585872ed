#include "pkunzip_read.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "pkunzip_state.h"
#include "toolkit.h"
#include "zip/reader.h"
#include "zip/records.h"

namespace pkunzip {

namespace {

// Entries up to this size are decoded into memory at once (the fastest way
// for the small ones); larger ones are streamed, which is as fast for them
// and keeps memory flat whatever their size.
constexpr uint64_t kBufferedBytes = 1u << 20;
constexpr uint64_t kTestedWholeBytes = 1u << 20;

zip::Target* Placing = nullptr;
zip::OverlapGuard Guard;

zip::ReadOptions Options() {
  zip::ReadOptions options;
  options.hasPassword = Unzip.command.hasPassword;
  options.password = Unzip.command.password;
  options.guard = &Guard;
  return options;
}

std::vector<uint8_t>& Buffer(uint64_t size) {
  thread_local std::vector<uint8_t> buffer;
  if (buffer.size() < std::max<uint64_t>(size, 1)) buffer.resize(std::max<uint64_t>(size, 1));
  return buffer;
}

bool WriteSink(void* context, const uint8_t* data, size_t size) {
  Job& job = *static_cast<Job*>(context);
  if (!WriteFully(job.file.fd, data, size)) {
    job.writeError = errno ? errno : EIO;
    return false;
  }
  job.progress += size;
  return true;
}

bool CountSink(void* context, const uint8_t*, size_t size) {
  static_cast<Job*>(context)->progress += size;
  return true;
}

void ReadIntoFile(Job& job) {
  zip::ReadOptions options = Options();
  uint64_t size = job.entry.uncompressedSize;
  if (size <= kBufferedBytes) {
    std::vector<uint8_t>& buffer = Buffer(size);
    job.status = zip::ReadEntryInto(Unzip.archive, job.entry, options, buffer.data(), size);
    if (job.status == zip::Status::Ok && !WriteFully(job.file.fd, buffer.data(), size))
      job.writeError = errno ? errno : EIO;
    return;
  }
  options.sink = WriteSink;
  options.sinkContext = &job;
  job.status = zip::ReadEntry(Unzip.archive, job.entry, options);
}

void ReadLink(Job& job) {
  uint64_t size = job.entry.uncompressedSize;
  if (size == 0 || size > kMostLinkBytes) {
    job.status = zip::Status::DataCorrupt;
    return;
  }
  std::vector<uint8_t>& buffer = Buffer(size);
  job.status = zip::ReadEntryInto(Unzip.archive, job.entry, Options(), buffer.data(), size);
  job.linkTarget.assign(reinterpret_cast<const char*>(buffer.data()), size);
}

// The archive's pages up to the entry's data end are done with, as far as
// the entries come in order: an entry smaller than a page gives back nothing
// on its own.
std::atomic<uint64_t> ReleasedUpTo{0};
constexpr uint64_t kReleaseStretch = 1u << 20;

void Release(const zip::Entry& entry) {
  uint64_t end = entry.localAt + entry.compressedSize, from = ReleasedUpTo.load();
  if (end < from + kReleaseStretch) {
    if (end > from) return;
    from = entry.localAt;
  }
  ReleasedUpTo = end;
  zip::ReleaseRange(Unzip.archive, from, end - from);
}

}  // namespace

void StartReading(zip::Target* target) {
  Placing = target;
  zip::StartGuard(Unzip.archive, Guard);
}

void ExtractWork(Job& job) {
  if (job.kind == JobKind::kLink) {
    ReadLink(job);
  } else if (!zip::StartWorkFile(*Placing, job.file)) {
    job.writeError = errno;
  } else {
    ReadIntoFile(job);
    if (job.status == zip::Status::Ok && job.writeError == 0 &&
        !zip::SetFileStamp(job.file, job.modified, zip::FileModeOf(zip::EntryHost(job.entry), job.entry.externalAttributes)))
      job.writeError = errno;
  }
  Release(job.entry);
}

void TestWork(Job& job) {
  zip::ReadOptions options = Options();
  uint64_t size = job.entry.uncompressedSize;
  if (size <= kTestedWholeBytes) {
    job.status = zip::ReadEntryInto(Unzip.archive, job.entry, options, Buffer(size).data(), size);
  } else {
    options.sink = CountSink;
    options.sinkContext = &job;
    job.status = zip::ReadEntry(Unzip.archive, job.entry, options);
  }
  Release(job.entry);
}

int64_t EntryTime(const zip::Entry& entry) {
  zip::UnixTimes times;
  zip::ParseUnixExtras(entry.extra, times);
  if (times.hasModified) return times.modified;
  return zip::DosTimeToUnix(entry.dosDate, entry.dosTime);
}

bool EntryIsLink(const zip::Entry& entry) {
  return zip::EntryHost(entry) == zip::HostUnix && S_ISLNK(mode_t(entry.externalAttributes >> 16));
}

}  // namespace pkunzip
