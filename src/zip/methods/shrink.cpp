// Method 1: Shrink, PKZIP 1's LZW. Codes start at 9 bits and grow to 13 when the stream says so
// (code 256, then 1); code 256 then 2 frees the codes no other code extends (a partial clear).
// Every code read but the first makes a new one, at the lowest free number above 256: the last
// code's bytes and this one's first. The stream ends with the declared size.
#include <algorithm>
#include <cstring>
#include <new>

#include "zip/methods/bit_input.h"
#include "zip/methods/decoders.h"

namespace zip {
namespace {

constexpr int kCodes = 8192, kEscape = 256, kMaxBits = 13;
constexpr uint16_t kFree = 0xffff;

enum class Stage { First, Code, Escape, End };

struct ShrinkState {
  uint16_t parent[kCodes];
  uint8_t value[kCodes];
  uint8_t string[kCodes];  // the current code's bytes, from `pending` to the end
  bool hasChild[kCodes];
  size_t pending = kCodes;
  BitInput bits;
  Stage stage = Stage::First;
  int codeBits = 9;
  int lastFree = kEscape;  // the search for a free code starts above it
  int oldCode = 0;
  uint8_t firstByte = 0;  // of the last code's bytes
  uint64_t left = 0;      // of the declared size
};

bool ShrinkInit(void** state, const MethodParams& params) {
  auto* s = new (std::nothrow) ShrinkState;
  if (!s) return false;
  for (int code = 0; code < kCodes; ++code) {
    s->parent[code] = code < kEscape ? kEscape : kFree;  // a byte's code ends every chain
    s->value[code] = uint8_t(code);
    s->hasChild[code] = false;
  }
  s->left = params.uncompressedSize;
  if (s->left == 0) s->stage = Stage::End;
  *state = s;
  return true;
}

// Frees the codes up to the last one given out that no code up to it extends, as Info-ZIP's
// unshrink reads PKZIP's clear (a mark left on a code above stays for the next clear there).
void PartialClear(ShrinkState& s) {
  for (int code = kEscape + 1; code <= s.lastFree; ++code)
    if (s.parent[code] != kFree && s.parent[code] > kEscape) s.hasChild[s.parent[code]] = true;
  for (int code = kEscape + 1; code <= s.lastFree; ++code) {
    if (!s.hasChild[code]) s.parent[code] = kFree;
    s.hasChild[code] = false;
  }
  s.lastFree = kEscape;
}

// Spells out a code into `string`, from its last byte back to its first. A free code met on
// the way (the code this very step defines, or one a clear freed under a code still in use)
// stands for the last code's bytes and their first byte again, as Info-ZIP's unshrink reads
// PKZIP's streams. False for a chain longer than any code can be.
bool Spell(ShrinkState& s, int code) {
  size_t at = kCodes;
  while (code != kEscape) {
    if (at == 0) return false;
    if (s.parent[code] == kFree) {
      s.string[--at] = s.firstByte;
      code = s.oldCode;
    } else {
      s.string[--at] = s.value[code];
      code = s.parent[code];
    }
  }
  s.pending = at;
  s.firstByte = s.string[at];
  return true;
}

// The new code: the last code's bytes and this one's first. None while every code is taken.
void AddCode(ShrinkState& s) {
  int slot = s.lastFree + 1;
  while (slot < kCodes && s.parent[slot] != kFree) ++slot;
  if (slot == kCodes) return;
  s.lastFree = slot;
  s.parent[slot] = uint16_t(s.oldCode);
  s.value[slot] = s.firstByte;
}

// One code; false for bad data. A code's bytes are left pending in `string`.
bool Step(ShrinkState& s) {
  const int code = int(TakeBits(s.bits, s.codeBits));
  switch (s.stage) {
    case Stage::Escape:
      s.stage = Stage::Code;
      if (code == 1 && s.codeBits < kMaxBits) {
        ++s.codeBits;
        return true;
      }
      if (code == 2) {
        PartialClear(s);
        return true;
      }
      return false;
    case Stage::First:
      if (code >= kEscape) return false;
      Spell(s, code);
      s.stage = Stage::Code;
      break;
    default:
      if (code == kEscape) {
        s.stage = Stage::Escape;
        return true;
      }
      if (!Spell(s, code)) return false;
      AddCode(s);
      break;
  }
  s.oldCode = code;
  return true;
}

DecodeStatus ShrinkFeed(void* state, DecodeBuffers& b) {
  auto& s = *static_cast<ShrinkState*>(state);
  for (;;) {
    // Hand out the last code's bytes first.
    while (s.pending < kCodes) {
      const size_t n = std::min(size_t(kCodes) - s.pending, b.outSize - b.outUsed);
      if (n == 0) return DecodeStatus::OutputFull;
      std::memcpy(b.out + b.outUsed, s.string + s.pending, n);
      b.outUsed += n;
      s.pending += n;
    }
    if (s.stage == Stage::End) return DecodeStatus::Done;
    if (!StepReady(s.bits, b, s.codeBits)) return DecodeStatus::NeedInput;
    if (!Step(s) || s.bits.overrun) return DecodeStatus::Corrupt;
    const size_t length = kCodes - s.pending;
    if (length > s.left) return DecodeStatus::Corrupt;
    s.left -= length;
    if (s.left == 0) s.stage = Stage::End;
  }
}

void ShrinkEnd(void* state) { delete static_cast<ShrinkState*>(state); }

}  // namespace

const DecoderOps kShrinkDecoder = {1, "Shrunk", "Shrink compression, method 1", ShrinkInit,
                                   ShrinkFeed, ShrinkEnd};

}  // namespace zip
