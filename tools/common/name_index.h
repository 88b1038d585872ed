// Finds an entry of a large table by its key, at 4 bytes a slot, where a map of
// strings would hold a node and a copy of the key for each entry. The index
// holds no keys: `keyOf` gives the key of an entry it holds, so two keys of
// one hash are told apart by the keys themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using KeyOfEntry = std::function<std::string(uint32_t entry)>;

inline constexpr uint32_t kNoEntry = UINT32_MAX;

uint64_t HashKey(std::string_view key);

struct NameIndex {
  // Open addressing: 0 is a free slot, else the entry + 1 in the low `entryBits`, with the
  // key's top hash bits above it, so most slots of another key are passed without its key.
  std::vector<uint32_t> slots;
  uint32_t count = 0;
  int entryBits = 0;
  uint32_t entryLimit = 0;  // one more than the largest entry indexed
  uint64_t (*hash)(std::string_view key) = HashKey;  // a test makes keys collide with its own
};

// The entry indexed under `key`, or kNoEntry.
uint32_t FindEntry(const NameIndex& index, std::string_view key, const KeyOfEntry& keyOf);
// Indexes `entry` (below kNoEntry) under `key` unless an entry of that key is there already; the
// entry indexed under it either way. `keyOf` is asked only for entries indexed before.
uint32_t IndexEntry(NameIndex& index, std::string_view key, uint32_t entry, const KeyOfEntry& keyOf);
// Emptied, with its room given back.
void FreeIndex(NameIndex& index);
