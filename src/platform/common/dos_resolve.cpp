// Finding the real name a DOS name stands for in the host's directories.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "platform/dos_names.h"

namespace dos {
namespace {
bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> PartsOf(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

bool ForEachName(const std::string& dir, const std::function<void(const std::string&)>& visit) {
  DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
  if (!handle) return false;
  while (dirent* item = readdir(handle)) visit(item->d_name);
  closedir(handle);
  return true;
}

// What one pass over a directory tells about a name that is not there as given.
struct Search {
  std::string blind;          // a name equal to it without regard to case
  int blindCount = 0;
  bool aliasForm = false;
  uint64_t family = 0;
  uint32_t number = 0;
  std::vector<std::string> members;  // the long names of the alias's family
  std::vector<uint32_t> skipped;     // numbers of that family held by real names
};

void Inspect(Search& search, const std::string& wanted, const std::string& name) {
  if (EqualNoCase(name, wanted)) {
    search.blind = name;
    ++search.blindCount;
  }
  if (!search.aliasForm) return;
  if (!IsShortName(name)) {
    if (FamilyOf(name, LevelOf(search.number)) == search.family) search.members.push_back(name);
    return;
  }
  uint64_t family;
  uint32_t number;
  if (name.find('~') != std::string::npos && AliasFormOf(name, family, number) &&
      family == search.family)
    search.skipped.push_back(number);
}

// The member whose rank takes the alias's number, when it keeps that number.
std::string AliasTarget(const std::string& dir, const std::string& alias, Search& search) {
  uint32_t lowest = 1;
  for (int level = LevelOf(search.number); level > 1; --level) lowest *= 10;
  std::sort(search.skipped.begin(), search.skipped.end());
  search.skipped.erase(std::unique(search.skipped.begin(), search.skipped.end()), search.skipped.end());
  uint32_t passed = uint32_t(std::lower_bound(search.skipped.begin(), search.skipped.end(), search.number) -
                             search.skipped.begin());
  size_t rank = search.number - lowest - passed;  // 0-based
  if (rank >= search.members.size()) return "";
  BirthOf birth = BirthIn(dir);
  std::vector<BirthName> members;
  for (const std::string& member : search.members) members.push_back({birth(member), member});
  std::nth_element(members.begin(), members.begin() + rank, members.end());
  std::string candidate = members[rank].name;
  std::vector<std::string> aliases;
  if (!DirectoryAliases(dir, {candidate}, aliases) || !EqualNoCase(aliases[0], alias)) return "";
  return candidate;
}
}  // namespace

BirthOf BirthIn(const std::string& dir) {
  return [dir](const std::string& name) -> int64_t {
    struct statx info;
    std::string path = JoinPath(dir, name);
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_BTIME, &info) != 0 ||
        !(info.stx_mask & STATX_BTIME))
      return 0;
    return int64_t(info.stx_btime.tv_sec) * 1000000000 + info.stx_btime.tv_nsec;
  };
}

bool DirectoryAliases(const std::string& dir, const std::vector<std::string>& wanted,
                      std::vector<std::string>& aliases) {
  AliasJob job;
  StartAliases(job, wanted, BirthIn(dir));
  bool read = ForEachName(dir, [&](const std::string& name) { SeeName(job, name); });
  FinishAliases(job);
  aliases = job.aliases;
  return read;
}

namespace {
std::string FindName(const std::string& dir, const std::string& given, bool caseBlind) {
  if (given.empty()) return "";
  if (given == "." || given == ".." || Exists(JoinPath(dir, given))) return given;
  std::string name = HostText(given);
  if (name != given && Exists(JoinPath(dir, name))) return name;
  Search search;
  search.aliasForm = AliasFormOf(UpperCase(name), search.family, search.number);
  if (!caseBlind && !search.aliasForm) return "";
  if (!ForEachName(dir, [&](const std::string& seen) { Inspect(search, name, seen); })) return "";
  if (caseBlind && search.blindCount == 1) return search.blind;
  if ((caseBlind && search.blindCount > 1) || !search.aliasForm) return "";
  return AliasTarget(dir, name, search);
}

std::string ResolveParts(const std::string& path) {
  if (path.empty()) return "";
  std::string current = path[0] == '/' ? "/" : "";
  for (const std::string& part : PartsOf(path)) {
    std::string found = FindInDirectory(current, part);
    if (found.empty()) return "";
    current = JoinPath(current, found);
  }
  return current.empty() ? "." : current;
}

// A part that is not found: the host name as given where it exists so, else as converted.
std::string PartAsGiven(const std::string& dir, const std::string& part) {
  return Exists(JoinPath(dir, part)) ? part : HostText(part);
}
}  // namespace

bool HasLineEnd(const std::string& path) { return path.find_first_of("\r\n") != std::string::npos; }

std::string FindInDirectory(const std::string& dir, const std::string& name) {
  return FindName(dir, name, true);
}

std::string ResolveExisting(const std::string& path) {
  std::string found = ResolveParts(ExpandHome(path));
  return HasLineEnd(found) ? "" : found;
}

std::string ResolveForCreate(const std::string& given) {
  std::string path = ExpandHome(given);
  std::vector<std::string> parts = PartsOf(path);
  std::string current = !path.empty() && path[0] == '/' ? "/" : "";
  bool resolving = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string name;
    if (resolving && i + 1 < parts.size()) {
      name = FindInDirectory(current, parts[i]);
      resolving = !name.empty();
    }
    if (name.empty()) name = PartAsGiven(current, parts[i]);
    current = JoinPath(current, name);
  }
  return current.empty() ? path : current;
}

std::string HostPath(const std::string& given) {
  std::string path = ExpandHome(given);
  if (path.empty() || Exists(path)) return path;
  std::string found = ResolveParts(path);
  if (found.empty()) found = ResolveForCreate(path);
  // A path given with a final slash names a directory: keep it so.
  if (path.back() == '/' && found.back() != '/') found += '/';
  return found;
}

namespace {
// The directory of a path found as any name is, and its last part found by alias or not at all.
std::string HostPathOfName(const std::string& given, bool byAlias) {
  std::string path = ExpandHome(given);
  if (path.empty() || Exists(path)) return path;
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = path.substr(dir.size());
  std::string hostDir = dir.empty() ? "" : HostPath(dir);
  std::string found = byAlias ? FindName(hostDir, name, false) : "";
  return JoinPath(hostDir, found.empty() ? PartAsGiven(hostDir, name) : found);
}
}  // namespace

std::string HostPathToCreate(const std::string& path) { return HostPathOfName(path, true); }

std::string HostPathExact(const std::string& path) { return HostPathOfName(path, false); }

}  // namespace dos
