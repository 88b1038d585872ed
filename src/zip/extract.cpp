#include "zip/extract.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "zip/records.h"

namespace zip {

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// A part too long for the host keeps its start and its extension, cut
// between characters, with a ~ where it was cut.
std::string Shortened(const std::string& part) {
  size_t dot = part.find_last_of('.');
  std::string extension = dot != std::string::npos && part.size() - dot <= 32 ? part.substr(dot) : "";
  size_t keep = kMostPartBytes - extension.size() - 1;
  while (keep > 0 && IsContinuation(static_cast<unsigned char>(part[keep]))) --keep;
  return part.substr(0, keep) + "~" + extension;
}

// One part as it can be written: control characters shown as a listing shows them.
std::string WritablePart(std::string_view part, bool& changed) {
  std::string written;
  written.reserve(part.size());
  for (char c : part) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (!IsControl(byte)) {
      written += c;
      continue;
    }
    written += '^';
    written += char(byte ^ 0x40);
    changed = true;
  }
  if (written.size() > kMostPartBytes) {
    written = Shortened(written);
    changed = true;
  }
  return written;
}

bool IsDriveLetter(std::string_view part) {
  return part.size() == 2 && part[1] == ':' && ((part[0] | 0x20) >= 'a' && (part[0] | 0x20) <= 'z');
}

}  // namespace

bool MakePlaceName(std::string_view trueName, bool keepFolders, PlaceName& name) {
  name = PlaceName{};
  bool changed = !trueName.empty() && trueName[0] == '/';
  std::string path;
  size_t at = 0;
  bool first = true;
  while (at <= trueName.size()) {
    size_t slash = trueName.find('/', at);
    if (slash == std::string_view::npos) slash = trueName.size();
    std::string_view part = trueName.substr(at, slash - at);
    at = slash + 1;
    bool drive = first && IsDriveLetter(part);
    first = false;
    if (part.empty()) continue;
    if (part == "." || part == ".." || drive) {
      changed = true;
      continue;
    }
    std::string written = WritablePart(part, changed);
    if (!keepFolders) path.clear();
    if (!path.empty()) path += '/';
    path += written;
  }
  name.path = std::move(path);
  name.changed = changed;
  return !name.path.empty();
}

namespace {

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The folder and the last part of a path.
void SplitPath(const std::string& path, std::string& folder, std::string& leaf) {
  size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? "" : path.substr(0, slash);
  leaf = slash == std::string::npos ? path : path.substr(slash + 1);
}

int OpenBeneath(int dirFd, const char* path) {
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return int(syscall(SYS_openat2, dirFd, path, &how, sizeof how));
}

// Part by part: each opened without following a link, made where missing.
int OpenPartByPart(int targetFd, std::string_view folder, bool make) {
  int at = targetFd;
  size_t from = 0;
  while (from < folder.size()) {
    size_t slash = folder.find('/', from);
    if (slash == std::string_view::npos) slash = folder.size();
    std::string part(folder.substr(from, slash - from));
    from = slash + 1;
    if (part.empty()) continue;
    int next = -1;
    if (part == "." || part == "..") {
      errno = EPERM;
    } else {
      next = openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0 && errno == ENOENT && make && (mkdirat(at, part.c_str(), 0777) == 0 || errno == EEXIST))
        next = openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    int error = errno;
    if (at != targetFd) close(at);
    if (next < 0) {
      errno = error;
      return -1;
    }
    at = next;
  }
  return at == targetFd ? fcntl(targetFd, F_DUPFD_CLOEXEC, 0) : at;
}

std::atomic<unsigned> WorkCounter{0};

// A name no file is likely to have, for work files beside their place.
std::string WorkName() {
  char name[64];
  snprintf(name, sizeof name, ".kunzip-%d-%u", int(getpid()), WorkCounter.fetch_add(1));
  return name;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives the unnamed file a name; EEXIST when the name is taken.
int LinkUnnamed(int fd, int folderFd, const char* leaf) {
  if (linkat(AT_FDCWD, ProcPath(fd).c_str(), folderFd, leaf, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return -1;
  // No /proc: the empty path, which needs the right to do so.
  return linkat(fd, "", folderFd, leaf, AT_EMPTY_PATH);
}

}  // namespace

bool OpenTarget(const std::string& path, Target& target) {
  CloseTarget(target);
  target = Target{};
  target.fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (target.fd < 0) return false;
  int probe = OpenBeneath(target.fd, ".");
  if (probe < 0) target.beneath = false;
  CloseFd(probe);
  return true;
}

void CloseTarget(Target& target) {
  CloseFd(target.lastFolderFd);
  CloseFd(target.fd);
  target.lastFolder.clear();
}

int OpenFolder(Target& target, std::string_view folder, bool make) {
  if (folder.empty()) return target.fd;
  if (target.lastFolderFd >= 0 && folder == target.lastFolder) return target.lastFolderFd;
  std::string path(folder);
  int fd = -1;
  if (target.beneath) {
    fd = OpenBeneath(target.fd, path.c_str());
    if (fd < 0 && (errno == ENOSYS || errno == EINVAL)) target.beneath = false;
  }
  if (fd < 0 && (!target.beneath || (errno == ENOENT && make))) fd = OpenPartByPart(target.fd, folder, make);
  if (fd < 0) return -1;
  CloseFd(target.lastFolderFd);
  target.lastFolderFd = fd;
  target.lastFolder = path;
  return fd;
}

namespace {

bool Newer(int64_t modified, const struct stat& there) { return modified > int64_t(there.st_mtim.tv_sec); }

Verdict JudgeIn(int folderFd, const std::string& leaf, const PlaceRules& rules, int64_t modified) {
  struct stat there;
  if (fstatat(folderFd, leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
    return errno != ENOENT ? Verdict::kFailed : rules.freshen ? Verdict::kNotThere : Verdict::kWrite;
  if (S_ISDIR(there.st_mode)) return Verdict::kFolderThere;
  if (!rules.overwrite && !rules.newer && !rules.freshen) return Verdict::kExists;
  if (!rules.overwrite && !Newer(modified, there)) return Verdict::kNotNewer;
  return Verdict::kReplace;
}

// The folder of a path, made unless the rules make no new files.
int FolderOf(Target& target, const std::string& path, const PlaceRules& rules, std::string& leaf, Verdict& verdict) {
  std::string folder;
  SplitPath(path, folder, leaf);
  int folderFd = OpenFolder(target, folder, !rules.freshen);
  if (folderFd < 0) verdict = errno == ENOENT && rules.freshen ? Verdict::kNotThere : Verdict::kFailed;
  return folderFd;
}

// A copy of the work file made in the folder, for a folder on another file system.
int CopyInto(int folderFd, int fd) {
  int copy = openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (copy < 0) return -1;
  struct stat made;
  loff_t from = 0;
  bool good = fstat(fd, &made) == 0;
  while (good && from < made.st_size) {
    ssize_t moved = copy_file_range(fd, &from, copy, nullptr, size_t(made.st_size - from), 0);
    good = moved > 0;
  }
  timespec times[2] = {made.st_mtim, made.st_mtim};
  if (good) good = fchmod(copy, made.st_mode & 07777) == 0 && futimens(copy, times) == 0;
  if (good) return copy;
  int error = errno;
  close(copy);
  errno = error;
  return -1;
}

// Links or renames the work file to `name` in the folder; EEXIST when taken.
int PutWithoutReplacing(const Target& target, const WorkFile& file, int folderFd, const char* name) {
  if (file.workName.empty()) return LinkUnnamed(file.fd, folderFd, name);
  if (renameat2(target.fd, file.workName.c_str(), folderFd, name, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  return linkat(target.fd, file.workName.c_str(), folderFd, name, 0);
}

// The file under a fresh work name in the folder, then renamed over the one there.
int PutReplacing(const Target& target, const WorkFile& file, int folderFd, const char* leaf) {
  std::string work;
  int put = -1;
  for (int tries = 0; tries < 8 && put != 0; ++tries) {
    work = WorkName();
    put = PutWithoutReplacing(target, file, folderFd, work.c_str());
    if (put != 0 && errno != EEXIST) return -1;
  }
  if (put != 0) return -1;
  if (renameat(folderFd, work.c_str(), folderFd, leaf) == 0) return 0;
  int error = errno;
  unlinkat(folderFd, work.c_str(), 0);
  errno = error;
  return -1;
}

int Put(const Target& target, WorkFile& file, int folderFd, const char* leaf, bool replace) {
  int put = replace ? PutReplacing(target, file, folderFd, leaf) : PutWithoutReplacing(target, file, folderFd, leaf);
  if (put == 0 || errno != EXDEV) return put;
  // The folder lies on another file system than the target.
  int copy = CopyInto(folderFd, file.fd);
  if (copy < 0) return -1;
  WorkFile moved{copy, ""};
  put = replace ? PutReplacing(target, moved, folderFd, leaf) : LinkUnnamed(copy, folderFd, leaf);
  int error = errno;
  close(copy);
  errno = error;
  return put;
}

}  // namespace

Verdict Judge(Target& target, const std::string& path, const PlaceRules& rules, int64_t modified) {
  std::string folder, leaf;
  SplitPath(path, folder, leaf);
  int folderFd = OpenFolder(target, folder, false);
  if (folderFd < 0) return errno != ENOENT ? Verdict::kFailed : rules.freshen ? Verdict::kNotThere : Verdict::kWrite;
  return JudgeIn(folderFd, leaf, rules, modified);
}

bool StartWorkFile(const Target& target, WorkFile& file) {
  file = WorkFile{};
  if (target.unnamed) {
    file.fd = openat(target.fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file.fd >= 0) return true;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  }
  for (int tries = 0; tries < 8 && file.fd < 0; ++tries) {
    file.workName = WorkName();
    file.fd = openat(target.fd, file.workName.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file.fd < 0 && errno != EEXIST) break;
  }
  if (file.fd < 0) file.workName.clear();
  return file.fd >= 0;
}

bool SetFileStamp(const WorkFile& file, int64_t modified, mode_t mode) {
  timespec times[2] = {{time_t(modified), 0}, {time_t(modified), 0}};
  return fchmod(file.fd, mode) == 0 && futimens(file.fd, times) == 0;
}

void AbandonWorkFile(const Target& target, WorkFile& file) {
  if (!file.workName.empty()) unlinkat(target.fd, file.workName.c_str(), 0);
  file.workName.clear();
  CloseFd(file.fd);
}

Verdict PlaceWorkFile(Target& target, WorkFile& file, const std::string& path, const PlaceRules& rules,
                      int64_t modified) {
  std::string leaf;
  Verdict verdict = Verdict::kWrite;
  int folderFd = FolderOf(target, path, rules, leaf, verdict);
  if (folderFd >= 0) verdict = JudgeIn(folderFd, leaf, rules, modified);
  if (verdict == Verdict::kWrite || verdict == Verdict::kReplace) {
    int put = Put(target, file, folderFd, leaf.c_str(), verdict == Verdict::kReplace);
    // A file came under that name meanwhile (an earlier entry of this run).
    if (put != 0 && errno == EEXIST) {
      verdict = JudgeIn(folderFd, leaf, rules, modified);
      put = verdict == Verdict::kReplace ? Put(target, file, folderFd, leaf.c_str(), true) : 0;
    }
    if (put != 0) verdict = errno == EISDIR ? Verdict::kFolderThere : Verdict::kFailed;
  }
  int error = errno;
  AbandonWorkFile(target, file);
  errno = error;
  return verdict;
}

Verdict PlaceLink(Target& target, const std::string& path, const std::string& pointsTo, const PlaceRules& rules,
                  int64_t modified) {
  std::string leaf;
  Verdict verdict = Verdict::kWrite;
  int folderFd = FolderOf(target, path, rules, leaf, verdict);
  if (folderFd >= 0) verdict = JudgeIn(folderFd, leaf, rules, modified);
  if (verdict != Verdict::kWrite && verdict != Verdict::kReplace) return verdict;
  std::string made = verdict == Verdict::kWrite ? leaf : WorkName();
  if (symlinkat(pointsTo.c_str(), folderFd, made.c_str()) != 0)
    return errno == EEXIST ? Verdict::kExists : Verdict::kFailed;
  timespec times[2] = {{time_t(modified), 0}, {time_t(modified), 0}};
  utimensat(folderFd, made.c_str(), times, AT_SYMLINK_NOFOLLOW);
  if (made != leaf && renameat(folderFd, made.c_str(), folderFd, leaf.c_str()) != 0) {
    int error = errno;
    unlinkat(folderFd, made.c_str(), 0);
    errno = error;
    return error == EISDIR ? Verdict::kFolderThere : Verdict::kFailed;
  }
  return verdict;
}

bool MakeFolder(Target& target, const std::string& path, int64_t) { return OpenFolder(target, path, true) >= 0; }

bool SetFolderStamp(Target& target, const std::string& path, int64_t modified, mode_t mode) {
  std::string folder, leaf;
  SplitPath(path, folder, leaf);
  int folderFd = OpenFolder(target, folder, false);
  struct stat there;
  if (folderFd < 0 || fstatat(folderFd, leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(there.st_mode))
    return false;
  timespec times[2] = {{time_t(modified), 0}, {time_t(modified), 0}};
  return fchmodat(folderFd, leaf.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0 &&
         utimensat(folderFd, leaf.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

namespace {

mode_t Umask() {
  static const mode_t mask = [] {
    mode_t old = umask(022);
    umask(old);
    return old;
  }();
  return mask;
}

}  // namespace

mode_t FileModeOf(uint8_t madeByHost, uint32_t externalAttributes) {
  mode_t unixMode = mode_t(externalAttributes >> 16) & 0777;
  if (madeByHost == HostUnix && unixMode != 0) return unixMode;
  mode_t mode = 0666 & ~Umask();
  if (externalAttributes & 1) mode &= ~mode_t(0222);
  return mode;
}

int64_t DosTimeToUnix(uint16_t dosDate, uint16_t dosTime) {
  // mktime looks at the time zone's file each time: one call an hour of a
  // day serves every entry of that hour (the clock changes on the hour).
  thread_local uint32_t lastHour = 0xFFFFFFFF;
  thread_local int64_t lastStart = 0;
  uint32_t hour = (uint32_t(dosDate) << 5) | (dosTime >> 11);
  int64_t withinHour = ((dosTime >> 5) & 63) * 60 + (dosTime & 31) * 2;
  if (hour == lastHour) return lastStart + withinHour;
  tm when{};
  when.tm_year = 80 + (dosDate >> 9);
  when.tm_mon = ((dosDate >> 5) & 15) == 0 ? 0 : ((dosDate >> 5) & 15) - 1;
  when.tm_mday = (dosDate & 31) == 0 ? 1 : dosDate & 31;
  when.tm_hour = dosTime >> 11;
  when.tm_isdst = -1;
  lastHour = hour;
  lastStart = int64_t(mktime(&when));
  return lastStart + withinHour;
}

}  // namespace zip
