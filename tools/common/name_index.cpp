#include "name_index.h"

#include <algorithm>
#include <bit>

uint64_t HashKey(std::string_view key) { return std::hash<std::string_view>()(key); }

namespace {

constexpr int kFirstSlotBits = 4;

int SlotBits(const NameIndex& index) { return std::countr_zero(index.slots.size()); }

// The hash's top bits that fit above the entry; none when the entry takes the whole slot.
uint32_t TagOf(const NameIndex& index, uint64_t hash) {
  int tagBits = 32 - index.entryBits;
  return tagBits == 0 ? 0 : uint32_t(hash >> (64 - tagBits));
}

uint32_t TagIn(const NameIndex& index, uint32_t slot) { return uint32_t(uint64_t(slot) >> index.entryBits); }

uint32_t EntryIn(const NameIndex& index, uint32_t slot) {
  return uint32_t((slot & ((uint64_t(1) << index.entryBits) - 1)) - 1);
}

uint32_t SlotOf(const NameIndex& index, uint64_t hash, uint32_t entry) {
  return uint32_t(uint64_t(TagOf(index, hash)) << index.entryBits | (entry + 1));
}

// The slot that holds the key's entry, or the free slot where it would go.
size_t Probe(const NameIndex& index, std::string_view key, uint64_t hash, const KeyOfEntry& keyOf) {
  size_t mask = index.slots.size() - 1;
  uint32_t tag = TagOf(index, hash);
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    uint32_t slot = index.slots[at];
    if (slot == 0) return at;
    if (TagIn(index, slot) == tag && keyOf(EntryIn(index, slot)) == key) return at;
  }
}

// Every entry indexed again in a table of 2^slotBits slots holding entries below 2^entryBits;
// the old table's room goes back with it.
void Rebuild(NameIndex& index, int slotBits, int entryBits, const KeyOfEntry& keyOf) {
  NameIndex rebuilt;
  rebuilt.slots.assign(size_t(1) << slotBits, 0);
  rebuilt.entryBits = entryBits;
  size_t mask = rebuilt.slots.size() - 1;
  for (uint32_t slot : index.slots) {
    if (slot == 0) continue;
    uint32_t entry = EntryIn(index, slot);
    uint64_t hash = index.hash(keyOf(entry));
    size_t at = hash & mask;
    while (rebuilt.slots[at] != 0) at = (at + 1) & mask;
    rebuilt.slots[at] = SlotOf(rebuilt, hash, entry);
  }
  index.slots.swap(rebuilt.slots);
  index.entryBits = entryBits;
}

}  // namespace

uint32_t FindEntry(const NameIndex& index, std::string_view key, const KeyOfEntry& keyOf) {
  if (index.slots.empty()) return kNoEntry;
  uint32_t slot = index.slots[Probe(index, key, index.hash(key), keyOf)];
  return slot == 0 ? kNoEntry : EntryIn(index, slot);
}

uint32_t IndexEntry(NameIndex& index, std::string_view key, uint32_t entry, const KeyOfEntry& keyOf) {
  uint64_t hash = index.hash(key);
  size_t at = 0;
  if (!index.slots.empty()) {
    at = Probe(index, key, hash, keyOf);
    if (index.slots[at] != 0) return EntryIn(index, index.slots[at]);
  }
  // At most three slots in four taken, and every entry fits below its tag.
  int slotBits = index.slots.empty() ? kFirstSlotBits : SlotBits(index);
  if ((uint64_t(index.count) + 1) * 4 > (uint64_t(1) << slotBits) * 3) ++slotBits;
  uint32_t limit = std::max(index.entryLimit, entry + 1);
  int entryBits = std::max(slotBits, int(std::bit_width(limit)));
  if (index.slots.empty() || slotBits != SlotBits(index) || entryBits != index.entryBits) {
    Rebuild(index, slotBits, entryBits, keyOf);
    at = Probe(index, key, hash, keyOf);
  }
  index.slots[at] = SlotOf(index, hash, entry);
  ++index.count;
  index.entryLimit = limit;
  return entry;
}

void FreeIndex(NameIndex& index) {
  std::vector<uint32_t>().swap(index.slots);
  index.count = 0;
  index.entryBits = 0;
  index.entryLimit = 0;
}
