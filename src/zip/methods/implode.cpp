// Method 6: Implode (PKZIP 1). LZ77 with Shannon-Fano trees sent at the start: a literal tree
// when flag bit 2 is set (else literals are whole bytes), a length tree and a distance tree.
// Flag bit 1 picks the 8K window (7 low distance bits) over the 4K one (6). A 1 bit starts a
// literal, a 0 bit a match: low distance bits, the distance tree's high bits, the length tree
// (63 takes a byte more), plus 3 with a literal tree or 2 without. The trees' codes are
// canonical codes read with every bit inverted. A distance before the start finds zeros; the
// stream ends at the declared size.
#include <new>

#include "zip/methods/bit_input.h"
#include "zip/methods/decoders.h"
#include "zip/methods/huffman.h"
#include "zip/methods/lz_window.h"

namespace zip {
namespace {

enum class Stage { TreeSize, TreeBytes, Symbol, Length, End };

struct ImplodeState {
  LzWindow window;
  BitInput bits;
  HuffmanTable trees[3];  // literal (when sent), length, distance
  int tree = 0;           // the tree being read
  int treeBytesLeft = 0;
  int treeFilled = 0;
  uint8_t lengths[256];
  Stage stage = Stage::TreeSize;
  bool literalTree = false;
  int lowDistanceBits = 6;
  uint32_t distance = 0, matchLeft = 0;
};

constexpr int kTreeSizes[3] = {256, 64, 64};

bool ImplodeInit(void** state, const MethodParams& params) {
  auto* s = new (std::nothrow) ImplodeState;
  if (!s) return false;
  s->literalTree = (params.flags & 4) != 0;
  s->lowDistanceBits = (params.flags & 2) ? 7 : 6;
  s->tree = s->literalTree ? 0 : 1;
  bool ok = StartWindow(s->window, 1 << 15, params.uncompressedSize);
  for (int t = 0; t < 3; ++t) ok = ok && StartHuffmanTable(s->trees[t], 10, 16, kTreeSizes[t]);
  if (!ok) {
    delete s;
    return false;
  }
  *state = s;
  return true;
}

// One byte of a tree: up to 16 values of one code length.
bool ReadTree(ImplodeState& s) {
  const uint32_t byte = TakeBits(s.bits, 8);
  if (s.stage == Stage::TreeSize) {
    s.treeBytesLeft = int(byte) + 1;
    s.treeFilled = 0;
    s.stage = Stage::TreeBytes;
    return true;
  }
  const int count = int(byte >> 4) + 1, length = int(byte & 15) + 1;
  const int size = kTreeSizes[s.tree];
  if (s.treeFilled + count > size) return false;
  for (int i = 0; i < count; ++i) s.lengths[s.treeFilled++] = uint8_t(length);
  if (--s.treeBytesLeft > 0) return true;
  if (s.treeFilled != size || !BuildHuffmanTable(s.trees[s.tree], s.lengths, size)) return false;
  s.stage = ++s.tree == 3 ? Stage::Symbol : Stage::TreeSize;
  return true;
}

// A literal, or a match's distance; false for bad data.
bool ReadSymbol(ImplodeState& s) {
  if (TakeBits(s.bits, 1)) {
    const int literal = s.literalTree ? DecodeSymbol(s.trees[0], s.bits, true)
                                      : int(TakeBits(s.bits, 8));
    if (literal < 0 || !WithinBound(s.window, 1)) return false;
    PutByte(s.window, uint8_t(literal));
    return true;
  }
  const uint32_t low = TakeBits(s.bits, s.lowDistanceBits);
  const int high = DecodeSymbol(s.trees[2], s.bits, true);
  if (high < 0) return false;
  s.distance = (uint32_t(high) << s.lowDistanceBits | low) + 1;
  s.stage = Stage::Length;
  return true;
}

bool ReadLength(ImplodeState& s) {
  int length = DecodeSymbol(s.trees[1], s.bits, true);
  if (length < 0) return false;
  if (length == 63) length += int(TakeBits(s.bits, 8));
  s.matchLeft = uint32_t(length + (s.literalTree ? 3 : 2));
  s.stage = Stage::Symbol;
  return WithinBound(s.window, s.matchLeft);
}

DecodeStatus ImplodeFeed(void* state, DecodeBuffers& b) {
  auto& s = *static_cast<ImplodeState*>(state);
  return FeedLzSteps(s, b, 24, [&s] {
    switch (s.stage) {
      case Stage::Symbol: return ReadSymbol(s);
      case Stage::Length: return ReadLength(s);
      default: return ReadTree(s);
    }
  });
}

void ImplodeEnd(void* state) { delete static_cast<ImplodeState*>(state); }

}  // namespace

const DecoderOps kImplodeDecoder = {6, "Imploded", "Implode compression, method 6", ImplodeInit,
                                    ImplodeFeed, ImplodeEnd};

}  // namespace zip
