// The history of the LZ77 methods written here: a ring the decoder writes into and the caller's
// output is filled from. It holds what is not yet handed out and the distance the method reaches
// back; the total is held to the entry's declared size.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "zip/methods/bit_input.h"
#include "zip/methods/method.h"

namespace zip {

struct LzWindow {
  std::unique_ptr<uint8_t[]> ring;
  size_t size = 0;  // a power of two, at least twice the farthest distance
  uint64_t written = 0;
  uint64_t flushed = 0;
  uint64_t bound = 0;
};

// A zeroed ring: some methods reach back before the start and find zeros there.
inline bool StartWindow(LzWindow& w, size_t size, uint64_t bound) {
  w.ring.reset(new (std::nothrow) uint8_t[size]());
  w.size = size;
  w.bound = bound;
  return w.ring != nullptr;
}

inline size_t WindowPending(const LzWindow& w) { return size_t(w.written - w.flushed); }
inline size_t WindowRoom(const LzWindow& w) { return w.size / 2 - std::min(w.size / 2, WindowPending(w)); }
// Room for n more bytes within the declared size.
inline bool WithinBound(const LzWindow& w, uint64_t n) { return n <= w.bound - w.written; }

inline void PutByte(LzWindow& w, uint8_t byte) { w.ring[w.written++ & (w.size - 1)] = byte; }

// Copies n bytes from `distance` back; n at most WindowRoom. Overlap repeats, as LZ77 means.
inline void CopyMatch(LzWindow& w, size_t distance, size_t n) {
  const size_t mask = w.size - 1;
  size_t to = w.written & mask;
  size_t from = (w.written - distance) & mask;
  w.written += n;
  if (distance >= 8 && to + n + 8 <= w.size && from + n + 8 <= w.size) {
    uint8_t* ring = w.ring.get();
    for (size_t i = 0; i < n; i += 8) std::memcpy(ring + to + i, ring + from + i, 8);
    return;
  }
  for (; n > 0; --n) {
    w.ring[to] = w.ring[from];
    to = (to + 1) & mask;
    from = (from + 1) & mask;
  }
}

// Hands out what the caller's buffer takes.
inline void FlushWindow(LzWindow& w, DecodeBuffers& b) {
  while (w.flushed < w.written && b.outUsed < b.outSize) {
    const size_t at = w.flushed & (w.size - 1);
    const size_t n = std::min({WindowPending(w), w.size - at, b.outSize - b.outUsed});
    std::memcpy(b.out + b.outUsed, w.ring.get() + at, n);
    b.outUsed += n;
    w.flushed += n;
  }
}

// What every LZ decoder's feed does before its next step: hands out a window filled past a
// quarter, copies what is left of the match in hand, and ends the stream once its declared size
// is out. True with status set when the feed must return; false when room for a step is there.
inline bool SettleWindow(LzWindow& w, uint32_t& matchLeft, uint32_t distance, bool& ended,
                         DecodeBuffers& b, DecodeStatus& status) {
  for (;;) {
    if (WindowPending(w) >= w.size / 4) FlushWindow(w, b);
    if (matchLeft == 0) break;
    const size_t n = std::min<size_t>(matchLeft, WindowRoom(w));
    if (n == 0) {
      FlushWindow(w, b);
      if (WindowRoom(w) == 0) {
        status = DecodeStatus::OutputFull;
        return true;
      }
      continue;
    }
    CopyMatch(w, distance, n);
    matchLeft -= uint32_t(n);
  }
  if (w.written == w.bound) ended = true;
  if (ended) {
    FlushWindow(w, b);
    status = WindowPending(w) ? DecodeStatus::OutputFull : DecodeStatus::Done;
    return true;
  }
  if (WindowRoom(w) == 0) {
    FlushWindow(w, b);
    if (WindowRoom(w) == 0) {
      status = DecodeStatus::OutputFull;
      return true;
    }
  }
  return false;
}

// The feed of an LZ decoder that reads one step at a time (reduce, implode): the window settled
// before each step, a step of up to stepBits taken once they are held, and a failed step or a
// read past the input's end reported as corrupt after what decoded well is handed out. The
// state holds window, bits, matchLeft, distance and a stage whose End the settling sets.
template <class State, class TakeStep>
DecodeStatus FeedLzSteps(State& s, DecodeBuffers& b, int stepBits, TakeStep takeStep) {
  using Stage = decltype(s.stage);
  for (;;) {
    bool ended = s.stage == Stage::End;
    DecodeStatus status;
    if (SettleWindow(s.window, s.matchLeft, s.distance, ended, b, status)) {
      if (ended) s.stage = Stage::End;
      return status;
    }
    if (!StepReady(s.bits, b, stepBits)) {
      FlushWindow(s.window, b);
      return DecodeStatus::NeedInput;
    }
    if (!takeStep() || s.bits.overrun) {
      FlushWindow(s.window, b);
      return DecodeStatus::Corrupt;
    }
  }
}

}  // namespace zip
