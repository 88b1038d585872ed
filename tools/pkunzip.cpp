// pkunzip.exe: takes PKUNZIP's command tail and does the work with Info-ZIP's
// unzip, never stopping at one of unzip's questions.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "command_tail.h"
#include "stop_signals.h"
#include "toolkit.h"
#include "zip_names.h"

namespace {

// PKUNZIP's exit codes; the test of archives turns them into messages.
enum : int {
  kUnzipOk = 0,
  kUnzipWarning = 1,
  kUnzipError = 2,
  kUnzipSevere = 3,
  kUnzipNotFound = 9,
  kUnzipBadParameter = 10,
  kUnzipNoFiles = 11,
  kUnzipDiskFull = 50,
  kUnzipEndOfFile = 51,
  kUnzipAborted = 255,
};

const char* const kHelp[] = {
    "Usage: PKUNZIP [options] zipfile [targetdir/] [files...]",
    "  -e[c,d,e,n,p,r,s]  Extract files (default) [sorted by CRC, Date, Extension,",
    "                     Name, Percentage, Reverse, Size]",
    "  -d      Restore the directory structure stored in the .ZIP file",
    "  -o      Overwrite files that already exist",
    "  -n      Extract only files newer than those on disk (and new ones)",
    "  -f      Freshen: extract only files that exist and are older on disk",
    "  -t      Test the .ZIP file's integrity",
    "  -v[b][r][m][t][c,d,e,n,o,p,s]  View .ZIP [Brief][Reverse][More][Technical]",
    "          sorted by CRC, Date, Extension, Name, natural Order, Percent, Size",
    "  -s<pwd> Decrypt with password",
    "",
    "A file that already exists is skipped unless -o or -n says otherwise.",
    "The target directory is created when it is missing.",
    "",
    "Exit codes: 0 no error, 1 warning (failed CRC, wrong password),",
    "  2-3 error in the .ZIP file, 4-8 memory, 9 .ZIP file not found,",
    "  10 bad parameters, 11 no files found, 50 disk full, 51 unexpected end of file",
    nullptr};

struct UnzipCommand {
  char mode = 'e';  // e extract, t test, v view
  bool paths = false;
  bool overwrite = false;
  bool newer = false;
  bool freshen = false;
  bool hasPassword = false;
  std::string password;
  std::string viewLetters;
  std::string archive;
  std::string target;
  std::vector<std::string> filePatterns;
};

// The file unzip is writing now: it is moved into place once the next
// report line shows unzip done with it.
struct Pending {
  bool active = false;
  bool known = false;  // the entry was found in the directory
  bool failed = false;
  ZipEntry entry;
  std::string made;    // where unzip writes it, below the work directory
  std::string name;    // the name it is to have below the target
  std::string label;
};

// A directory new to the target whose files stay in the work directory until
// unzip is done with it, then move into place with it in one rename: one
// move a directory instead of one a file, each contending with unzip for the
// work directory's lock.
struct HeldFile {
  std::string name;  // below both the work directory and the target
  std::string label;
};

struct HeldDirectory {
  std::string path;  // below both the work directory and the target; empty when none
  std::vector<HeldFile> files;
};

// More files than this in one directory are placed one by one, which keeps
// the memory flat in a directory of any size.
constexpr size_t kMostHeldFiles = 4096;

struct UnzipState {
  UnzipCommand command;
  std::string archivePath;
  std::string targetPath;
  std::string workDir;     // unzip extracts here, on the target's file system
  std::string workPrefix;  // its absolute path and a slash, as unzip names files
  // Files are moved by names relative to these two, which saves a walk of
  // both paths for each of many files.
  int workFd = -1, targetFd = -1;
  ZipEntryStream entries;  // followed along unzip's report
  // Room reused from one report line to the next.
  ZipEntry followed;
  std::string keyRoom, expectedRoom, nameRoom, line;
  int misses = 0;
  Pending pending;
  HeldDirectory held;
  std::string lastParent;
  uint64_t extracted = 0, skipped = 0;
  bool passwordTrouble = false;
  bool crcTrouble = false;
  bool placeTrouble = false;
  // unzip warns of a Unicode path field that no longer matches its name,
  // which the format says to pass over; only other warnings count.
  bool staleUnicodePath = false;
  bool otherWarning = false;
};

UnzipState Unzip;

// A report line whose name fits no entry makes the follower look through
// the rest of the directory; after a few such lines it stops looking.
constexpr int kMostMisses = 8;

bool IsSortLetter(char c) { return c != '\0' && std::string("cdenprs").find(c) != std::string::npos; }

bool TakeOption(const std::string& group, size_t& at) {
  UnzipCommand& command = Unzip.command;
  char lower = LowerLetter(group[at]);
  if (lower == 'e') {
    command.mode = 'e';
    while (at + 1 < group.size() && IsSortLetter(LowerLetter(group[at + 1]))) ++at;
  } else if (lower == 't') {
    command.mode = 't';
  } else if (lower == 'v') {
    command.mode = 'v';
    command.viewLetters += TakeViewLetters(group, at);
  } else if (lower == 'd') {
    command.paths = true;
  } else if (lower == 'o') {
    command.overwrite = true;
  } else if (lower == 'n') {
    command.newer = true;
  } else if (lower == 'f') {
    command.freshen = true;
  } else if (lower == 's') {
    command.hasPassword = true;
    command.password = RestOfGroup(group, at);
  } else {
    return false;
  }
  return true;
}

bool LooksLikeTarget(const std::string& arg) {
  return arg.back() == '/' || (!HasWildcard(arg) && IsDirectory(ResolveExisting(arg)));
}

void TakeName(const std::string& arg) {
  UnzipCommand& command = Unzip.command;
  if (command.archive.empty()) command.archive = arg;
  else if (command.target.empty() && command.filePatterns.empty() && LooksLikeTarget(arg)) command.target = arg;
  else command.filePatterns.push_back(arg);
}

int ParseArguments(int argc, char** argv) {
  if (!SplitTail(argc, argv, "PKUNZIP", TakeOption, TakeName)) return kUnzipBadParameter;
  if (Unzip.command.archive.empty()) {
    PrintLine("PKUNZIP: No zipfile specified.  Usage: PKUNZIP [options] zipfile [targetdir/]");
    return kUnzipBadParameter;
  }
  return PasswordGiven("PKUNZIP", Unzip.command.hasPassword, Unzip.command.password) ? kUnzipOk
                                                                                      : kUnzipBadParameter;
}

// A DOS pattern in unzip's terms: only * and ? are wild, and a leading '-'
// must not read as an option.
std::string UnzipPattern(const std::string& dosPattern) {
  std::string pattern;
  for (char c : dosPattern) {
    if (c == '[' || c == ']' || c == '\\' || (c == '-' && pattern.empty())) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

bool EndsWithDotStar(const std::string& pattern) {
  return pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0;
}

// Whether unzip -W -C matches `pattern`, which names no directory, with
// `part`, the last part of a name: DosMatch without the rule that lets
// NAME.* take a NAME without a dot.
bool UnzipMatches(const std::string& pattern, const std::string& part) {
  return DosMatch(pattern, part) && (!EndsWithDotStar(pattern) || part.find('.') != std::string::npos);
}

// Every entry of the archive's directory in turn, the stream left at its start.
void ForEachEntry(const std::function<bool(const ZipEntry&)>& visit) {
  ZipEntryStream& stream = Unzip.entries;
  RewindZipEntries(stream, stream.start, 0);
  ZipEntry entry;
  while (NextZipEntry(stream, entry))
    if (!visit(entry)) break;
  RewindZipEntries(stream, stream.start, 0);
}

// What Selected takes, as the last parts of names for unzip -W -C: a file
// pattern's last part matches an entry's last part in any directory, and
// NAME.* takes a NAME without a dot as well.
std::vector<std::string> UnzipFileParts() {
  std::vector<std::string> parts;
  for (const std::string& filePattern : Unzip.command.filePatterns) {
    std::string base = BaseName(filePattern);
    if (!base.empty()) parts.push_back(base);
    if (EndsWithDotStar(base) && base.size() > 2) parts.push_back(base.substr(0, base.size() - 2));
  }
  return parts;
}

size_t Depth(const std::string& name) { return size_t(std::count(name.begin(), name.end(), '/')); }

bool Selected(const ZipEntry& entry) {
  if (Unzip.command.filePatterns.empty()) return true;
  for (const std::string& filePattern : Unzip.command.filePatterns)
    if (DosMatch(filePattern, entry.name) || DosMatch(BaseName(filePattern), BaseName(entry.name))) return true;
  return false;
}

std::string_view Trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Most names are plain ASCII, which the name conversions and NameKey leave
// as they are (a caret could start a shown control character).
bool IsPlainName(std::string_view name) { return IsPlainAscii(name) && !Contains(name, "^"); }

const std::string& TrueNameOf(const ZipEntry& entry, std::string& room) {
  if (entry.unicodePath.empty() && IsPlainAscii(entry.name)) return entry.name;
  room = TrueName(entry);
  return room;
}

bool Extracting() { return Unzip.command.mode == 'e'; }

// The name unzip shows for an entry: with -j its last part, and without a
// root or ".." parts when it makes a file of it.
std::string ShownByUnzip(const ZipEntry& entry) {
  if (!Extracting()) return UnzipName(entry);
  std::string path = SafeRelativePath(UnzipName(entry));
  return Unzip.command.paths ? path : BaseName(path);
}

// The entry a report line names: unzip takes the entries in the directory's
// order, so it is the next one whose name, as unzip shows it, starts the
// text; `after` is what follows the name. The names a line may hold cannot
// tell where a name with blanks ends; the directory can.
// The key of the name unzip shows for the entry, kept in `room` unless it
// is the entry's own name.
std::string_view ShownKey(const ZipEntry& entry, std::string& room) {
  if (!Extracting() && entry.unicodePath.empty() && IsPlainName(entry.name)) return entry.name;
  room = NameKey(ShownByUnzip(entry));
  return room;
}

bool FollowEntry(std::string_view text, ZipEntry& entry, std::string& after) {
  if (Unzip.misses >= kMostMisses) return false;
  ZipEntryStream& stream = Unzip.entries;
  uint64_t at = stream.at, read = stream.read;
  std::string_view key = text;
  if (!IsPlainName(text)) key = Unzip.keyRoom = NameKey(std::string(text));
  while (NextZipEntry(stream, entry)) {
    std::string_view expected = ShownKey(entry, Unzip.expectedRoom);
    if (expected.empty() || key.substr(0, expected.size()) != expected) continue;
    if (key.size() > expected.size() && key[expected.size()] != ' ') continue;
    after = Trimmed(key.substr(expected.size()));
    return true;
  }
  RewindZipEntries(stream, at, read);
  ++Unzip.misses;
  return false;
}

// unzip names the archive by the full path it was given; the report names it short.
std::string WithShortArchiveName(std::string text) {
  std::string full = AbsolutePath(Unzip.archivePath);
  std::string shortName = UpperCase(BaseName(Unzip.archivePath));
  for (size_t at = text.find(full); at != std::string::npos; at = text.find(full, at + shortName.size()))
    text.replace(at, full.size(), shortName);
  return text;
}

void ReportSkipped(const std::string& name, const std::string& why) {
  ++Unzip.skipped;
  PrintLine("  Skipping: " + FitName(name, 80 - 12 - why.size() - 1) + " " + why);
}

// The target's directories are made as the files need them; a run of files
// in one directory makes it once.
bool MakeParents(const std::string& name) {
  std::string parent = DirName(name);
  if (parent.empty() || parent == Unzip.lastParent) return true;
  std::string path = JoinPath(Unzip.targetPath, parent);
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error && !IsDirectory(path)) return false;
  Unzip.lastParent = parent;
  return true;
}

// A file is moved into place under its true name, by the overwrite rules:
// kept under -e, replaced under -o, replaced when older under -n, and only
// replaced, never made, under -f.
bool Newer(const struct stat& made, const struct stat& there) {
  return made.st_mtim.tv_sec > there.st_mtim.tv_sec ||
         (made.st_mtim.tv_sec == there.st_mtim.tv_sec && made.st_mtim.tv_nsec > there.st_mtim.tv_nsec);
}

int MoveWithoutReplacing(const char* from, const char* to) {
  if (renameat2(Unzip.workFd, from, Unzip.targetFd, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: a link is refused where the name is taken.
  if (linkat(Unzip.workFd, from, Unzip.targetFd, to, 0) != 0) return -1;
  unlinkat(Unzip.workFd, from, 0);
  return 0;
}

// The name is looked up before the move even where the rules do not need
// it: the look, outside the directory's lock, spares the move a search of
// the directory while it holds the locks unzip waits for.
void PlaceFile(const Pending& pending, const struct stat& made) {
  const UnzipCommand& command = Unzip.command;
  const char* from = pending.made.c_str();
  const char* name = pending.name.c_str();
  struct stat there;
  bool exists = fstatat(Unzip.targetFd, name, &there, AT_SYMLINK_NOFOLLOW) == 0;
  bool replaces = command.overwrite || command.newer || command.freshen;
  if (command.freshen && !exists) return;
  if (exists && !replaces) return ReportSkipped(pending.name, "(already exists)");
  if (exists && !command.overwrite && !Newer(made, there)) return ReportSkipped(pending.name, "(not newer)");
  int moved = -1;
  if (MakeParents(pending.name))
    moved = exists ? renameat(Unzip.workFd, from, Unzip.targetFd, name) : MoveWithoutReplacing(from, name);
  if (moved != 0 && errno == EEXIST) return ReportSkipped(pending.name, "(already exists)");
  if (moved != 0) {
    Unzip.placeTrouble = true;
    PrintLine("PKUNZIP: Can't create " + FitName(pending.name, 50));
    return;
  }
  ++Unzip.extracted;
  PrintLine(pending.label + FitName(pending.name, 80 - pending.label.size()));
}

void PlaceHeldOneByOne() {
  HeldDirectory& held = Unzip.held;
  for (const HeldFile& file : held.files) {
    struct stat made;
    if (fstatat(Unzip.workFd, file.name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) continue;
    Pending pending;
    pending.made = pending.name = file.name;
    pending.label = file.label;
    PlaceFile(pending, made);
  }
  held = HeldDirectory{};
}

// The held directory goes into place whole, unless the target has come to
// hold that name meanwhile.
void PlaceHeld() {
  HeldDirectory& held = Unzip.held;
  if (held.path.empty()) return;
  const char* path = held.path.c_str();
  if (!MakeParents(held.path) || renameat2(Unzip.workFd, path, Unzip.targetFd, path, RENAME_NOREPLACE) != 0)
    return PlaceHeldOneByOne();
  for (const HeldFile& file : held.files) {
    ++Unzip.extracted;
    PrintLine(file.label + FitName(file.name, 80 - file.label.size()));
  }
  held = HeldDirectory{};
}

bool Within(const std::string& name, const std::string& directory) {
  return name.size() > directory.size() && name[directory.size()] == '/' && name.starts_with(directory);
}

bool InHeld(const std::string& made) {
  return !Unzip.held.path.empty() && (made == Unzip.held.path || Within(made, Unzip.held.path));
}

// Only where unzip takes every entry in the directory's order can the next
// entry tell whether unzip is done with a directory; under -f a directory
// missing from the target takes nothing.
bool MayHold(const Pending& pending) {
  const UnzipCommand& command = Unzip.command;
  return command.paths && !command.freshen && command.filePatterns.empty() && pending.known &&
         pending.name == pending.made && !DirName(pending.made).empty();
}

bool Hold(const Pending& pending) {
  HeldDirectory& held = Unzip.held;
  std::string parent = DirName(pending.made);
  if (!MayHold(pending) || (!held.path.empty() && parent != held.path)) return false;
  if (held.path.empty()) {
    struct stat there;
    if (fstatat(Unzip.targetFd, parent.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
    held.path = parent;
  }
  held.files.push_back({pending.name, pending.label});
  if (held.files.size() >= kMostHeldFiles) PlaceHeldOneByOne();
  return true;
}

// unzip is done with the held directory once neither the file it has just
// finished nor the entry it takes next lies in it.
void PlaceHeldWhenLeft(const Pending& justFinished) {
  if (Unzip.held.path.empty() || InHeld(DirName(justFinished.made))) return;
  ZipEntryStream& stream = Unzip.entries;
  uint64_t at = stream.at, read = stream.read;
  ZipEntry next;
  bool more = NextZipEntry(stream, next);
  RewindZipEntries(stream, at, read);
  if (!more || !InHeld(NameKey(ShownByUnzip(next)))) PlaceHeld();
}

// A file cut short (a full disk) or never made stays out of the target; it
// is removed at once where the directory that holds it may move whole.
void FinishPending() {
  Pending& pending = Unzip.pending;
  if (!pending.active) return;
  pending.active = false;
  struct stat made;
  if (fstatat(Unzip.workFd, pending.made.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) return;
  bool whole = !pending.failed && !(pending.known && S_ISREG(made.st_mode) && uint64_t(made.st_size) != pending.entry.size);
  if (!whole || pending.name.empty()) {
    if (InHeld(pending.made) && unlinkat(Unzip.workFd, pending.made.c_str(), 0) != 0) PlaceHeldOneByOne();
    return;
  }
  if (!Hold(pending)) PlaceFile(pending, made);
}

void CloseDirectory(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void RemoveWorkDirectory() {
  CloseDirectory(Unzip.workFd);
  CloseDirectory(Unzip.targetFd);
  if (Unzip.workDir.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(Unzip.workDir, ignored);
  Unzip.workDir.clear();
}

std::string WithoutWorkPrefix(const std::string& path) {
  const std::string& prefix = Unzip.workPrefix;
  if (!prefix.empty() && path.rfind(prefix, 0) == 0) return path.substr(prefix.size());
  return path;
}

void StartPending(const std::string& verb, const std::string& rest) {
  FinishPending();
  Pending& pending = Unzip.pending;
  pending = Pending{};
  pending.active = true;
  pending.label = verb == "extracting" ? "Extracting: " : " " + std::string(1, char(verb[0] - 32)) + verb.substr(1) + ": ";
  std::string shown = WithoutWorkPrefix(rest), after;
  pending.known = FollowEntry(shown, pending.entry, after);
  if (pending.known) {
    pending.made = NameKey(ShownByUnzip(pending.entry));
    std::string name = SafeRelativePath(TrueName(pending.entry));
    pending.name = Unzip.command.paths ? name : BaseName(name);
  } else {
    std::string name(Trimmed(shown));
    size_t arrow = name.find(" -> ");
    if (arrow != std::string::npos) name = name.substr(0, arrow);
    pending.made = name.substr(std::min(name.find_first_not_of('/'), name.size()));
    pending.name = SafeRelativePath(name);
  }
  PlaceHeldWhenLeft(pending);
  if (after.find("bad CRC") != std::string::npos) {
    Unzip.crcTrouble = true;
    PrintLine("PKUNZIP: Warning! " + FitName(pending.name, 40) + " fails CRC check");
  }
}

// A directory entry under -d: made below the target under its true name.
void MakeDirectoryEntry(const std::string& rest) {
  FinishPending();
  std::string shown = WithoutWorkPrefix(std::string(Trimmed(rest))), after;
  while (!shown.empty() && shown.back() == '/') shown.pop_back();
  ZipEntry entry;
  if (!Unzip.command.paths || !FollowEntry(shown, entry, after)) return;
  // unzip sets a directory entry's times at the end of its run, where it made it.
  if (InHeld(NameKey(ShownByUnzip(entry)))) PlaceHeldOneByOne();
  std::string name = SafeRelativePath(TrueName(entry));
  std::error_code ignored;
  if (!name.empty()) std::filesystem::create_directories(JoinPath(Unzip.targetPath, name), ignored);
}

// One line a test, built in room kept from line to line: there may be
// hundreds of thousands.
void PrintTestLine(std::string_view name, const std::string& verdict) {
  size_t width = 78 - 11 - verdict.size();
  std::string& line = Unzip.line;
  line = "   Testing: ";
  if (name.size() <= width) line += name;
  else line += FitName(std::string(name), width);
  line += "  ";
  line += verdict;
  PrintLine(line);
}

void ReportTestLine(std::string_view rest) {
  std::string problem;
  std::string_view name;
  bool good = false;
  if (FollowEntry(rest, Unzip.followed, problem)) {
    name = TrueNameOf(Unzip.followed, Unzip.nameRoom);
    good = problem == "OK";
  } else {
    good = rest.ends_with("OK");
    name = Trimmed(good ? rest.substr(0, rest.size() - 2) : rest);
  }
  if (good) problem.clear();
  bool crc = Contains(problem, "CRC");
  if (crc) Unzip.crcTrouble = true;
  std::string verdict = good ? "OK" : crc ? "PKUNZIP: Warning! File fails CRC check" : "PKUNZIP: Error! " + problem;
  PrintTestLine(name, verdict);
}

void ReportPasswordSkip(std::string_view text, const std::string& rest) {
  Unzip.passwordTrouble = true;
  ZipEntry entry;
  std::string after;
  std::string name = FollowEntry(WithoutWorkPrefix(rest), entry, after) ? TrueName(entry) : std::string(Trimmed(rest));
  bool none = Contains(text, "unable to get password");
  PrintLine(none ? "PKUNZIP: Warning! " + FitName(name, 40) + " is encrypted: give the password with -s"
                 : "PKUNZIP: Warning! Incorrect password for file " + FitName(name, 34));
}

bool IsExtractVerb(std::string_view verb) {
  return verb == "inflating" || verb == "extracting" || verb == "exploding" || verb == "linking" ||
         verb == "unshrinking" || verb == "unreducing";
}

// unzip's lines in PKUNZIP's words; anything else passes as it is.
void ReportUnzipLine(const std::string& line) {
  std::string_view text = Trimmed(line);
  size_t colon = text.find(": ");
  std::string_view verb = colon == std::string_view::npos ? "" : text.substr(0, colon);
  std::string_view rest = colon == std::string_view::npos ? "" : text.substr(colon + 2);
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  if (text.starts_with("Archive:")) return;
  if (Contains(text, "Unicode Path checksum invalid") || Contains(text, "continuing with \"central\" filename")) {
    Unzip.staleUnicodePath = true;
    return;
  }
  if (Contains(text, "warning")) Unzip.otherWarning = true;
  if (verb == "testing") {
    ReportTestLine(rest);
  } else if (IsExtractVerb(verb)) {
    StartPending(std::string(verb), std::string(rest));
  } else if (verb == "creating") {
    MakeDirectoryEntry(std::string(rest));
  } else if (verb == "skipping" && Contains(text, "password")) {
    ReportPasswordSkip(text, std::string(rest));
  } else if (Contains(text, "write error")) {
    Unzip.pending.failed = true;
    PrintLine(std::string(text));
  } else if (Contains(text, "bad CRC")) {
    Unzip.crcTrouble = true;
    PrintLine("PKUNZIP: Warning! " + FitName(std::string(text), 62));
  } else if (Contains(text, "incorrect password")) {
    Unzip.passwordTrouble = true;
    PrintLine(std::string(text));
  } else if (!text.empty()) {
    PrintLine(WithShortArchiveName(std::string(text)));
  }
}

int PkunzipCode(int unzipCode) {
  bool exists = IsRegularFile(Unzip.archivePath);
  switch (unzipCode) {
    case 0: return Unzip.placeTrouble ? kUnzipError : kUnzipOk;
    case 1: return Unzip.staleUnicodePath && !Unzip.otherWarning && !Unzip.placeTrouble ? kUnzipOk : kUnzipWarning;
    case 2: return Unzip.crcTrouble || Unzip.passwordTrouble ? kUnzipWarning : kUnzipError;
    case 3: return kUnzipSevere;
    case 9: return exists ? kUnzipSevere : kUnzipNotFound;
    case 10: return kUnzipBadParameter;
    case 11: return kUnzipNoFiles;
    case 50: return kUnzipDiskFull;
    case 51: return kUnzipEndOfFile;
    case 80: return kUnzipAborted;
    case 81: case 82: return kUnzipWarning;
    default:
      if (Unzip.passwordTrouble) return kUnzipWarning;
      return unzipCode >= 4 && unzipCode <= 8 ? unzipCode : kUnzipSevere;
  }
}

// unzip extracts everything it is asked for into the empty work directory
// (-o asks no questions there); the overwrite rules are applied as the files
// are moved into place.
std::vector<std::string> UnzipArguments(bool test) {
  std::vector<std::string> argv = {"unzip"};
  if (test) {
    argv.push_back("-t");
  } else {
    argv.push_back("-o");
    if (!Unzip.command.paths) argv.push_back("-j");
    argv.insert(argv.end(), {"-d", Unzip.workDir});
  }
  if (Unzip.command.hasPassword) argv.insert(argv.end(), {"-P", Unzip.command.password});
  argv.push_back(AbsolutePath(Unzip.archivePath));
  return argv;
}

// unzip is given patterns, never a list of names, so no number of entries
// can overflow its command line. Its "**/" misses names two directories
// deep, so a part goes with one "*/" a directory for each depth that holds
// a name it takes. unzip credits each name to the first pattern that takes
// it and calls the whole run a failure when a pattern is credited with
// none, so only the patterns credited here are given; of a directory that
// could not be read, each part at the top and below.
void AddChosenNames(bool readable, std::vector<std::string>& argv) {
  if (Unzip.command.filePatterns.empty()) return;
  argv.insert(argv.begin() + 1, {"-W", "-C"});
  std::vector<std::string> parts = UnzipFileParts();
  std::set<std::pair<size_t, size_t>> credited;  // a part's place, a depth
  if (readable) ForEachEntry([&](const ZipEntry& entry) {
    std::string part = BaseName(entry.name);
    for (size_t i = 0; i < parts.size(); ++i) {
      if (!UnzipMatches(parts[i], part)) continue;
      credited.insert({i, Depth(entry.name)});
      break;
    }
    return true;
  });
  size_t given = argv.size();
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!readable) argv.insert(argv.end(), {UnzipPattern(parts[i]), "**/" + UnzipPattern(parts[i])});
    for (auto at = credited.lower_bound({i, 0}); at != credited.end() && at->first == i; ++at) {
      std::string prefix;
      for (size_t d = 0; d < at->second; ++d) prefix += "*/";
      argv.push_back(prefix + UnzipPattern(parts[i]));
    }
  }
  // No pattern at all would take every entry.
  if (argv.size() == given)
    for (const std::string& filePattern : Unzip.command.filePatterns) argv.push_back(UnzipPattern(filePattern));
}

int RunUnzip(std::vector<std::string> argv) {
  // unzip's report then holds the names as it makes them, UTF-8 ones as they are.
  setenv("LC_ALL", "C.UTF-8", 1);
  ToolRun run = RunTool(argv, "", nullptr, kNoTimeout, ReportUnzipLine);
  if (!run.started) {
    PrintLine("PKUNZIP: Info-ZIP unzip cannot be started.");
    return kUnzipSevere;
  }
  if (run.exitCode == 50) Unzip.pending.failed = true;
  FinishPending();
  PlaceHeld();
  return PkunzipCode(run.exitCode);
}

// A whole archive of this size at most is first tested by a quiet run of
// unzip, so short that no progress is missed; when that run finds nothing
// wrong every entry is reported sound from the directory, which spares the
// cost of unzip's report of each entry through the pipe. Anything else is
// tested again with the report.
constexpr uint64_t kQuietTestBytes = 64ull << 20;

bool PassesQuietTest(bool readable) {
  if (!readable || !Unzip.command.filePatterns.empty() || Unzip.entries.reader.size > kQuietTestBytes) return false;
  std::vector<std::string> argv = UnzipArguments(true);
  argv[1] = "-tq";
  setenv("LC_ALL", "C.UTF-8", 1);
  ToolRun run = RunTool(argv, "", nullptr, kNoTimeout, [](const std::string&) {});
  if (!run.started || run.exitCode != 0) return false;
  ForEachEntry([](const ZipEntry& entry) {
    PrintTestLine(TrueNameOf(entry, Unzip.nameRoom), "OK");
    return true;
  });
  for (const std::string& line : run.lastLines) PrintLine(WithShortArchiveName(line));
  return true;
}

void ReportSummary() {
  std::string summary = std::to_string(Unzip.extracted) + " file(s) extracted";
  if (Unzip.skipped > 0) {
    summary += ", " + std::to_string(Unzip.skipped) + " skipped";
    if (!Unzip.command.newer && !Unzip.command.freshen) summary += " (use -o to overwrite)";
  }
  PrintLine(summary + ".");
}

bool PrepareTarget() {
  std::string given = Unzip.command.target.empty() ? "." : Unzip.command.target;
  std::string found = ResolveExisting(given);
  if (!found.empty()) {
    Unzip.targetPath = found;
    if (IsDirectory(found)) return true;
    PrintLine("PKUNZIP: Target " + given + " is not a directory.");
    return false;
  }
  Unzip.targetPath = ResolveForCreate(given);
  while (Unzip.targetPath.size() > 1 && Unzip.targetPath.back() == '/') Unzip.targetPath.pop_back();
  std::error_code error;
  std::filesystem::create_directories(Unzip.targetPath, error);
  if (error || !IsDirectory(Unzip.targetPath)) {
    PrintLine("PKUNZIP: Can't create the target directory " + given + ".");
    return false;
  }
  PrintLine("Created directory " + given);
  return true;
}

bool MakeWorkDirectory() {
  std::string pattern = JoinPath(AbsolutePath(Unzip.targetPath), ".kunzip-XXXXXX");
  HoldStopSignals(true);
  OnStop(RemoveWorkDirectory);
  if (mkdtemp(pattern.data())) {
    Unzip.workDir = pattern;
    Unzip.workPrefix = pattern + "/";
    Unzip.workFd = open(pattern.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    Unzip.targetFd = open(Unzip.targetPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (Unzip.workFd >= 0 && Unzip.targetFd >= 0) return true;
  }
  int error = errno;
  RemoveWorkDirectory();
  PrintLine("PKUNZIP: Can't write in the target directory " + FitName(Unzip.targetPath, 40) + ".");
  errno = error;
  return false;
}

int Extract(bool readable) {
  if (!PrepareTarget()) return kUnzipBadParameter;
  if (!MakeWorkDirectory()) return errno == ENOSPC ? kUnzipDiskFull : kUnzipError;
  std::vector<std::string> argv = UnzipArguments(false);
  AddChosenNames(readable, argv);
  int code = RunUnzip(argv);
  RemoveWorkDirectory();
  if (int signal = PendingStopSignal()) StopBySignal(signal);
  HoldStopSignals(false);
  ReportSummary();
  return code;
}

int Run(int argc, char** argv) {
  if (HelpShown(argc, argv, kHelp)) return kUnzipOk;
  int code = ParseArguments(argc, argv);
  if (code != kUnzipOk) return code;
  std::string name = WithDefaultExtension(Unzip.command.archive, ".ZIP");
  Unzip.archivePath = ResolveExisting(name);
  if (Unzip.archivePath.empty() || !IsRegularFile(Unzip.archivePath)) {
    PrintLine("PKUNZIP: (E9) Zipfile " + name + " not found.");
    return kUnzipNotFound;
  }
  PrintLine("Searching ZIP: " + UpperCase(BaseName(Unzip.archivePath)));
  if (Unzip.command.mode == 'v') {
    std::string error;
    if (ShowListing(Unzip.archivePath, Unzip.command.viewLetters, error)) return kUnzipOk;
    PrintLine("PKUNZIP: The zipfile " + error + ".");
    return kUnzipSevere;
  }
  ZipDirectory directory;
  bool readable = OpenZipEntries(Unzip.archivePath, Unzip.entries, directory) &&
                  CheckZipEntries(Unzip.entries, directory);
  if (!readable && directory.error.find("end of central") != std::string::npos) {
    PrintLine("PKUNZIP: (E3) " + UpperCase(BaseName(Unzip.archivePath)) + " " + directory.error + ":");
    PrintLine("  it is damaged or cut short (PKZIPFIX may save part of it), or is no zipfile.");
    return kUnzipSevere;
  }
  // A directory that is not whole is followed no further than it reads.
  if (!readable) Unzip.misses = kMostMisses;
  bool test = Unzip.command.mode == 't';
  bool any = !readable || Unzip.command.filePatterns.empty();
  if (!any) ForEachEntry([&](const ZipEntry& entry) { return !(any = Selected(entry)); });
  if (!any) {
    PrintLine(test ? "PKUNZIP: No files found to test." : "PKUNZIP: No files found to extract.");
    return kUnzipNoFiles;
  }
  if (!test) return Extract(readable);
  if (PassesQuietTest(readable)) return kUnzipOk;
  std::vector<std::string> args = UnzipArguments(true);
  AddChosenNames(readable, args);
  return RunUnzip(args);
}

}  // namespace

int main(int argc, char** argv) {
  StartStandIn("PKUNZIP  Extract Utility  (Kestral's stand-in over Info-ZIP unzip)");
  return Run(argc, argv);
}
