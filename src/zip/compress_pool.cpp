#include "zip/compress_pool.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace zip {
namespace {

constexpr uint64_t kDictionaryBytes = 32u << 10;
// Small files go to a worker several at a time, so that the workers do not queue on the pool's
// lock once a file.
constexpr uint64_t kGroupBytes = 1u << 20;
constexpr size_t kGroupFiles = 64;

// A piece of one file, or (whole) `count` whole files from `source` on.
struct Task {
  size_t source = 0;
  size_t count = 1;
  uint64_t offset = 0;
  uint64_t length = 0;
  bool whole = false;
  bool last = false;
};

struct Slot {
  bool done = false;
  std::vector<PoolPiece> pieces;
  size_t next = 0;  // the next piece handed back
};

}  // namespace

struct CompressPool {
  PoolSourceAt sourceAt;
  std::vector<Task> tasks;
  std::vector<Slot> slots;  // task i's result waits in slots[i % size]
  size_t nextTask = 0;      // the next one a worker takes
  size_t nextHanded = 0;    // the next one handed back
  bool stopping = false;
  std::mutex lock;
  std::condition_variable workReady;
  std::condition_variable pieceReady;
  std::vector<std::thread> workers;
};

namespace {

std::vector<Task> CutIntoTasks(size_t count, const PoolSourceAt& sourceAt) {
  std::vector<Task> tasks;
  for (size_t i = 0; i < count; ++i) {
    PoolSource source = sourceAt(i);
    uint64_t size = source.size;
    // Stored data is read in pieces too: it needs no whole buffer.
    uint64_t whole = source.level == 0 ? kChunkBytes : kWholeLimit;
    if (size <= whole) {
      Task* group = tasks.empty() ? nullptr : &tasks.back();
      bool joins = group && group->whole && group->source + group->count == i && group->count < kGroupFiles &&
                   group->length + size <= kGroupBytes;
      if (joins) {
        ++group->count;
        group->length += size;
      } else {
        tasks.push_back(Task{i, 1, 0, size, true, true});
      }
      continue;
    }
    for (uint64_t at = 0; at < size; at += kChunkBytes) {
      uint64_t length = std::min(kChunkBytes, size - at);
      tasks.push_back(Task{i, 1, at, length, false, at + length == size});
    }
  }
  return tasks;
}

// Up to `count` bytes at `offset`, fewer only at the file's end: how many, or -1 on an error
// (errno set).
int64_t ReadUpTo(int fd, uint64_t offset, uint64_t count, std::string& into) {
  into.resize(count);
  uint64_t done = 0;
  while (done < count) {
    ssize_t got = pread(fd, into.data() + done, count - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += uint64_t(got);
  }
  return int64_t(done);
}

// Reads `count` bytes at `offset`, and with `toEnd` asks for one byte more in the same call:
// a file that grew since it was found is refused too, and a small file costs a single read.
// False on an error (errno set) or a file found shorter or longer (errno 0).
bool ReadPiece(int fd, uint64_t offset, uint64_t count, bool toEnd, std::string& into) {
  int64_t got = ReadUpTo(fd, offset, count + (toEnd ? 1 : 0), into);
  if (got < 0) return false;
  errno = 0;
  into.resize(count);
  return uint64_t(got) == count;
}

// Each worker keeps one compressor for the level it last used: making one costs more than
// compressing a small file.
struct Compressor {
  libdeflate_compressor* state = nullptr;
  int level = 0;
  ~Compressor() {
    if (state) libdeflate_free_compressor(state);
  }
};

thread_local Compressor WorkerCompressor;

bool DeflateWhole(const std::string& in, int level, std::string& out) {
  level = std::clamp(level, 1, 12);
  Compressor& compressor = WorkerCompressor;
  if (!compressor.state || compressor.level != level) {
    if (compressor.state) libdeflate_free_compressor(compressor.state);
    compressor.state = libdeflate_alloc_compressor(level);
    compressor.level = level;
  }
  if (!compressor.state) return false;
  out.resize(libdeflate_deflate_compress_bound(compressor.state, in.size()));
  size_t made = libdeflate_deflate_compress(compressor.state, in.data(), in.size(), out.data(), out.size());
  out.resize(made);
  out.shrink_to_fit();
  return made > 0;
}

// One piece of a larger file: a raw deflate stream primed with the bytes before it, ended by a
// sync flush (the last by the stream's end), so that pieces simply follow one another.
bool DeflatePiece(const std::string& in, size_t primed, int level, bool last, std::string& out) {
  z_stream stream{};
  if (deflateInit2(&stream, std::clamp(level, 1, 9), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  bool sound = primed == 0 ||
               deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(in.data()), uInt(primed)) == Z_OK;
  out.resize(deflateBound(&stream, uLong(in.size() - primed)) + 16);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + primed));
  stream.avail_in = uInt(in.size() - primed);
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  int result = sound ? deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH) : Z_STREAM_ERROR;
  sound = sound && (last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0);
  out.resize(out.size() - stream.avail_out);
  out.shrink_to_fit();
  deflateEnd(&stream);
  return sound;
}

void RunTask(const PoolSource& source, const Task& task, PoolPiece& piece) {
  piece.source = task.source;
  piece.last = task.last;
  int fd = open(source.path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    piece.error = errno;
    piece.unopened = true;
    return;
  }
  uint64_t primed = task.whole || source.level == 0 ? 0 : std::min(task.offset, kDictionaryBytes);
  std::string in;
  if (!ReadPiece(fd, task.offset - primed, task.length + primed, task.last, in)) {
    // A short or long read is a file that changed since it was found.
    piece.changed = errno == 0;
    piece.error = errno;
  }
  close(fd);
  if (piece.error || piece.changed) return;
  piece.rawBytes = task.length;
  piece.crc = libdeflate_crc32(0, in.data() + primed, size_t(task.length));
  bool packed = true;
  if (source.level == 0 || (task.length == 0 && task.whole)) {
    piece.data = std::move(in);
  } else if (task.whole) {
    packed = DeflateWhole(in, source.level, piece.data);
    // Stored after all, from the bytes in hand: no second read of the file.
    if (packed && piece.data.size() >= in.size()) {
      piece.data = std::move(in);
      piece.stored = true;
    }
  } else {
    packed = DeflatePiece(in, size_t(primed), source.level, task.last, piece.data);
  }
  if (!packed) piece.error = ENOMEM;
}

void Work(CompressPool* pool) {
  std::unique_lock<std::mutex> hold(pool->lock);
  while (true) {
    pool->workReady.wait(hold, [&] {
      return pool->stopping ||
             (pool->nextTask < pool->tasks.size() && pool->nextTask < pool->nextHanded + pool->slots.size());
    });
    if (pool->stopping) return;
    size_t index = pool->nextTask++;
    hold.unlock();
    const Task& task = pool->tasks[index];
    std::vector<PoolPiece> pieces(task.whole ? task.count : 1);
    if (task.whole) {
      for (size_t i = 0; i < task.count; ++i) {
        PoolSource source = pool->sourceAt(task.source + i);
        RunTask(source, Task{task.source + i, 1, 0, source.size, true, true}, pieces[i]);
      }
    } else {
      RunTask(pool->sourceAt(task.source), task, pieces[0]);
    }
    hold.lock();
    Slot& slot = pool->slots[index % pool->slots.size()];
    slot.pieces = std::move(pieces);
    slot.done = true;
    if (index == pool->nextHanded) pool->pieceReady.notify_one();
  }
}

}  // namespace

bool LooksIncompressible(const std::string& path, uint64_t size) {
  constexpr uint64_t kSample = 32u << 10;
  if (size < 4 * kSample) return false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
  bool incompressible = compressor != nullptr;
  std::string sample, packed(libdeflate_deflate_compress_bound(compressor, kSample), '\0');
  for (uint64_t at : {uint64_t(0), size / 2, size - kSample}) {
    if (!incompressible) break;
    if (!ReadFully(fd, at, kSample, sample)) {
      incompressible = false;
      break;
    }
    size_t made = libdeflate_deflate_compress(compressor, sample.data(), sample.size(), packed.data(), packed.size());
    incompressible = made == 0 || made * 100 >= kSample * 98;
  }
  if (compressor) libdeflate_free_compressor(compressor);
  close(fd);
  return incompressible;
}

bool ReadFully(int fd, uint64_t offset, uint64_t count, std::string& into) {
  int64_t got = ReadUpTo(fd, offset, count, into);
  if (got < 0) return false;
  errno = 0;
  return uint64_t(got) == count;
}

int DefaultWorkers() {
  if (const char* given = std::getenv("KESTRAL_ZIP_WORKERS")) {
    int workers = std::atoi(given);
    if (workers >= 1) return std::min(workers, 256);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

CompressPool* StartCompressPool(size_t count, PoolSourceAt sourceAt, int workers) {
  CompressPool* pool = new CompressPool;
  pool->sourceAt = std::move(sourceAt);
  pool->tasks = CutIntoTasks(count, pool->sourceAt);
  workers = std::max(1, workers);
  // A few results more than workers wait to be written: enough to keep every worker busy while
  // one large entry is written, few enough to bound the memory.
  pool->slots.resize(size_t(workers) + 4);
  for (int i = 0; i < workers; ++i) pool->workers.emplace_back(Work, pool);
  return pool;
}

bool NextPiece(CompressPool* pool, PoolPiece& piece) {
  std::unique_lock<std::mutex> hold(pool->lock);
  if (pool->nextHanded >= pool->tasks.size()) return false;
  Slot& slot = pool->slots[pool->nextHanded % pool->slots.size()];
  pool->pieceReady.wait(hold, [&] { return slot.done; });
  piece = std::move(slot.pieces[slot.next++]);
  if (slot.next < slot.pieces.size()) return true;
  slot = Slot{};
  ++pool->nextHanded;
  pool->workReady.notify_one();
  return true;
}

void StopCompressPool(CompressPool* pool) {
  if (!pool) return;
  {
    std::lock_guard<std::mutex> hold(pool->lock);
    pool->stopping = true;
  }
  pool->workReady.notify_all();
  for (std::thread& worker : pool->workers) worker.join();
  delete pool;
}

}  // namespace zip
