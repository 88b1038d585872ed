// New entries compressed by a pool of workers, their results handed back in archive order.
// A file up to kWholeLimit is one task, deflated whole by libdeflate; a larger one is cut into
// kChunkBytes pieces that zlib deflates independently, each primed with the 32 KiB before it
// and ended on a byte boundary (a sync flush), so the pieces join into one deflate stream. The
// cut depends on the file alone, never on the number of workers: the archive is the same
// whatever that number. At most a window of tasks is in flight, so memory stays bounded by the
// workers' buffers whatever the sizes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zip {

constexpr uint64_t kWholeLimit = 2u << 20;
constexpr uint64_t kChunkBytes = 1u << 20;

struct PoolSource {
  const char* path = nullptr;  // a regular file, read by the workers; held by the caller
  uint64_t size = 0; // as found; a file that is found otherwise when read is an error
  int level = 6;     // 0 stores
};

// One task's output: a whole entry's data, or one piece of it.
struct PoolPiece {
  size_t source = 0;      // index into the sources
  bool last = false;      // the entry's last piece
  std::string data;       // compressed (or stored) bytes
  uint32_t crc = 0;       // of the source bytes this piece read
  uint64_t rawBytes = 0;  // the source bytes it read
  int error = 0;          // errno of a failed read, or EIO
  bool changed = false;   // the file's size differed from the one found
  bool unopened = false;  // the file could not be opened at all (error says why)
  bool stored = false;    // a whole file that deflate made no smaller: its bytes as they are
};

struct CompressPool;

// The source `i` of a pool: asked for again when needed, so that a pool over many files holds no
// copy of them. Called from the workers' threads: it must only read.
using PoolSourceAt = std::function<PoolSource(size_t i)>;

// Starts `workers` threads (at least 1) over `count` sources, in order.
CompressPool* StartCompressPool(size_t count, PoolSourceAt sourceAt, int workers);
// The next piece in archive order; false once every source was handed back.
bool NextPiece(CompressPool* pool, PoolPiece& piece);
// Stops the workers (those at work finish their task) and frees the pool.
void StopCompressPool(CompressPool* pool);

// Whether a large file looks like data that deflate cannot make smaller (compressed or
// encrypted already): three samples of it, at its start, middle and end, each barely shrink.
// Such a file is stored at once instead of deflated in vain and stored after all.
bool LooksIncompressible(const std::string& path, uint64_t size);

// The number of workers a run uses unless told: one a processor, KESTRAL_ZIP_WORKERS overrides.
int DefaultWorkers();

// Reads `count` bytes at `offset` of an open file; false on a short read or error (errno set).
bool ReadFully(int fd, uint64_t offset, uint64_t count, std::string& into);

}  // namespace zip
