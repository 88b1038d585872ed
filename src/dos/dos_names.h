// The DOS name rules, shared by Kestral and the archiver stand-ins so that both see the same
// names: matching without regard to case, the short aliases a long-name directory shows for the
// names DOS cannot show, and resolving a given name (exact, then case-blind, then alias).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <memory>
#include <vector>

#include "dos/alias_record.h"

namespace dos {

// ---- Names and patterns.
bool EqualNoCase(const std::string& a, const std::string& b);
std::string UpperCase(const std::string& text);
bool HasWildcard(const std::string& pattern);
// '*' and '?' without regard to case; "NAME.*" also takes a NAME without a dot, so "*.*" is
// every name.
bool DosMatch(const std::string& pattern, const std::string& name);
// A name typed without an extension gets one, in the case the name was typed in.
std::string WithDefaultExtension(const std::string& name, const std::string& upperExtension);
// name in dir, with one slash between them; name alone when dir is "" or ".".
std::string JoinPath(const std::string& dir, const std::string& name);

// ---- Short names and aliases.
// 1 to 12 printable ASCII characters without blanks and without the characters DOS forbids in
// names: listed as it is. Every other name is long.
bool IsShortName(const std::string& name);
// The alias a long name has when its number is 1. Patterns of the form "*.*" and "*.ext" never
// reach into the number, so this decides them for any alias the name may get.
std::string FirstAlias(const std::string& longName);
// When the file of a name was born, in nanoseconds; 0 where the file system keeps no birth
// time. Names that share a base are numbered in birth order (by name among equal times), so a
// newcomer takes the next free number and the aliases of the others stay as they were.
using BirthOf = std::function<int64_t(const std::string& name)>;
BirthOf BirthIn(const std::string& dir);
// A file by its inode and birth: a rewrite that replaced it, or a rename onto its name, is
// another file. Safe to call from several threads at once.
struct FileIdentity {
  uint64_t inode = 0;
  int64_t birth = 0;
};
using IdentityOf = std::function<FileIdentity(const std::string& name)>;
IdentityOf IdentityIn(const std::string& dir);
// The order in which the names of one family take their numbers.
struct BirthName {
  int64_t birth = 0;
  std::string name;
  bool operator<(const BirthName& other) const {
    return birth != other.birth ? birth < other.birth : name < other.name;
  }
};

// The aliases of some long names of one directory, found in one pass over all of its names in
// any order: StartAliases, then SeeName for every name there (the wanted ones included), then
// FinishAliases, which is false when every name must be seen once more (NextAliasPass, SeeName
// for each, FinishAliases again). aliases[i] belongs to wanted[i]; "" when no number is left for
// it. Without a birth function every name counts as born at 0: byte order.
//
// A birth is read only for a name of a family some wanted name may take its number in: at first
// the families of the lowest level, and a family of a higher level once a wanted name reaches
// it and it holds names counted without their birth (that is the pass once more).
constexpr int AliasLevels = 7;
struct AliasFamily {
  uint64_t key = 0;
  bool births = false;   // the births of its members are read
  uint32_t total = 0;    // its members without a kept alias
  uint32_t timed = 0;    // of those, the ones whose birth is known
  // Its members by their position among the sorted wanted names (the count of those that do
  // not sort above them): counted per position for a few wanted names, listed for many.
  std::vector<uint32_t> below;
  std::vector<uint32_t> positions;
  std::vector<uint32_t> skipped;   // numbers taken by real names and kept aliases
};
struct BirthWork;
struct AliasJob {
  std::vector<std::string> wanted;
  std::vector<std::string> aliases;
  BirthOf birth;
  IdentityOf identity;             // in a directory: births read in parallel, aliases kept
  std::string dir;
  bool keepShown = false;          // the wanted names' aliases go into the record
  bool everyName = true;           // every name of dir is seen: the kept ones not seen are gone
  // Working state.
  std::vector<FileIdentity> wantedIds;
  std::vector<BirthName> sorted;                   // the distinct wanted long names, in order
  std::unordered_map<std::string, uint32_t> wantedIndex;
  std::vector<bool> wantedFilter = std::vector<bool>(65536);
  std::vector<uint64_t> extensions;                // the extension codes among them
  bool counted = true;                             // families keep counts, not lists
  std::vector<AliasFamily> families;
  std::unordered_map<uint64_t, int> familyIndex;
  std::vector<KeptAlias> kept;                     // the record's aliases of the directory
  std::unordered_map<std::string, uint32_t> keptIndex;
  std::vector<bool> keptFilter = std::vector<bool>(65536);
  std::vector<bool> keptStems = std::vector<bool>(65536);
  std::vector<bool> keptSeen;
  struct Candidate {
    uint32_t kept;
    FileIdentity id;
    int families[AliasLevels];
    bool holds;
  };
  std::vector<Candidate> candidates;               // kept names seen, to be checked
  std::vector<std::string> aliasLike;              // real names of an alias's form, upper case
  std::vector<std::string> keptAliasOf;            // per wanted name: its kept alias, if any
  struct LastStem {
    bool valid = false;
    uint64_t base = 0, extension = 0;
    bool any = false;
    int families[AliasLevels] = {};
  } lastStem;
  std::shared_ptr<BirthWork> work;
  int passes = 0;
};
void StartAliases(AliasJob& job, const std::vector<std::string>& wanted, BirthOf birth = nullptr);
// The wanted names of dir: births read in parallel as names are seen, and the aliases the record
// keeps for its files kept; keepShown records the wanted names' aliases once found.
void StartAliasesIn(AliasJob& job, const std::vector<std::string>& wanted, const std::string& dir,
                    bool keepShown);
void SeeName(AliasJob& job, const std::string& name);
bool FinishAliases(AliasJob& job);
void NextAliasPass(AliasJob& job);
// The listed name of every name of a directory, given all of them.
std::vector<std::string> ListedNames(const std::vector<std::string>& allNames, BirthOf birth = nullptr);
// The same for all the names of dir as they stand there: births read in parallel and the
// aliases the record keeps for its files kept, as Kestral lists them.
std::vector<std::string> ListedNamesIn(const std::vector<std::string>& allNames, const std::string& dir);
// "*.*" and "*.ext": a pattern that matches an alias whatever its number, so FirstAlias decides it.
bool NumberFree(const std::string& pattern);
// Aliases fall into families by their shrunk base, extension and count of digits; these find
// the family of an alias-like name and of a long name at an alias's level (1 to 7 digits).
bool AliasFormOf(const std::string& name, uint64_t& family, uint32_t& number);
int LevelOf(uint32_t number);
uint64_t FamilyOf(const std::string& longName, int level);

// ---- Text that names host files.
// Code page 437 text as the host's UTF-8: ASCII stays as it is, every other byte becomes its
// glyph.
std::string HostText(const std::string& dosText);
// HOME as the shell takes it, else the password database's entry; "" when neither is known.
std::string HomeDirectory();
// "~" and "~/..." name the home directory; every other path comes back as it is.
std::string ExpandHome(const std::string& path);
// A path that holds a line end: found, it is refused, since no list file or tail can carry it.
bool HasLineEnd(const std::string& path);
// The path names an existing file through the usual finding, but its real path holds a line end:
// refused, and said so, rather than reported not found.
bool ResolvesToLineEnd(const std::string& path);

// ---- Names handed on for files that have gone.
// What Kestral hands on for a listed or picked file that has gone: its name with a final '/'.
// No file's name can hold a '/', so it names no file of its directory; a stand-in takes a file
// name given so as a file that is not found, and never as the directory NAME/ would name.
std::string GoneName(const std::string& name);
bool IsGoneName(const std::string& name);
// The name a not-found report shows: a gone name without its '/'.
std::string ShownName(const std::string& name);

// ---- The host's directories (readdir; no stat per entry).
// The functions below take DOS text (a leading "~" expanded, code page 437 converted, one part
// at a time, after the part as given: a real host name is taken byte for byte).
// The listed names of the given long names of dir; false when dir cannot be read.
bool DirectoryAliases(const std::string& dir, const std::vector<std::string>& wanted,
                      std::vector<std::string>& aliases);
// The device and inode of dir ("" is "."), whatever path names it; false when it cannot be found.
bool DirectoryId(const std::string& dir, uint64_t& device, uint64_t& inode);
// Every name of dir, "." and ".." too, in the directory's order; false when it cannot be read.
bool ForEachName(const std::string& dir, const std::function<void(const std::string&)>& visit);
// What one read of a directory tells about a name that is not there as given.
struct NameLookup {
  std::string name;           // host text: converted already
  std::string blind = "";     // a name equal to it without regard to case
  int blindCount = 0;         // how many there are
  std::string longName = "";  // the long name it is the alias of
};
// Looks up every name in one pass over dir; false when dir cannot be read.
bool LookUpNames(const std::string& dir, std::vector<NameLookup>& lookups);
// The real name in dir that name stands for: itself when it exists, else the one name that
// equals it without regard to case, else the long name it is the alias of; "" when none.
std::string FindInDirectory(const std::string& dir, const std::string& name);
// Every part of an existing path found as above; "" when some part is not there or the path
// found holds a line end.
std::string ResolveExisting(const std::string& path);
// The directories of a path to create that exist already are found as above; from the first
// missing one on, and for the last name, the path stays as given.
std::string ResolveForCreate(const std::string& path);
// The real path of an existing path, else the path as given: what a file service opens.
std::string HostPath(const std::string& path);
// What a file service creates: the path as given, in its directory as found, unless its last
// part is the alias of a long file there, which is then the one written. Another case of an
// existing name is another file on this host, and Kestral's own work files must never land
// on a file of the user's.
std::string HostPathToCreate(const std::string& path);
// The file of that very name, its directory found as above: what is removed or renamed away.
std::string HostPathExact(const std::string& path);

// ---- Batches: names resolved together read each of their directories once.
// Looks up the last part of every path that is not there as given, one read per directory;
// until EndBatch, resolving those names answers from what was read.
void StartBatch(const std::vector<std::string>& paths);
void EndBatch();

}  // namespace dos
