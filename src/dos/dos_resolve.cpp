// Finding the real name a DOS name stands for in the host's directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include "dos/dos_names.h"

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

struct DirectoryHandle {
  int fd;
  DirectoryHandle(const DirectoryHandle&) = delete;
  explicit DirectoryHandle(const std::string& dir)
      : fd(open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~DirectoryHandle() {
    if (fd >= 0) close(fd);
  }
};
}  // namespace

IdentityOf IdentityIn(const std::string& dir) {
  // The directory opened once: each look then walks no path.
  auto handle = std::make_shared<DirectoryHandle>(dir);
  return [handle](const std::string& name) -> FileIdentity {
    struct statx info;
    if (handle->fd < 0 ||
        statx(handle->fd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_BTIME | STATX_INO, &info) != 0)
      return {};
    int64_t birth = info.stx_mask & STATX_BTIME
                        ? int64_t(info.stx_btime.tv_sec) * 1000000000 + info.stx_btime.tv_nsec : 0;
    return {info.stx_ino, birth};
  };
}

BirthOf BirthIn(const std::string& dir) {
  IdentityOf identity = IdentityIn(dir);
  return [identity](const std::string& name) { return identity(name).birth; };
}

bool DirectoryAliases(const std::string& dir, const std::vector<std::string>& wanted,
                      std::vector<std::string>& aliases) {
  AliasJob job;
  StartAliasesIn(job, wanted, dir, true);
  bool read;
  do {
    read = ForEachName(dir, [&](const std::string& name) { SeeName(job, name); });
  } while (read && !FinishAliases(job) && (NextAliasPass(job), true));
  aliases = read ? job.aliases : std::vector<std::string>(wanted.size());
  return read;
}

std::vector<std::string> ListedNamesIn(const std::vector<std::string>& allNames, const std::string& dir) {
  AliasJob job;
  StartAliasesIn(job, allNames, dir, false);
  do {
    for (const std::string& name : allNames) SeeName(job, name);
  } while (!FinishAliases(job) && (NextAliasPass(job), true));
  return job.aliases;
}

bool NumberFree(const std::string& pattern) {
  if (pattern.size() < 2 || pattern[0] != '*' || pattern[1] != '.') return false;
  return pattern.find_first_of("*?~", 1) == std::string::npos || pattern == "*.*";
}

bool DirectoryId(const std::string& dir, uint64_t& device, uint64_t& inode) {
  struct stat info;
  if (stat(dir.empty() ? "." : dir.c_str(), &info) != 0) return false;
  device = info.st_dev;
  inode = info.st_ino;
  return true;
}

namespace {
// While a batch is open: what its reads found, by directory (whatever path names it) and name
// as given.
struct BatchEntry {
  std::string dir;
  uint64_t device = 0;
  uint64_t inode = 0;
  std::string given;
  NameLookup lookup;
  bool read = false;
};
bool BatchOpen = false;
std::map<std::tuple<uint64_t, uint64_t, std::string>, BatchEntry> Batch;

const BatchEntry* InBatch(const std::string& dir, const std::string& given) {
  uint64_t device, inode;
  if (!BatchOpen || !DirectoryId(dir, device, inode)) return nullptr;
  auto found = Batch.find({device, inode, given});
  return found == Batch.end() ? nullptr : &found->second;
}

// The name as given or as converted when one of them is there; "" otherwise.
std::string ExactName(const std::string& dir, const std::string& given) {
  if (given == "." || given == ".." || Exists(JoinPath(dir, given))) return given;
  std::string name = HostText(given);
  return name != given && Exists(JoinPath(dir, name)) ? name : "";
}

std::string Chosen(const NameLookup& lookup, bool read, bool caseBlind) {
  if (!read) return "";
  if (caseBlind && lookup.blindCount == 1) return lookup.blind;
  if (caseBlind && lookup.blindCount > 1) return "";
  return lookup.longName;
}

std::string FindName(const std::string& dir, const std::string& given, bool caseBlind) {
  if (given.empty()) return "";
  std::string exact = ExactName(dir, given);
  if (!exact.empty()) return exact;
  if (const BatchEntry* entry = InBatch(dir, given)) return Chosen(entry->lookup, entry->read, caseBlind);
  std::vector<NameLookup> lookups(1);
  lookups[0].name = HostText(given);
  uint64_t family;
  uint32_t number;
  if (!caseBlind && !AliasFormOf(UpperCase(lookups[0].name), family, number)) return "";
  bool read = LookUpNames(dir, lookups);
  return Chosen(lookups[0], read, caseBlind);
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

bool ResolvesToLineEnd(const std::string& path) { return HasLineEnd(ResolveParts(ExpandHome(path))); }

std::string GoneName(const std::string& name) { return name + "/"; }

bool IsGoneName(const std::string& name) {
  return name.size() >= 2 && name.back() == '/' && name[name.size() - 2] != '/';
}

std::string ShownName(const std::string& name) { return IsGoneName(name) ? name.substr(0, name.size() - 1) : name; }

std::string FindInDirectory(const std::string& dir, const std::string& name) {
  return FindName(dir, name, true);
}

std::string ResolveExisting(const std::string& path) {
  std::string found = ResolveParts(ExpandHome(path));
  // A final slash names a directory, so a gone name never reaches the file that took its name.
  struct stat info;
  if (!found.empty() && path.back() == '/' && (stat(found.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) return "";
  return HasLineEnd(found) ? "" : found;
}

namespace {
// The parts found as far as they are there (the last one too when asked), the rest as given.
std::string FoundAsFarAsThere(const std::string& path, bool findLast) {
  std::vector<std::string> parts = PartsOf(path);
  std::string current = !path.empty() && path[0] == '/' ? "/" : "";
  bool resolving = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string name;
    if (resolving && (findLast || i + 1 < parts.size())) {
      name = FindInDirectory(current, parts[i]);
      resolving = !name.empty();
    }
    if (name.empty()) name = PartAsGiven(current, parts[i]);
    current = JoinPath(current, name);
  }
  return current.empty() ? path : current;
}
}  // namespace

std::string ResolveForCreate(const std::string& path) { return FoundAsFarAsThere(ExpandHome(path), false); }

std::string HostPath(const std::string& given) {
  std::string path = ExpandHome(given);
  if (path.empty() || Exists(path)) return path;
  std::string found = FoundAsFarAsThere(path, true);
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

void StartBatch(const std::vector<std::string>& paths) {
  EndBatch();
  std::vector<BatchEntry> pending;
  for (const std::string& given : paths) {
    std::string path = ExpandHome(given);
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string dir = slash == std::string::npos ? "" : slash == 0 ? "/" : ResolveParts(path.substr(0, slash));
    if (name.empty() || (slash != std::string::npos && dir.empty()) || !ExactName(dir, name).empty()) continue;
    BatchEntry entry{dir, 0, 0, name, {HostText(name)}};
    if (DirectoryId(dir, entry.device, entry.inode)) pending.push_back(entry);
  }
  auto before = [](const BatchEntry& a, const BatchEntry& b) {
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
  };
  std::sort(pending.begin(), pending.end(), before);
  for (size_t from = 0; from < pending.size();) {
    size_t to = from;
    std::vector<NameLookup> lookups;
    while (to < pending.size() && !before(pending[from], pending[to])) lookups.push_back(pending[to++].lookup);
    bool read = LookUpNames(pending[from].dir, lookups);
    for (size_t i = from; i < to; ++i) {
      pending[i].lookup = lookups[i - from];
      pending[i].read = read;
    }
    from = to;
  }
  for (BatchEntry& entry : pending) Batch[{entry.device, entry.inode, entry.given}] = std::move(entry);
  BatchOpen = true;
}

void EndBatch() {
  BatchOpen = false;
  Batch.clear();
}

std::string HostPathExact(const std::string& path) { return HostPathOfName(path, false); }

}  // namespace dos
