// pkzip.exe: takes PKZIP's command tail and does the work with Info-ZIP's zip.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive_rewrite.h"
#include "command_tail.h"
#include "moved_files.h"
#include "stop_signals.h"
#include "toolkit.h"
#include "tree_walk.h"
#include "utf8_marks.h"
#include "zip_dates.h"
#include "zip_report.h"

namespace {

// PKZIP's exit codes.
enum : int {
  kZipOk = 0,
  kZipFileError = 3,
  kZipMemory = 4,
  kZipNothingToDo = 12,
  kZipFileNotFound = 13,  // a name, list file or zipfile that is not there
  kZipDiskFull = 14,
  kZipReadOnly = 15,
  kZipBadParameter = 16,
  kZipCannotOpen = 18,
};

const char* const kHelp[] = {
    "Usage: PKZIP [options] zipfile [@list] [files...]",
    "  -a      Add files to the .ZIP file (default)",
    "  -u      Update files: add new ones and those newer than in the .ZIP file",
    "  -f      Freshen files already in the .ZIP file that are newer on disk",
    "  -m[u,f] Move files into the .ZIP file [with Update | with Freshen]",
    "  -d      Delete files from the .ZIP file (names matched in any case)",
    "  -r      Recurse into subdirectories",
    "  -p|-P   Store pathnames: p = recursed into, P = as specified and recursed into",
    "  -e[x,n,f,s,0]  Compression: eXtra, Normal (default), Fast, Super fast, none",
    "  -s<pwd> Scramble with password",
    "  -v[b][r][m][t][c,d,e,n,o,p,s]  View .ZIP [Brief][Reverse][More][Technical]",
    "          sorted by CRC, Date, Extension, Name, natural Order, Percent, Size",
    "  -z      Enter the .ZIP file's comment (end with an empty line)",
    "  -o      Set the .ZIP file's date to that of its newest file",
    "  -x<spec>  Exclude files that match spec",
    "  @list   Take the names from a list file, one per line",
    "",
    "Several letters may share one dash (-uz, -ex-r).  *.* means every file.",
    nullptr};

struct ZipCommand {
  char action = 'a';
  bool actionGiven = false;
  bool move = false;
  bool recurse = false;
  char paths = 0;  // 0 none, 'p' recursed part, 'P' as specified
  char level = 0;  // Info-ZIP's digit, 0 when not chosen
  bool hasPassword = false;
  std::string password;
  bool view = false;
  std::string viewLetters;
  bool comment = false;
  bool latestDate = false;
  std::vector<std::string> excludes;
  std::string archive;
  std::vector<std::string> sources;
};

// The names zip is given, one a line, for each directory it runs in.
struct ZipBatch {
  std::string workDir;
  std::string names;
};

struct ZipState {
  ZipCommand command;
  std::string archivePath;  // as found on disk, or as it will be created
  std::vector<FileId> notToAdd;  // the archive and the list files
  std::vector<std::string> notToAddNames;
  std::vector<ZipBatch> batches;
  std::unordered_map<std::string, size_t> batchOf;  // work directory -> index in batches
  std::unordered_set<std::string> added;            // work directory, NUL, name
  size_t itemCount = 0;
  bool zipStarted = false;
  std::string fedDir;  // where the zip that takes names as they are found runs
  int missingNames = 0;
  int refusedNames = 0;
  // zip writes the archive's new form into the work file, never over the archive.
  Rewrite rewrite;
  bool workMade = false;
  bool zipFailed = false;  // a run that wrote nothing for a reason other than "nothing to do"
  std::unordered_set<std::string> writtenNames;  // those needing the UTF-8 flag
};

ZipState Zip;

// zip asks for the next disk of what it takes for a split archive, on the
// input that carries the names: the run is stopped at once.
const std::vector<ChildQuestion> kZipQuestions = {{"(abort archive - quit)", nullptr}};

char LevelFor(char letter) {
  switch (LowerLetter(letter)) {
    case 'x': return '9';
    case 'n': return '6';
    case 'f': return '3';
    case 's': return '1';
    case '0': return '0';
    default: return 0;
  }
}

void SetAction(char action) {
  Zip.command.action = action;
  Zip.command.actionGiven = true;
}

// One option letter at `at` of its argument; some take letters after them.
bool TakeOption(const std::string& group, size_t& at) {
  ZipCommand& command = Zip.command;
  char letter = group[at];
  char lower = LowerLetter(letter);
  if (letter == 'p' || letter == 'P') {
    command.paths = letter;
  } else if (lower == 'a' || lower == 'u' || lower == 'f' || lower == 'd') {
    SetAction(lower);
  } else if (lower == 'm') {
    command.move = true;
  } else if (lower == 'r') {
    command.recurse = true;
  } else if (lower == 'e') {
    char level = at + 1 < group.size() ? LevelFor(group[at + 1]) : 0;
    if (level) ++at;
    command.level = level ? level : '6';
  } else if (lower == 's') {
    command.hasPassword = true;
    command.password = RestOfGroup(group, at);
  } else if (lower == 'x') {
    command.excludes.push_back(RestOfGroup(group, at));
  } else if (lower == 'v') {
    command.view = true;
    command.viewLetters += TakeViewLetters(group, at);
  } else if (lower == 'z') {
    command.comment = true;
  } else if (lower == 'o') {
    command.latestDate = true;
  } else {
    return false;
  }
  return true;
}

void TakeName(const std::string& name) {
  if (Zip.command.archive.empty()) Zip.command.archive = name;
  else Zip.command.sources.push_back(name);
}

int ParseArguments(int argc, char** argv) {
  if (!SplitTail(argc, argv, "PKZIP", TakeOption, TakeName)) return kZipBadParameter;
  if (Zip.command.archive.empty()) {
    PrintLine("PKZIP: No zipfile specified.  Usage: PKZIP [options] zipfile [@list] [files...]");
    return kZipBadParameter;
  }
  return PasswordGiven("PKZIP", Zip.command.hasPassword, Zip.command.password) ? kZipOk : kZipBadParameter;
}

void NotToAdd(const std::string& path) {
  FileId id;
  if (!GetFileId(path, id)) return;
  Zip.notToAdd.push_back(id);
  Zip.notToAddNames.push_back(BaseName(path));
}

bool IsExcluded(const std::string& path, const FileId& id) {
  for (const std::string& pattern : Zip.command.excludes)
    if (DosMatch(pattern, BaseName(path)) || DosMatch(pattern, path)) return true;
  return std::find(Zip.notToAdd.begin(), Zip.notToAdd.end(), id) != Zip.notToAdd.end();
}

// zip takes its names one a line: a name with a line end in it would reach
// it as two names, or none. Such a name is refused, and said so.
void RefuseName(const std::string& name) {
  PrintLine("  Warning! " + FitName(name, 40) + " has a line end in its name; not added.");
  ++Zip.refusedNames;
}

std::vector<std::string> CommonZipOptions();
void OnZipLine(const std::string& line);

// zip starts at the first file found, in the directory that file is named
// from, and takes the names of that directory while the rest are found.
// Files named from other directories (with -p, patterns of other bases) wait
// for runs of their own, one per directory.
void GiveToZip(const std::string& workDir, const std::string& name) {
  if (Zip.itemCount == 0) {
    Zip.fedDir = workDir;
    Zip.zipStarted = StartFedTool(CommonZipOptions(), workDir, OnZipLine, kZipQuestions);
  }
  if (workDir == Zip.fedDir) {
    if (Zip.zipStarted) FeedTool(name + "\n");
    return;
  }
  auto [at, isNew] = Zip.batchOf.try_emplace(workDir, Zip.batches.size());
  if (isNew) Zip.batches.push_back(ZipBatch{workDir, ""});
  std::string& names = Zip.batches[at->second].names;
  names += name;
  names += '\n';
}

// Where zip runs and what it is told, so that the stored name keeps the part
// of the path the -p / -P options ask for.
void AddFile(const std::string& base, const std::string& relative, const std::string& full,
             const FileId& id) {
  if (IsExcluded(full, id)) return;
  std::string workDir = ".", name = full;
  if (Zip.command.paths == 'p') {
    workDir = base.empty() ? "." : base;
    name = relative;
  }
  // A name beginning with '-' must never look like an option to zip.
  if (!name.empty() && name[0] == '-') name = "./" + name;
  if (!Zip.added.insert(workDir + '\0' + name).second) return;
  if (Zip.command.move) NoteMovedFile(full, StoredNameOf(name, Zip.command.paths == 0));
  GiveToZip(workDir, name);
  ++Zip.itemCount;
}

int Collect(const std::string& base, const std::string& pattern) {
  TreeWalk walk;
  walk.base = base;
  walk.pattern = pattern;
  walk.recurse = Zip.command.recurse;
  walk.lookUpNames = Zip.notToAddNames;
  walk.onFile = [&](const WalkedFile& file) { AddFile(base, file.relative, file.full, file.id); };
  walk.onLineEnd = RefuseName;
  return WalkTree(walk);
}

void ReportMissing(const std::string& name) {
  PrintLine("  Warning! File " + name + " not found.");
  ++Zip.missingNames;
}

void ExpandFilePattern(const std::string& filePattern) {
  if (HasLineEnd(filePattern)) return RefuseName(filePattern);
  std::string dirPart = DirName(filePattern);
  std::string pattern = BaseName(filePattern);
  std::string base = dirPart;
  if (!dirPart.empty()) {
    base = ResolveExisting(dirPart);
    if (base.empty() || !IsDirectory(base)) return ReportMissing(filePattern);
  }
  if (pattern.empty()) pattern = "*.*";
  // A file of that very name is that file, not a pattern that takes its neighbours too.
  if (!HasWildcard(pattern) || IsRegularFile(JoinPath(base, pattern))) {
    std::string found = ResolveExisting(JoinPath(base, pattern));
    if (!found.empty() && IsDirectory(found)) {
      base = found;
      pattern = "*.*";
    } else if (!Zip.command.recurse) {
      FileId id;
      if (found.empty() || !IsRegularFile(found) || !GetFileId(found, id)) return ReportMissing(filePattern);
      return AddFile(base, BaseName(found), found, id);
    }
  }
  if (Collect(base, pattern) == 0) ReportMissing(filePattern);
}

// Every list file is read before any name is given to zip: one that cannot
// be read leaves the archive as it was.
bool ExpandSources() {
  std::vector<std::string> filePatterns = Zip.command.sources;
  if (filePatterns.empty()) filePatterns.push_back("*.*");
  std::vector<std::vector<std::string>> lists(filePatterns.size());
  for (size_t i = 0; i < filePatterns.size(); ++i) {
    const std::string& source = filePatterns[i];
    if (source.size() < 2 || source[0] != '@') continue;
    std::string list = ResolveExisting(source.substr(1));
    if (list.empty() || !ReadListFile(list, lists[i])) {
      PrintLine("PKZIP: Can't open list file " + source.substr(1) + ".");
      return false;
    }
    NotToAdd(list);
  }
  std::vector<std::string> batch;  // every name, so each directory is read once for all of them
  for (size_t i = 0; i < filePatterns.size(); ++i) {
    bool list = filePatterns[i].size() > 1 && filePatterns[i][0] == '@';
    if (list) batch.insert(batch.end(), lists[i].begin(), lists[i].end());
    else batch.push_back(filePatterns[i]);
  }
  dos::StartBatch(batch);
  for (size_t i = 0; i < filePatterns.size(); ++i) {
    if (filePatterns[i].size() > 1 && filePatterns[i][0] == '@') {
      for (const std::string& name : lists[i]) ExpandFilePattern(name);
    } else {
      ExpandFilePattern(filePatterns[i]);
    }
  }
  dos::EndBatch();
  return true;
}

// zip's codes were modelled on PKZIP's; only a few differ.
int PkzipCode(int zipCode) {
  switch (zipCode) {
    case 0: return kZipOk;
    case 2: case 3: case 5: return kZipFileError;
    case 4: return kZipMemory;
    case 11: return kZipCannotOpen;
    case 15: return kZipReadOnly;
    case 12: return kZipNothingToDo;
    case 13: return kZipFileNotFound;
    case 14: case 10: return kZipDiskFull;
    case 16: return kZipBadParameter;
    case 18: return kZipCannotOpen;
    default: return kZipFileError;
  }
}

void OnZipLine(const std::string& line) {
  std::string written;
  ReportZipLine(line, written);
  if (NeedsUtf8Flag(written)) Zip.writtenNames.insert(written);
}

std::string DisplayName() { return UpperCase(BaseName(Zip.archivePath)); }

// The first run that writes reads the archive and writes the work file;
// the runs after it update the work file.
void PushArchiveArguments(std::vector<std::string>& argv) {
  std::string work = AbsolutePath(Zip.rewrite.work);
  if (!Zip.workMade && Zip.rewrite.targetExists) {
    argv.push_back(AbsolutePath(Zip.archivePath));
    argv.push_back("--out");
  }
  argv.push_back(work);
}

void NoteZipRun(const ToolRun& run) {
  Zip.workMade = IsRegularFile(Zip.rewrite.work);
  // zip still writes the archive when it could not read some of the files.
  bool wrote = run.exitCode == 0 || run.exitCode == 18;
  if (!run.started || (!wrote && run.exitCode != 12)) Zip.zipFailed = true;
  if (run.stoppedAtQuestion)
    PrintLine("PKZIP: zip asked for the other disks of a multi-disk set and was stopped.");
}

// Moved files go only once the archive is on disk: zip is never given -m.
std::vector<std::string> CommonZipOptions() {
  std::vector<std::string> argv = {"zip", "-nw"};
  if (Zip.command.action == 'u') argv.push_back("-u");
  if (Zip.command.action == 'f') argv.push_back("-f");
  if (Zip.command.paths == 0) argv.push_back("-j");
  if (Zip.command.level) argv.push_back(std::string("-") + Zip.command.level);
  if (Zip.command.hasPassword) {
    argv.push_back("-P");
    argv.push_back(Zip.command.password);
  }
  PushArchiveArguments(argv);
  argv.push_back("-@");
  return argv;
}

int CodeOfZipRun(const ToolRun& run) {
  if (!run.started) {
    PrintLine("PKZIP: Info-ZIP zip cannot be started.");
    return kZipCannotOpen;
  }
  int code = PkzipCode(run.exitCode);
  // Nothing newer to take is no failure for update and freshen.
  if (code == kZipNothingToDo && (Zip.command.action == 'f' || Zip.command.action == 'u')) code = kZipOk;
  return code;
}

int RunZipOnItems() {
  ToolRun fed = Zip.zipStarted ? FinishFedTool() : ToolRun{};
  NoteZipRun(fed);
  int worst = CodeOfZipRun(fed);
  if (!fed.started) return worst;
  for (const ZipBatch& batch : Zip.batches) {
    if (Zip.zipFailed) break;
    ToolRun run = RunTool(CommonZipOptions(), batch.workDir, &batch.names, kNoTimeout, OnZipLine, kZipQuestions);
    NoteZipRun(run);
    int code = CodeOfZipRun(run);
    if (!run.started) return code;
    if (code != kZipOk) worst = code;
  }
  return worst;
}

int CodeOfRewrite(RewriteStatus status) {
  switch (status) {
    case RewriteStatus::kOk: return kZipOk;
    case RewriteStatus::kChanged: return kZipFileError;
    case RewriteStatus::kReadOnly: return kZipReadOnly;
    case RewriteStatus::kNotWritten: case RewriteStatus::kNotFlushed: return kZipDiskFull;
    default: return kZipCannotOpen;
  }
}

int ReportRewrite(RewriteStatus status) {
  if (status != RewriteStatus::kOk) PrintLine("PKZIP: " + DisplayName() + " " + RewriteProblem(status) + ".");
  return CodeOfRewrite(status);
}

// The archive is locked, and its directory read whole, before zip sees it:
// zip takes a damaged one for part of a multi-disk set and asks for disks.
// `visit` sees each entry of the archive as it stands.
int LockArchive(const std::function<void(const ZipEntry&)>& visit) {
  RewriteStatus status = StartRewrite(Zip.archivePath, ".kpkzip-", ".zip", true, Zip.rewrite);
  if (status != RewriteStatus::kOk) return ReportRewrite(status);
  if (!Zip.rewrite.targetExists) return kZipOk;
  std::string error;
  if (ForEachZipEntry(Zip.rewrite.targetFd, uint64_t(Zip.rewrite.read.size), visit, error)) return kZipOk;
  AbandonRewrite(Zip.rewrite);
  PrintLine("PKZIP: " + DisplayName() + " " + error + ".");
  return kZipFileError;
}

// The names zip wrote that are UTF-8 get the flag that says so; -o dates
// the archive by its newest entry, which zip -o would do to the archive it
// reads, not to the work file it writes.
bool CompleteWork() {
  return MarkUtf8Names(Zip.rewrite.work, Zip.writtenNames) &&
         (!Zip.command.latestDate || DateByNewestEntry(Zip.rewrite.work));
}

bool TestsSound(const std::string& archive) {
  std::vector<std::string> argv = {"unzip", "-tqq"};
  if (Zip.command.hasPassword) argv.insert(argv.end(), {"-P", Zip.command.password});
  argv.push_back(AbsolutePath(archive));
  ToolRun run = RunTool(argv, "", nullptr, kNoTimeout, nullptr);
  return run.started && run.exitCode == 0;
}

// A move takes only from an archive that is on disk and tests sound.
bool PlanMove(const std::string& result) {
  if (!TestsSound(result)) {
    PrintLine("PKZIP: " + DisplayName() + " does not test sound; nothing was moved.");
    return false;
  }
  PlanMovedFiles(result);
  return true;
}

int EndMove(int code, bool planned) {
  if (!planned) {
    if (code != kZipOk) PrintLine("PKZIP: Nothing was moved; every file is where it was.");
    return code;
  }
  int kept = RemoveMovedFiles();
  if (kept == 0) return code;
  PrintLine("PKZIP: " + std::to_string(kept) + " file(s) kept where they were.");
  return kZipCannotOpen;
}

// The work file takes the archive's place only when every zip run went
// well; the files of a move go only after that.
int FinishArchive(int code) {
  bool write = Zip.workMade && !Zip.zipFailed;
  if (write && !CompleteWork()) {
    code = ReportRewrite(RewriteStatus::kNotWritten);
    write = false;
  }
  bool moving = Zip.command.move && code == kZipOk && !Zip.zipFailed && (write || Zip.rewrite.targetExists);
  std::string result = write ? Zip.rewrite.work : Zip.archivePath;
  bool planned = moving && PlanMove(result);
  if (moving && !planned) {
    code = kZipFileError;
    write = false;
  }
  if (!write) {
    if (planned && fsync(Zip.rewrite.targetFd) != 0) planned = false;
    AbandonRewrite(Zip.rewrite);
    return Zip.command.move ? EndMove(code, planned) : code;
  }
  RewriteStatus status = FinishRewrite(Zip.rewrite);
  if (status != RewriteStatus::kOk) return EndMove(ReportRewrite(status), false);
  return Zip.command.move ? EndMove(code, planned) : code;
}

int AddFiles() {
  bool exists = IsRegularFile(Zip.archivePath);
  if (!exists && Zip.command.action == 'f') {
    PrintLine("PKZIP: Can't find zipfile " + Zip.command.archive + " to freshen.");
    return kZipFileNotFound;
  }
  std::string dir = DirName(Zip.archivePath);
  if (!exists && !dir.empty() && !IsDirectory(dir)) {
    PrintLine("PKZIP: Can't create zipfile " + Zip.command.archive + ": no such directory.");
    return kZipCannotOpen;
  }
  PrintLine((exists ? "Updating ZIP: " : "Creating ZIP: ") + DisplayName());
  int code = LockArchive([](const ZipEntry&) {});
  if (code != kZipOk) return code;
  if (exists) NotToAdd(Zip.archivePath);
  if (!ExpandSources()) {
    AbandonRewrite(Zip.rewrite);
    return kZipFileNotFound;
  }
  if (Zip.itemCount == 0) {
    PrintLine("PKZIP: No files found to add.  Nothing to do!");
    code = kZipNothingToDo;
  } else {
    code = RunZipOnItems();
  }
  if (code == kZipOk && Zip.missingNames > 0) code = kZipFileNotFound;
  // A name left out is never a success, whatever else was added.
  if (Zip.refusedNames > 0 && (code == kZipOk || code == kZipNothingToDo || code == kZipFileNotFound))
    code = kZipCannotOpen;
  return FinishArchive(code);
}

bool DeleteMatches(const std::string& filePattern, const std::string& entry) {
  return DosMatch(filePattern, entry) || DosMatch(BaseName(filePattern), BaseName(entry));
}

int DeleteEntries() {
  if (!IsRegularFile(Zip.archivePath)) {
    PrintLine("PKZIP: Can't find zipfile " + Zip.command.archive + ".");
    return kZipFileNotFound;
  }
  std::vector<std::string> filePatterns;
  for (const std::string& source : Zip.command.sources) {
    if (source.size() > 1 && source[0] == '@') {
      std::string list = ResolveExisting(source.substr(1));
      if (list.empty() || !ReadListFile(list, filePatterns)) {
        PrintLine("PKZIP: Can't open list file " + source.substr(1) + ".");
        return kZipFileNotFound;
      }
    } else {
      filePatterns.push_back(source);
    }
  }
  std::string names;
  int refused = 0;
  PrintLine("Updating ZIP: " + DisplayName());
  int code = LockArchive([&](const ZipEntry& entry) {
    bool matched = false;
    for (const std::string& filePattern : filePatterns) matched = matched || DeleteMatches(filePattern, entry.name);
    if (!matched) return;
    if (HasLineEnd(entry.name)) {
      PrintLine("  Warning! " + FitName(entry.name, 40) + " has a line end in its name; not deleted.");
      ++refused;
    } else {
      names += entry.name + "\n";
    }
  });
  if (code != kZipOk) return code;
  if (names.empty()) {
    AbandonRewrite(Zip.rewrite);
    PrintLine("PKZIP: No files found to delete.  Nothing to do!");
    return refused > 0 ? kZipCannotOpen : kZipNothingToDo;
  }
  std::vector<std::string> argv = {"zip", "-nw", "-d"};
  PushArchiveArguments(argv);
  argv.push_back("-@");
  ToolRun run = RunTool(argv, ".", &names, kNoTimeout, OnZipLine, kZipQuestions);
  NoteZipRun(run);
  code = run.started ? PkzipCode(run.exitCode) : kZipCannotOpen;
  return FinishArchive(code == kZipOk && refused > 0 ? kZipCannotOpen : code);
}

// Lines are read from the console up to an empty line or the end of input.
bool ReadCommentLines(std::string& comment) {
  std::string line;
  bool any = false;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    if (any) comment += "\r\n";
    comment += line;
    any = true;
  }
  return any;
}

int EnterComment() {
  ZipDirectory directory;
  if (!IsRegularFile(Zip.archivePath)) {
    PrintLine("PKZIP: Can't find zipfile " + Zip.command.archive + " for the comment.");
    return kZipFileNotFound;
  }
  if (!ReadZipDirectory(Zip.archivePath, directory)) {
    PrintLine("PKZIP: " + DisplayName() + " " + directory.error + ".");
    return kZipFileError;
  }
  PrintLine("Enter the comment for " + DisplayName() + ", lines ended by an empty line:");
  std::string comment;
  if (!ReadCommentLines(comment)) {
    PrintLine("Comment left as it was.");
    return kZipOk;
  }
  std::string error;
  CommentResult result = ReplaceZipComment(Zip.archivePath, comment, error);
  if (result != CommentResult::kStored) {
    PrintLine("PKZIP: Comment not stored: " + error + ".");
    if (result == CommentResult::kHoldsSignature) return kZipBadParameter;
    if (result == CommentResult::kCannotRewrite) return kZipCannotOpen;
    if (result == CommentResult::kReadOnly) return kZipReadOnly;
    return result == CommentResult::kDamagedArchive ? kZipFileError : kZipDiskFull;
  }
  if (comment.size() > 0xFFFF) PrintLine("  Warning! Comment cut to 65535 bytes.");
  PrintLine("Comment stored in " + DisplayName() + ".");
  return kZipOk;
}

int ViewArchive() {
  if (!IsRegularFile(Zip.archivePath)) {
    PrintLine("PKZIP: Can't find zipfile " + Zip.command.archive + ".");
    return kZipFileNotFound;
  }
  PrintLine("Searching ZIP: " + DisplayName());
  std::string error;
  if (!ShowListing(Zip.archivePath, Zip.command.viewLetters, error)) {
    PrintLine("PKZIP: " + DisplayName() + " " + error + ".");
    return kZipFileError;
  }
  return kZipOk;
}

void FindArchive() {
  std::string name = WithDefaultExtension(Zip.command.archive, ".ZIP");
  std::string found = ResolveExisting(name);
  Zip.archivePath = found.empty() ? ResolveForCreate(name) : found;
}

int Run(int argc, char** argv) {
  if (HelpShown(argc, argv, kHelp)) return kZipOk;
  int code = ParseArguments(argc, argv);
  if (code != kZipOk) return code;
  FindArchive();
  if (IsDirectory(Zip.archivePath)) {
    PrintLine("PKZIP: " + Zip.command.archive + " is a directory; name the zipfile in it.");
    return kZipBadParameter;
  }
  // zip would wait on a pipe or a device for ever.
  if (access(Zip.archivePath.c_str(), F_OK) == 0 && !IsRegularFile(Zip.archivePath)) {
    PrintLine("PKZIP: " + Zip.command.archive + " is no file that can hold a zipfile.");
    return kZipCannotOpen;
  }
  if (Zip.command.view) return ViewArchive();
  bool addWanted = !Zip.command.sources.empty() ||
                   (Zip.command.actionGiven && Zip.command.action != 'a') ||
                   (!Zip.command.comment && Zip.command.action == 'a');
  if (Zip.command.action == 'd') {
    code = DeleteEntries();
  } else if (addWanted) {
    if (Zip.command.sources.empty() && Zip.command.action == 'a') {
      PrintLine("PKZIP: No files specified.  Usage: PKZIP [options] zipfile [@list] [files...]");
      return kZipNothingToDo;
    }
    code = AddFiles();
  }
  if (Zip.command.comment && (code == kZipOk || code == kZipFileNotFound || !addWanted)) {
    int commentCode = EnterComment();
    if (commentCode != kZipOk) code = commentCode;
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  StartStandIn("PKZIP  Create/Update Utility  (Kestral's stand-in over Info-ZIP zip)");
  return Run(argc, argv);
}
