// Methods 2 to 5: Reduce with factors 1 to 4 (PKZIP 0.9). Two stages: the bytes come through
// follower sets (for each byte, up to 63 bytes likely to come next, each sent as a short index),
// and those bytes are an LZ77 stream where DLE (144) starts a match: DLE 0 is DLE itself, DLE V
// [E] C copies (V's low bits, plus E when they are all ones) + 3 bytes from a distance made of
// V's high bits and C. A distance before the start finds zeros. The stream ends at the declared
// size.
#include <new>

#include "zip/methods/bit_input.h"
#include "zip/methods/decoders.h"
#include "zip/methods/lz_window.h"

namespace zip {
namespace {

constexpr uint8_t kDle = 144;

enum class Stage { FollowerCount, FollowerByte, Bytes, End };
enum class Lz { Plain, AfterDle, LengthByte, DistanceByte };

struct ReduceState {
  LzWindow window;
  BitInput bits;
  uint8_t followers[256][64];
  uint8_t followerCount[256] = {};
  Stage stage = Stage::FollowerCount;
  int set = 255;  // the follower set being read, from 255 down
  int setFilled = 0;
  uint8_t last = 0;  // the byte before, which picks the follower set
  Lz lz = Lz::Plain;
  int factor = 1;
  uint32_t v = 0, length = 0, matchLeft = 0, distance = 0;
};

// Bits of a follower index for a set of n: enough for n - 1, at least one.
int IndexBits(int n) {
  int bits = 1;
  while ((1 << bits) < n) ++bits;
  return bits;
}

bool ReduceInit(void** state, const MethodParams& params, int factor) {
  auto* s = new (std::nothrow) ReduceState;
  if (!s) return false;
  if (!StartWindow(s->window, 1 << 14, params.uncompressedSize)) {
    delete s;
    return false;
  }
  s->factor = factor;
  *state = s;
  return true;
}

bool ReadFollowers(ReduceState& s) {
  if (s.stage == Stage::FollowerCount) {
    s.followerCount[s.set] = uint8_t(TakeBits(s.bits, 6));
    s.setFilled = 0;
  } else {
    s.followers[s.set][s.setFilled++] = uint8_t(TakeBits(s.bits, 8));
  }
  if (s.setFilled < s.followerCount[s.set]) {
    s.stage = Stage::FollowerByte;
    return true;
  }
  s.stage = --s.set < 0 ? Stage::Bytes : Stage::FollowerCount;
  return true;
}

// The next byte of the first stage; false for an index past its set.
bool ReadByte(ReduceState& s, uint8_t& byte) {
  const int n = s.followerCount[s.last];
  if (n == 0 || TakeBits(s.bits, 1)) {
    byte = uint8_t(TakeBits(s.bits, 8));
  } else {
    const uint32_t index = TakeBits(s.bits, IndexBits(n));
    if (index >= uint32_t(n)) return false;
    byte = s.followers[s.last][index];
  }
  s.last = byte;
  return true;
}

// One byte into the LZ77 stage; false when it breaks the declared size.
bool Expand(ReduceState& s, uint8_t c) {
  const uint32_t lengthMask = 0xffu >> s.factor;
  switch (s.lz) {
    case Lz::Plain:
      if (c == kDle) {
        s.lz = Lz::AfterDle;
        return true;
      }
      if (!WithinBound(s.window, 1)) return false;
      PutByte(s.window, c);
      return true;
    case Lz::AfterDle:
      if (c == 0) {
        s.lz = Lz::Plain;
        if (!WithinBound(s.window, 1)) return false;
        PutByte(s.window, kDle);
        return true;
      }
      s.v = c;
      s.length = c & lengthMask;
      s.lz = s.length == lengthMask ? Lz::LengthByte : Lz::DistanceByte;
      return true;
    case Lz::LengthByte:
      s.length += c;
      s.lz = Lz::DistanceByte;
      return true;
    case Lz::DistanceByte:
      s.distance = ((s.v >> (8 - s.factor)) << 8) + c + 1;
      s.matchLeft = s.length + 3;
      s.lz = Lz::Plain;
      return WithinBound(s.window, s.matchLeft);
  }
  return false;
}

DecodeStatus ReduceFeed(void* state, DecodeBuffers& b) {
  auto& s = *static_cast<ReduceState*>(state);
  return FeedLzSteps(s, b, 9, [&s] {
    if (s.stage != Stage::Bytes) return ReadFollowers(s);
    uint8_t c;
    return ReadByte(s, c) && Expand(s, c);
  });
}

void ReduceEnd(void* state) { delete static_cast<ReduceState*>(state); }

bool Reduce1Init(void** state, const MethodParams& params) { return ReduceInit(state, params, 1); }
bool Reduce2Init(void** state, const MethodParams& params) { return ReduceInit(state, params, 2); }
bool Reduce3Init(void** state, const MethodParams& params) { return ReduceInit(state, params, 3); }
bool Reduce4Init(void** state, const MethodParams& params) { return ReduceInit(state, params, 4); }

}  // namespace

const DecoderOps kReduceDecoders[4] = {
    {2, "Reduced1", "Reduce compression, factor 1, method 2", Reduce1Init, ReduceFeed, ReduceEnd},
    {3, "Reduced2", "Reduce compression, factor 2, method 3", Reduce2Init, ReduceFeed, ReduceEnd},
    {4, "Reduced3", "Reduce compression, factor 3, method 4", Reduce3Init, ReduceFeed, ReduceEnd},
    {5, "Reduced4", "Reduce compression, factor 4, method 5", Reduce4Init, ReduceFeed, ReduceEnd},
};

}  // namespace zip
