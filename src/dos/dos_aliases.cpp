// Short-name aliases, computed from the names of a directory, their births and the aliases the
// record keeps.
//
// The alias of a long name is BASE~N.EXT: BASE up to 6 characters of its base (the part before
// its last dot, leading dots aside), EXT up to 3 characters of its last extension, both upper
// case and without the characters an alias cannot hold ("_" when nothing is left of the base).
// A number of d digits leaves room for 7 - d characters of BASE. A file the record keeps an alias
// for keeps it (same inode and birth, no real name taken it). The others are numbered level by
// level: at level d (numbers of d digits) the names whose shrunk base and extension agree form
// a family; the family's members without a kept alias, in birth order (by name among equal
// births), take that level's numbers in turn, passing over every number a kept alias holds or
// a real name of the directory already has (without regard to case). A member keeps the number
// of the lowest level that has one for it; the numbers its rank holds at higher levels stay
// unused. So two families never share an alias, an alias never equals a real name, and one
// pass over the names suffices: a member's rank is how many names of its family were born
// before it. Births are read only for the families a wanted name can take its number in (see
// dos_names.h).
#include <algorithm>
#include <thread>

#include "dos/birth_work.h"
#include "dos/dos_names.h"

namespace dos {
namespace {
constexpr int kLevels = AliasLevels;
constexpr int kBaseLength = 6;
constexpr int kExtensionLength = 3;
constexpr char kAliasCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}";
constexpr size_t kCountedWanted = 512;
constexpr uint32_t kLowest[kLevels + 2] = {0, 1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// 1 to 51 for a character an alias may hold (lower case taken as upper), 0 for any other.
struct CodeTable {
  uint8_t code[256] = {};
  CodeTable() {
    for (int i = 0; kAliasCharacters[i]; ++i) {
      unsigned char c = kAliasCharacters[i];
      code[c] = uint8_t(i + 1);
      if (c >= 'A' && c <= 'Z') code[c - 'A' + 'a'] = uint8_t(i + 1);
    }
  }
};
const CodeTable kCodes;

int CodeOf(char c) { return kCodes.code[uint8_t(c)]; }

struct Stem {
  std::string base;       // 1..6 characters
  std::string extension;  // 0..3 characters
};

std::string Kept(const std::string& text, size_t from, size_t to, size_t most) {
  std::string kept;
  for (size_t i = from; i < to && kept.size() < most; ++i)
    if (int code = CodeOf(text[i])) kept += kAliasCharacters[code - 1];
  return kept;
}

// Where a name's base and last extension lie (leading dots are no extension's).
void StemBounds(const std::string& name, size_t& start, size_t& baseEnd, size_t& extensionStart) {
  start = name.find_first_not_of('.');
  if (start == std::string::npos) start = name.size();
  size_t dot = name.rfind('.');
  bool hasExtension = dot != std::string::npos && dot > start;
  baseEnd = hasExtension ? dot : name.size();
  extensionStart = hasExtension ? dot + 1 : name.size();
}

// The codes of up to `width` kept characters, packed 6 bits each as Packed packs them.
uint64_t PackedKept(const std::string& text, size_t from, size_t to, int width) {
  uint64_t packed = 0;
  int kept = 0;
  for (size_t i = from; i < to && kept < width; ++i)
    if (int code = CodeOf(text[i])) {
      packed = (packed << 6) | uint64_t(code);
      ++kept;
    }
  return packed << (6 * (width - kept));
}

// The packed base and extension of a long name, as StemOf would give them.
void PackedStem(const std::string& name, uint64_t& base, uint64_t& extension) {
  size_t start, baseEnd, extensionStart;
  StemBounds(name, start, baseEnd, extensionStart);
  base = PackedKept(name, start, baseEnd, kBaseLength);
  if (base == 0) base = uint64_t(CodeOf('_')) << (6 * (kBaseLength - 1));
  extension = PackedKept(name, extensionStart, name.size(), kExtensionLength);
}

Stem StemOf(const std::string& name) {
  size_t start, baseEnd, extensionStart;
  StemBounds(name, start, baseEnd, extensionStart);
  Stem stem;
  stem.base = Kept(name, start, baseEnd, kBaseLength);
  if (stem.base.empty()) stem.base = "_";
  stem.extension = Kept(name, extensionStart, name.size(), kExtensionLength);
  return stem;
}

// Characters packed 6 bits each, the first one highest; a shorter text ends in zeros.
uint64_t Packed(const std::string& text, int width) {
  uint64_t packed = 0;
  for (int i = 0; i < width; ++i)
    packed = (packed << 6) | (i < int(text.size()) ? uint64_t(CodeOf(text[i])) : 0);
  return packed;
}

uint64_t FamilyKey(uint64_t packedBase, uint64_t packedExtension, int level) {
  int kept = std::min(kBaseLength, kLevels - level);
  uint64_t mask = ~((uint64_t(1) << (6 * (kBaseLength - kept))) - 1);
  uint64_t base = packedBase & mask & ((uint64_t(1) << (6 * kBaseLength)) - 1);
  return (uint64_t(level) << 54) | (base << 18) | packedExtension;
}

std::string AliasText(const Stem& stem, int level, uint32_t number) {
  std::string alias = stem.base.substr(0, std::min(kBaseLength, kLevels - level));
  alias += "~" + std::to_string(number);
  if (!stem.extension.empty()) alias += "." + stem.extension;
  return alias;
}

bool AllAliasCharacters(const std::string& text) {
  for (char c : text)
    if (!CodeOf(c)) return false;
  return true;
}

// The number a rank (1-based) takes at a level, passing over the sorted skipped ones; 0 when
// the level has no number left for it.
uint32_t NumberForRank(uint32_t rank, int level, const std::vector<uint32_t>& skipped) {
  uint64_t number = uint64_t(kLowest[level]) + rank - 1;
  for (uint32_t s : skipped) {
    if (s > number) break;
    ++number;
  }
  return number < kLowest[level + 1] ? uint32_t(number) : 0;
}

// A few bytes of a name: most names of a directory are told from the kept ones without hashing
// them whole.
size_t KeptHash(const std::string& name) {
  uint64_t head = 0, tail = 0;
  size_t n = std::min<size_t>(8, name.size());
  for (size_t i = 0; i < n; ++i) {
    head = (head << 8) | uint8_t(name[i]);
    tail = (tail << 8) | uint8_t(name[name.size() - 1 - i]);
  }
  uint64_t mixed = (head ^ (tail * 0x9E3779B97F4A7C15ull) ^ name.size()) * 0xFF51AFD7ED558CCDull;
  return size_t(mixed >> 48);  // 16 bits
}

// The stem of a name, 16 bits of it: names of other stems than the kept ones' pass at once.
size_t StemSlot(uint64_t base, uint64_t extension) {
  return size_t(((base * 0x9E3779B97F4A7C15ull) ^ (extension * 0xC2B2AE3D27D4EB4Full)) >> 48);
}

int FamilyAt(const AliasJob& job, uint64_t key) {
  auto found = job.familyIndex.find(key);
  return found == job.familyIndex.end() ? -1 : found->second;
}

void AddFamily(AliasJob& job, uint64_t key) {
  if (job.familyIndex.count(key)) return;
  job.familyIndex[key] = int(job.families.size());
  AliasFamily family;
  family.key = key;
  job.families.push_back(family);
}

// Births that cost nothing (none at all, or given by a function of the caller's) are known for
// every family from the start.
bool BirthsFree(const AliasJob& job) { return !job.identity && !job.birth; }

FileIdentity IdentityFor(const AliasJob& job, const std::string& name) {
  if (job.identity) return job.identity(name);
  return {0, job.birth ? job.birth(name) : 0};
}

// The families of a long name that the job keeps; false when it is in none of them.
// Names of one stem come in runs: the last stem's families are looked up once.
bool FamiliesOf(AliasJob& job, uint64_t base, uint64_t extension, int (&families)[kLevels]) {
  if (std::find(job.extensions.begin(), job.extensions.end(), extension) == job.extensions.end()) return false;
  AliasJob::LastStem& last = job.lastStem;
  if (!last.valid || last.base != base || last.extension != extension) {
    last = {true, base, extension, false, {}};
    for (int level = 1; level <= kLevels; ++level) {
      last.families[level - 1] = FamilyAt(job, FamilyKey(base, extension, level));
      last.any = last.any || last.families[level - 1] >= 0;
    }
  }
  std::copy(std::begin(last.families), std::end(last.families), families);
  return last.any;
}

void CountAt(AliasJob& job, const int (&families)[kLevels], int64_t birth, std::string_view name) {
  auto before = [](int64_t b, std::string_view n, const BirthName& key) {
    return b != key.birth ? b < key.birth : n < std::string_view(key.name);
  };
  uint32_t position = uint32_t(std::upper_bound(job.sorted.begin(), job.sorted.end(), 0,
                                                [&](int, const BirthName& key) { return before(birth, name, key); }) -
                               job.sorted.begin());
  for (int family : families) {
    if (family < 0) continue;
    AliasFamily& f = job.families[family];
    ++f.timed;
    if (job.counted)
      ++f.below[position];
    else
      f.positions.push_back(position);
  }
}

void Answer(AliasJob& job, std::string_view name, const BirthTag& tag, const FileIdentity& id) {
  if (tag.kept >= 0) {
    AliasJob::Candidate candidate{uint32_t(tag.kept), id, {}, false};
    std::copy(std::begin(tag.families), std::end(tag.families), candidate.families);
    job.candidates.push_back(candidate);
    return;
  }
  CountAt(job, tag.families, id.birth, name);
}

void TakeAnswers(AliasJob& job, bool all) {
  if (job.work)
    job.work->Take([&](std::string_view name, const BirthTag& tag, const FileIdentity& id) { Answer(job, name, tag, id); },
                   all);
}

// A kept alias holds while its file is the one it was given to, no real name took it, it is the
// alias the name's stem gives at its level and no other file holds it.
bool KeptHolds(const AliasJob& job, const KeptAlias& kept, const FileIdentity& id, const std::vector<std::string>& held) {
  if (id.inode != kept.inode || id.birth != kept.birth) return false;
  if (std::binary_search(job.aliasLike.begin(), job.aliasLike.end(), kept.alias)) return false;
  uint64_t family;
  uint32_t number;
  if (!AliasFormOf(kept.alias, family, number)) return false;
  if (AliasText(StemOf(kept.name), LevelOf(number), number) != kept.alias) return false;
  return std::find(held.begin(), held.end(), kept.alias) == held.end();
}

// The kept names seen: the ones that hold pass their numbers over, the others are counted as
// any member is.
void SettleKept(AliasJob& job) {
  std::sort(job.aliasLike.begin(), job.aliasLike.end());
  std::sort(job.candidates.begin(), job.candidates.end(),
            [&](const AliasJob::Candidate& a, const AliasJob::Candidate& b) { return job.kept[a.kept].name < job.kept[b.kept].name; });
  std::vector<std::string> held;
  for (AliasJob::Candidate& candidate : job.candidates) {
    const KeptAlias& kept = job.kept[candidate.kept];
    candidate.holds = KeptHolds(job, kept, candidate.id, held);
    if (!candidate.holds) {
      for (int family : candidate.families)
        if (family >= 0) ++job.families[family].total;
      CountAt(job, candidate.families, candidate.id.birth, kept.name);
      continue;
    }
    held.push_back(kept.alias);
    uint64_t key;
    uint32_t number;
    AliasFormOf(kept.alias, key, number);
    int family = FamilyAt(job, key);
    if (family >= 0) job.families[family].skipped.push_back(number);
    auto wanted = job.wantedIndex.find(kept.name);
    if (wanted != job.wantedIndex.end()) job.keptAliasOf[wanted->second] = kept.alias;
  }
}

void ReadWantedIdentities(AliasJob& job, const std::vector<size_t>& longOnes) {
  auto look = [&](size_t from, size_t step) {
    for (size_t k = from; k < longOnes.size(); k += step) job.wantedIds[longOnes[k]] = IdentityFor(job, job.wanted[longOnes[k]]);
  };
  size_t threads = job.identity && longOnes.size() >= 128 ? std::min<size_t>(8, std::max(1u, std::thread::hardware_concurrency())) : 1;
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) helpers.emplace_back(look, t, threads);
  look(0, threads);
  for (std::thread& helper : helpers) helper.join();
}

// A wanted name the record keeps for this very file needs no rank: the births of its family are
// read only for a wanted name without one (and, in another pass, where a kept alias fails).
void ReadBirthsWhereOpen(AliasJob& job, const std::vector<size_t>& longOnes) {
  for (AliasFamily& family : job.families) family.births = false;
  for (size_t i : longOnes) {
    auto kept = job.keptIndex.find(job.wanted[i]);
    if (kept != job.keptIndex.end() && job.kept[kept->second].inode == job.wantedIds[i].inode &&
        job.kept[kept->second].birth == job.wantedIds[i].birth)
      continue;
    job.families[FamilyAt(job, FamilyOf(job.wanted[i], 1))].births = true;
  }
}

void Prepare(AliasJob& job) {
  job.aliases.assign(job.wanted.size(), "");
  job.wantedIds.assign(job.wanted.size(), FileIdentity{});
  job.keptAliasOf.assign(job.wanted.size(), "");
  std::vector<size_t> longOnes;
  for (size_t i = 0; i < job.wanted.size(); ++i)
    if (!IsShortName(job.wanted[i])) longOnes.push_back(i);
  ReadWantedIdentities(job, longOnes);
  for (size_t i : longOnes) {
    job.sorted.push_back({job.wantedIds[i].birth, job.wanted[i]});
    job.wantedIndex.emplace(job.wanted[i], uint32_t(i));
    job.wantedFilter[KeptHash(job.wanted[i])] = true;
  }
  std::sort(job.sorted.begin(), job.sorted.end());
  job.sorted.erase(std::unique(job.sorted.begin(), job.sorted.end(),
                               [](const BirthName& a, const BirthName& b) { return a.name == b.name; }),
                   job.sorted.end());
  // Counts per position cost families x wanted: beyond a few hundred wanted names, lists.
  job.counted = job.sorted.size() <= kCountedWanted;
  for (const BirthName& key : job.sorted) {
    uint64_t base, extension;
    PackedStem(key.name, base, extension);
    if (std::find(job.extensions.begin(), job.extensions.end(), extension) == job.extensions.end())
      job.extensions.push_back(extension);
    for (int level = 1; level <= kLevels; ++level) AddFamily(job, FamilyKey(base, extension, level));
  }
  for (size_t k = 0; k < job.kept.size(); ++k) {
    job.keptIndex.emplace(job.kept[k].name, uint32_t(k));
    job.keptFilter[KeptHash(job.kept[k].name)] = true;
    uint64_t base, extension;
    PackedStem(job.kept[k].name, base, extension);
    job.keptStems[StemSlot(base, extension)] = true;
  }
  if (BirthsFree(job))
    for (AliasFamily& family : job.families) family.births = true;
  else
    ReadBirthsWhereOpen(job, longOnes);
  NextAliasPass(job);
  job.passes = 0;
}

// The number a wanted name takes: false when a family it reaches holds names counted without
// their birth, which is then to have them read.
bool NumberOf(AliasJob& job, size_t i, bool& complete) {
  const std::string& name = job.wanted[i];
  BirthName key{job.wantedIds[i].birth, name};
  size_t position = std::lower_bound(job.sorted.begin(), job.sorted.end(), key) - job.sorted.begin();
  Stem stem = StemOf(name);
  uint64_t base = Packed(stem.base, kBaseLength);
  uint64_t extension = Packed(stem.extension, kExtensionLength);
  for (int level = 1; level <= kLevels; ++level) {
    AliasFamily& family = job.families[FamilyAt(job, FamilyKey(base, extension, level))];
    if (family.timed < family.total) {
      family.births = true;
      complete = false;
      return false;
    }
    uint32_t seenBelow = job.counted ? family.below[position]
                                     : uint32_t(std::upper_bound(family.positions.begin(), family.positions.end(), position) -
                                                family.positions.begin());
    uint32_t number = NumberForRank(seenBelow + 1, level, family.skipped);
    if (number == 0) continue;
    job.aliases[i] = AliasText(stem, level, number);
    return true;
  }
  return true;
}

void Record(AliasJob& job) {
  if (job.dir.empty() || (!job.keepShown && job.kept.empty())) return;
  std::vector<KeptAlias> added, dropped;
  for (size_t k = 0; k < job.kept.size() && job.everyName; ++k)
    if (!job.keptSeen[k]) dropped.push_back(job.kept[k]);
  for (const AliasJob::Candidate& candidate : job.candidates)
    if (!candidate.holds) dropped.push_back(job.kept[candidate.kept]);
  if (job.keepShown)
    for (size_t i = 0; i < job.wanted.size(); ++i)
      if (!job.aliases[i].empty() && job.keptAliasOf[i].empty() && !IsShortName(job.wanted[i]))
        added.push_back({job.wanted[i], job.wantedIds[i].inode, job.wantedIds[i].birth, job.aliases[i]});
  UpdateKeptAliases(job.dir, added, dropped);
}
}  // namespace


int LevelOf(uint32_t number) {
  int level = 1;
  while (level < kLevels && number >= kLowest[level + 1]) ++level;
  return level;
}

uint64_t FamilyOf(const std::string& longName, int level) {
  uint64_t base, extension;
  PackedStem(longName, base, extension);
  return FamilyKey(base, extension, level);
}

bool AliasFormOf(const std::string& name, uint64_t& family, uint32_t& number) {
  size_t tilde = name.find('~');
  if (tilde == std::string::npos || name.find('~', tilde + 1) != std::string::npos) return false;
  size_t dot = name.find('.', tilde);
  std::string digits = name.substr(tilde + 1, dot == std::string::npos ? std::string::npos : dot - tilde - 1);
  std::string base = name.substr(0, tilde);
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (digits.empty() || digits.size() > kLevels || digits[0] == '0') return false;
  if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
  if (dot != std::string::npos && extension.empty()) return false;
  if (extension.size() > kExtensionLength || !AllAliasCharacters(extension)) return false;
  int level = int(digits.size());
  if (int(base.size()) > std::min(kBaseLength, kLevels - level) || !AllAliasCharacters(base)) return false;
  number = uint32_t(std::stoul(digits));
  family = FamilyKey(Packed(base, kBaseLength), Packed(extension, kExtensionLength), level);
  return true;
}

std::string FirstAlias(const std::string& longName) { return AliasText(StemOf(longName), 1, 1); }

void StartAliases(AliasJob& job, const std::vector<std::string>& wanted, BirthOf birth) {
  job = AliasJob{};
  job.wanted = wanted;
  job.birth = std::move(birth);
  Prepare(job);
}

void StartAliasesIn(AliasJob& job, const std::vector<std::string>& wanted, const std::string& dir, bool keepShown) {
  job = AliasJob{};
  job.wanted = wanted;
  job.identity = IdentityIn(dir);
  job.dir = dir;
  job.keepShown = keepShown;
  bool anyLong = std::any_of(wanted.begin(), wanted.end(), [](const std::string& name) { return !IsShortName(name); });
  if (anyLong) job.kept = KeptAliasesOf(dir);
  Prepare(job);
}

void NextAliasPass(AliasJob& job) {
  ++job.passes;
  for (AliasFamily& family : job.families) {
    family.total = family.timed = 0;
    family.below.assign(job.counted ? job.sorted.size() + 1 : 0, 0);
    family.positions.clear();
    family.skipped.clear();
  }
  job.keptSeen.assign(job.kept.size(), false);
  job.candidates.clear();
  job.aliasLike.clear();
  job.work = job.identity ? std::make_shared<BirthWork>(job.identity) : nullptr;
}

void SeeName(AliasJob& job, const std::string& name) {
  if (job.sorted.empty()) return;
  if (IsShortName(name)) {
    uint64_t key;
    uint32_t number;
    if (name.find('~') == std::string::npos || !AliasFormOf(name, key, number)) return;
    job.aliasLike.push_back(UpperCase(name));
    int family = FamilyAt(job, key);
    if (family >= 0) job.families[family].skipped.push_back(number);
    return;
  }
  uint64_t base, extension;
  PackedStem(name, base, extension);
  int32_t kept = -1;
  if (!job.kept.empty() && job.keptStems[StemSlot(base, extension)] && job.keptFilter[KeptHash(name)]) {
    auto found = job.keptIndex.find(name);
    if (found != job.keptIndex.end()) {
      kept = int32_t(found->second);
      job.keptSeen[found->second] = true;
    }
  }
  BirthTag tag;
  if (!FamiliesOf(job, base, extension, tag.families)) return;
  tag.kept = kept;
  bool needed = kept >= 0;  // a kept name's identity tells whether its alias holds
  for (int family : tag.families) {
    if (family < 0 || kept >= 0) continue;
    ++job.families[family].total;
    needed = needed || job.families[family].births;
  }
  if (!needed) return;  // counted without its birth: no number it reaches depends on it yet
  auto wanted = job.wantedFilter[KeptHash(name)] ? job.wantedIndex.find(name) : job.wantedIndex.end();
  if (wanted != job.wantedIndex.end()) {
    Answer(job, name, tag, job.wantedIds[wanted->second]);
  } else if (job.work) {
    if (job.work->Add(name, tag)) TakeAnswers(job, false);
  } else {
    Answer(job, name, tag, IdentityFor(job, name));
  }
}

bool FinishAliases(AliasJob& job) {
  TakeAnswers(job, true);
  job.work.reset();
  SettleKept(job);
  for (AliasFamily& family : job.families) {
    for (size_t i = 1; i < family.below.size(); ++i) family.below[i] += family.below[i - 1];
    std::sort(family.positions.begin(), family.positions.end());
    std::sort(family.skipped.begin(), family.skipped.end());
    family.skipped.erase(std::unique(family.skipped.begin(), family.skipped.end()), family.skipped.end());
  }
  bool complete = true;
  for (size_t i = 0; i < job.wanted.size(); ++i) {
    const std::string& name = job.wanted[i];
    if (IsShortName(name)) {
      job.aliases[i] = name;
    } else if (!job.keptAliasOf[i].empty()) {
      job.aliases[i] = job.keptAliasOf[i];
    } else {
      NumberOf(job, i, complete);
    }
  }
  if (complete) Record(job);
  return complete;
}

std::vector<std::string> ListedNames(const std::vector<std::string>& allNames, BirthOf birth) {
  AliasJob job;
  StartAliases(job, allNames, std::move(birth));
  do {
    for (const std::string& name : allNames) SeeName(job, name);
  } while (!FinishAliases(job) && (NextAliasPass(job), true));
  return job.aliases;
}

}  // namespace dos
