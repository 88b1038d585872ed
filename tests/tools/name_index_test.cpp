// The compact name index against a map of strings: the first entry of a key is the one found,
// whatever the hashes and however far apart the entry numbers are.
#include "name_index.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

uint64_t OneHash(std::string_view) { return 0x9E3779B97F4A7C15ull; }
uint64_t FourHashes(std::string_view key) { return key.empty() ? 0 : uint64_t(key.back() & 3) << 62; }

struct Case {
  const char* what;
  uint64_t (*hash)(std::string_view);
  uint32_t spacing;  // entry i of the table is indexed as entry i * spacing
  size_t keys;
};

TEST(NameIndex, FindsTheFirstEntryOfEachKeyAsAMapDoes) {
  const Case cases[] = {
      {"the real hash, dense entries", HashKey, 1, 20000},
      {"every key one hash", OneHash, 1, 600},
      {"four hashes, their top bits apart", FourHashes, 1, 600},
      {"entries far apart", HashKey, 40000, 3000},
      {"entries far apart, one hash", OneHash, 3000000, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NameIndex index;
    index.hash = c.hash;
    std::map<uint32_t, std::string> keyOfEntry;
    std::map<std::string, uint32_t> firstOf;
    auto keyOf = [&](uint32_t entry) { return keyOfEntry.at(entry); };
    // Each key twice: every third one again at once, the others after the whole first round.
    std::vector<std::string> order;
    for (size_t k = 0; k < c.keys; ++k) {
      order.push_back("key " + std::to_string(k * 7919 % c.keys));
      if (k % 3 == 0) order.push_back(order.back());
    }
    for (size_t k = 0; k < c.keys; ++k)
      if (k % 3 != 0) order.push_back("key " + std::to_string(k * 7919 % c.keys));
    for (size_t i = 0; i < order.size(); ++i) {
      uint32_t entry = uint32_t(i) * c.spacing;
      auto [first, isNew] = firstOf.try_emplace(order[i], entry);
      uint32_t indexed = IndexEntry(index, order[i], entry, keyOf);
      ASSERT_EQ(indexed, first->second) << order[i];
      if (isNew) keyOfEntry[entry] = order[i];
    }
    for (const auto& [key, first] : firstOf) ASSERT_EQ(FindEntry(index, key, keyOf), first) << key;
    for (const char* missing : {"", "key", "KEY 1", "key 1 ", "other"})
      EXPECT_EQ(FindEntry(index, missing, keyOf), kNoEntry) << missing;
    FreeIndex(index);
    EXPECT_EQ(FindEntry(index, "key 1", keyOf), kNoEntry);
    EXPECT_EQ(IndexEntry(index, "key 1", 5, keyOf), 5u);
  }
}

}  // namespace
