#include "pkzip_sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "message_lines.h"
#include "moved_files.h"
#include "name_index.h"
#include "pkzip_names.h"
#include "pkzip_state.h"
#include "toolkit.h"
#include "tree_walk.h"

namespace pkzip {

void NotToAdd(const std::string& path) {
  FileId id;
  if (!GetFileId(path, id)) return;
  Zip.notToAdd.push_back(id);
  Zip.notToAddNames.push_back(BaseName(path));
}

namespace {

bool IsExcluded(const std::string& path, const FileId& id) {
  for (const std::string& pattern : Zip.command.excludes)
    if (DosMatch(pattern, BaseName(path)) || DosMatch(pattern, path)) return true;
  return std::find(Zip.notToAdd.begin(), Zip.notToAdd.end(), id) != Zip.notToAdd.end();
}

// A name with a line end in it would be two names in a list file and in
// every report: it is refused, and said so.
void RefuseName(const std::string& name) {
  PrintLine("  Warning! " + FitName(name, 40) + " has a line end in its name; not added.");
  ++Zip.refusedNames;
}

void RefuseUnreadable(const std::string& name, int error) {
  PrintLine("  Warning! Can't read " + FitName(name.empty() ? "." : name, 40) + " (" + std::strerror(error) +
            "); not added.");
  ++Zip.refusedNames;
}

// The name the archive stores a file under: without the directories unless
// -p or -P asks for them, never with a leading "/" or "./".
std::string StoredName(const std::string& relative, const std::string& full) {
  if (Zip.command.paths == 'p') return StoredNameOf(relative, false);
  if (Zip.command.paths == 'P') return StoredNameOf(full, false);
  return BaseName(full);
}

std::string CandidateKey(uint32_t candidate) { return MatchKey(CandidateName(Zip.candidates[candidate])); }

// The first file of a stored name is taken; a later one of the same name
// (another pattern naming it again) is the same entry.
void AddCandidate(const std::string& relative, const std::string& full,
                  const FileId& id, bool link) {
  if (IsExcluded(full, id)) return;
  Candidate candidate;
  std::string name = StoredName(relative, full);
  candidate.kind = link ? zip::NewKind::kLink : zip::NewKind::kFile;
  struct stat info {};
  int got = link ? lstat(full.c_str(), &info) : stat(full.c_str(), &info);
  // A file that cannot be opened is found out when it is read, and left out then.
  if (got != 0) return RefuseUnreadable(full, errno);
  candidate.size = uint64_t(info.st_size);
  candidate.mtime = info.st_mtim.tv_sec;
  candidate.mode = info.st_mode;
  if (name.empty()) return;
  uint32_t at = uint32_t(Zip.candidates.size());
  // The key function looks at the candidates found before this one alone.
  if (IndexEntry(Zip.candidateOf, MatchKey(name), at, CandidateKey) != at) return;
  // Where it is read and its name are mostly the same text, held once then.
  candidate.source = zip::PutText(Zip.texts, full);
  candidate.name = zip::PutText(Zip.texts, name);
  if (!Zip.candidates.push_back(candidate) || Zip.texts.failed) {
    // The name index already points at it: nothing can go on without it.
    Say("PKZIP: Not enough memory for the files found; " + DisplayName() + " is as it was.");
    std::exit(kZipMemory);
  }
}

void AddFile(const std::string& relative, const std::string& full, const FileId& id) {
  AddCandidate(relative, full, id, false);
}

int Collect(const std::string& base, const std::string& pattern) {
  TreeWalk walk;
  walk.base = base;
  walk.pattern = pattern;
  walk.recurse = Zip.command.recurse;
  walk.lookUpNames = Zip.notToAddNames;
  walk.onFile = [&](const WalkedFile& file) { AddFile(file.relative, file.full, file.id); };
  walk.onLineEnd = RefuseName;
  // Recursion stores a link as a link and never follows one into a directory.
  walk.keepLinks = Zip.command.recurse;
  walk.onLink = [&](const WalkedFile& link) { AddCandidate(link.relative, link.full, link.id, true); };
  walk.onUnreadable = [&](const std::string& relative) { RefuseUnreadable(JoinPath(base, relative), EACCES); };
  return WalkTree(walk);
}

void ReportMissing(const std::string& name) {
  if (!dos::IsGoneName(name) && dos::ResolvesToLineEnd(name)) return RefuseName(name);
  PrintLine("  Warning! File " + ShownMissingName(name) + " not found.");
  ++Zip.missingNames;
}

void ExpandFilePattern(const std::string& filePattern) {
  if (HasLineEnd(filePattern)) return RefuseName(filePattern);
  if (dos::IsGoneName(filePattern)) return ReportMissing(filePattern);  // never the directory it names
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
      return AddFile(BaseName(found), found, id);
    }
  }
  if (Collect(base, pattern) == 0) ReportMissing(filePattern);
}

// A line of a list file is a name, never a pattern, the home directory, an
// option or another list: `~`, `-x`, `@f` and `NAME.` are files of those
// names. Only a name that is not there as it stands is looked up as DOS
// would (any case, an alias, `~/` for the home directory).
void ExpandListLine(const std::string& line) {
  if (HasLineEnd(line)) return RefuseName(line);
  if (dos::IsGoneName(line)) return ReportMissing(line);  // a file that has gone, never the directory
  std::string found;
  struct stat info;
  if (lstat(line.c_str(), &info) == 0) found = line;
  else if (line != "~") found = ResolveExisting(line);
  if (found.empty() || !(IsRegularFile(found) || IsDirectory(found))) return ReportMissing(line);
  if (IsDirectory(found)) {
    if (Collect(found, "*.*") == 0) ReportMissing(line);
    return;
  }
  FileId id;
  if (!GetFileId(found, id)) return ReportMissing(line);
  AddFile(BaseName(found), found, id);
}

}  // namespace

bool IsListName(const std::string& source) { return source.size() > 1 && source[0] == '@'; }

std::string ReadNamedList(const std::string& source, std::vector<std::string>& names) {
  std::string list = ResolveExisting(source.substr(1));
  if (!list.empty() && ReadListFile(list, names)) return list;
  PrintLine("PKZIP: Can't open list file " + source.substr(1) + ".");
  return "";
}

// Every list file is read before any file is taken: one that cannot be read
// leaves the archive as it was.
bool ExpandSources() {
  std::vector<std::string> filePatterns = Zip.command.sources;
  if (filePatterns.empty()) filePatterns.push_back("*.*");
  std::vector<std::vector<std::string>> lists(filePatterns.size());
  for (size_t i = 0; i < filePatterns.size(); ++i) {
    if (!IsListName(filePatterns[i])) continue;
    std::string list = ReadNamedList(filePatterns[i], lists[i]);
    if (list.empty()) return false;
    NotToAdd(list);
  }
  std::vector<std::string> batch;  // every name, so each directory is read once for all of them
  for (size_t i = 0; i < filePatterns.size(); ++i) {
    if (IsListName(filePatterns[i])) batch.insert(batch.end(), lists[i].begin(), lists[i].end());
    else batch.push_back(filePatterns[i]);
  }
  dos::StartBatch(batch);
  for (size_t i = 0; i < filePatterns.size(); ++i) {
    if (IsListName(filePatterns[i])) {
      for (const std::string& name : lists[i]) ExpandListLine(name);
    } else {
      ExpandFilePattern(filePatterns[i]);
    }
  }
  dos::EndBatch();
  return true;
}

uint32_t FindCandidate(const std::string& key) { return FindEntry(Zip.candidateOf, key, CandidateKey); }

}  // namespace pkzip
