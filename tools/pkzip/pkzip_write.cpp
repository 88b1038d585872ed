#include "pkzip_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console.h"
#include "escape_watch.h"
#include "name_index.h"
#include "pkzip_names.h"
#include "pkzip_report.h"
#include "pkzip_sources.h"
#include "pkzip_state.h"
#include "zip/compress_pool.h"
#include "zip/extract.h"
#include "zip/names.h"
#include "zip/rewrite.h"

namespace pkzip {
namespace {

// Emptied with its room given back (`= {}` would keep the room).
template <typename Table>
void FreeAll(Table& table) {
  Table().swap(table);
}


int CodeOfCommit(zip::CommitStatus status) {
  switch (status) {
    case zip::CommitStatus::kOk: return kZipOk;
    case zip::CommitStatus::kChanged: return kZipFileError;
    case zip::CommitStatus::kReadOnly: return kZipReadOnly;
    case zip::CommitStatus::kNotWritten: case zip::CommitStatus::kNotFlushed: return kZipDiskFull;
    default: return kZipCannotOpen;
  }
}

int ReportCommit(zip::CommitStatus status) {
  if (status != zip::CommitStatus::kOk) Say("PKZIP: " + DisplayName() + " " + zip::CommitProblem(status) + ".");
  return CodeOfCommit(status);
}

int ReportFailure(const zip::WriteResult& result) {
  std::string why = result.error ? std::string(" (") + std::strerror(result.error) + ")" : "";
  std::string kept = "; " + DisplayName() + " is as it was.";
  switch (result.failure) {
    case zip::WriteFailure::kWrite:
      Say("PKZIP: The new " + DisplayName() + " cannot be written" + why + kept);
      return kZipDiskFull;
    case zip::WriteFailure::kSourceRead:
      Say("PKZIP: Can't read " + ShortName(result.what, 40) + why + kept);
      return kZipCannotOpen;
    case zip::WriteFailure::kSourceChanged:
      Say("PKZIP: " + ShortName(result.what, 40) + " changed while it was read" + kept);
      return kZipCannotOpen;
    case zip::WriteFailure::kOldArchive:
      Say("PKZIP: " + DisplayName() + " cannot be read whole" + why + "; it is as it was.");
      return kZipFileError;
    case zip::WriteFailure::kCheck:
      Say("PKZIP: The new " + DisplayName() + " failed its check (" + result.what + ")" + kept);
      return kZipFileError;
    case zip::WriteFailure::kNone: break;
  }
  return kZipOk;
}

uint32_t DosStamp(const zip::Entry& entry) { return uint32_t(entry.dosDate) << 16 | entry.dosTime; }

// -o: the archive dated by its newest entry.
void DateByNewest(const zip::WritePlan& plan) {
  uint32_t newest = 0;
  zip::ReadWindow window;
  for (const zip::PlanItem& item : plan.order) {
    zip::Entry kept;
    if (item.kept && !zip::ReadKept(plan, plan.kept[item.index], window, kept)) continue;
    uint32_t stamp = item.kept ? DosStamp(kept) : zip::DosDateTime(plan.added[item.index].mtime);
    newest = std::max(newest, stamp);
  }
  if (newest == 0) return;
  timespec times[2] = {{0, UTIME_OMIT}, {time_t(zip::DosTimeToUnix(uint16_t(newest >> 16), uint16_t(newest))), 0}};
  futimens(Zip.rewrite.workFd, times);
}

// What the walk did not set: the level, the name's flag, a link's target.
void CompleteEntry(zip::NewEntry& entry) {
  entry.utf8 = zip::NeedsUtf8Flag(CandidateName(entry));
  entry.level = int8_t(Level());
  if (entry.kind != zip::NewKind::kLink) return;
  std::string target(4096, '\0');
  ssize_t got = readlink(zip::CTextOf(Zip.texts, entry.source), target.data(), target.size());
  target.resize(got > 0 ? size_t(got) : 0);
  entry.linkTarget = zip::PutText(Zip.texts, target);
  entry.size = target.size();
}

bool IsNewer(const Candidate& candidate, const zip::Entry& entry) {
  return zip::DosDateTime(candidate.mtime) > DosStamp(entry);
}

}  // namespace

int Level() {
  if (Zip.command.level == 0) return 6;
  return Zip.command.level - '0';
}

zip::Entry OldEntry(const OldArchive& old, size_t i, zip::ReadWindow& window) {
  zip::Entry entry;
  if (zip::EntryAt(old.archive, old.entries[i].centralAt, window, entry) != zip::Status::Ok) entry = zip::Entry{};
  return entry;
}

void KeepEntry(OldArchive& old, size_t i, zip::WritePlan& plan) {
  size_t at = old.keptCount++;
  if (at != i) old.entries[at] = std::move(old.entries[i]);
  plan.order.push_back(zip::PlanItem{true, at});
}

void HandOverKept(OldArchive& old, zip::WritePlan& plan) {
  old.entries.resize(old.keptCount);
  plan.kept = std::move(old.entries);
  FreeAll(old.entries);
  old.keptCount = 0;
}

OldArchive::~OldArchive() {
  if (open) zip::CloseArchive(archive);
}

int OpenArchive(OldArchive& old) {
  zip::CommitStatus status = zip::BeginRewrite(Zip.archivePath, Zip.rewrite);
  if (status != zip::CommitStatus::kOk) return ReportCommit(status);
  if (Zip.rewrite.lockless)
    Say("  Warning! " + DisplayName() + " cannot be locked on this file system; it is checked unchanged "
        "before it is replaced.");
  if (!Zip.rewrite.targetExists) return kZipOk;
  zip::Status read = zip::OpenArchiveFd(Zip.rewrite.targetFd, old.archive);
  old.open = true;
  zip::ReadWithoutMapping(old.archive);
  zip::DirectoryCursor cursor;
  if (read == zip::Status::Ok) {
    zip::StartDirectory(old.archive, cursor);
    // Room for every entry the directory can hold (46 bytes each at least), not for whatever
    // count a damaged end record claims.
    uint64_t fits = cursor.end > cursor.at ? (cursor.end - cursor.at) / 46 : 0;
    old.entries.reserve(size_t(std::min<uint64_t>(old.archive.end.entries, fits)));
    zip::Entry entry;
    while ((read = zip::NextEntry(cursor, entry)) == zip::Status::Ok) old.entries.push_back(zip::KeptEntry{entry.centralAt});
    if (read == zip::Status::End) read = zip::Status::Ok;
    if (read == zip::Status::Ok && old.entries.size() != old.archive.end.entries) read = zip::Status::DirectoryDamaged;
  }
  if (read == zip::Status::Ok) {
    old.comment = zip::ArchiveComment(old.archive);
    return kZipOk;
  }
  zip::AbandonRewrite(Zip.rewrite);
  Say("PKZIP: " + DisplayName() + " cannot be rewritten: " + zip::StatusText(read) + ".");
  return kZipFileError;
}

void PlanAdd(OldArchive& old, zip::WritePlan& plan, std::vector<bool>& replacing) {
  char action = Zip.command.action;
  std::vector<int> replacedBy(old.entries.size(), -1);  // candidate that takes the entry's place
  // The first entry of each candidate's name: a name's entries all find the one candidate of
  // that key, so the candidate marks the first of them.
  std::vector<uint32_t> firstOf(Zip.candidates.size(), kNoEntry);
  zip::ReadWindow window;
  for (size_t i = 0; i < old.entries.size(); ++i) {
    zip::Entry entry = OldEntry(old, i, window);
    uint32_t found = FindCandidate(MatchKey(ShownName(entry)));
    if (found == kNoEntry) continue;
    // An entry of the name found again further on is a duplicate of one the run replaces.
    if (firstOf[found] != kNoEntry) {
      if (replacedBy[firstOf[found]] >= 0) replacedBy[i] = -2;
      continue;
    }
    firstOf[found] = uint32_t(i);
    if (action == 'a' || IsNewer(Zip.candidates[found], entry)) replacedBy[i] = int(found);
  }
  // What the old archive's names were matched by is no longer needed.
  FreeIndex(Zip.candidateOf);
  plan.order.reserve(old.entries.size() + Zip.candidates.size());
  // The candidates become the plan's added entries, in place; those it leaves out are in no
  // item of the order.
  replacing.assign(Zip.candidates.size(), false);
  auto add = [&](size_t candidate, bool replaces) {
    plan.order.push_back(zip::PlanItem{false, candidate});
    CompleteEntry(Zip.candidates[candidate]);
    replacing[candidate] = replaces;
  };
  bool changed = false;
  for (size_t i = 0; i < old.entries.size(); ++i) {
    if (replacedBy[i] >= 0) {
      add(size_t(replacedBy[i]), true);
      changed = true;
    } else if (replacedBy[i] == -1) {
      KeepEntry(old, i, plan);
    } else {
      changed = true;
    }
  }
  if (action != 'f') {
    for (size_t c = 0; c < Zip.candidates.size(); ++c) {
      if (firstOf[c] != kNoEntry) continue;
      add(c, false);
      changed = true;
    }
  }
  // The candidates and kept entries are in the plan now.
  HandOverKept(old, plan);
  Zip.candidates.Fit();
  plan.added = std::move(Zip.candidates);
  FreeAll(Zip.candidates);
  plan.texts = std::move(Zip.texts);
  zip::FitTexts(plan.texts);
  if (!changed) plan.order.clear();
}

int WriteArchive(zip::WritePlan& plan, const std::vector<bool>& replacing, const OldArchive& old) {
  auto verb = [&](size_t index) {
    if (!replacing[index]) return "Adding";
    return Zip.command.action == 'f' ? "Freshening" : "Updating";
  };
  plan.old = old.open ? &old.archive : nullptr;
  plan.workers = zip::DefaultWorkers();
  if (Zip.command.hasPassword) plan.password = zip::PasswordAsUtf8(Zip.command.password);
  // Each added entry's line starts when its first bytes are written, and ends once it is done.
  size_t current = SIZE_MAX;
  plan.progress = [&](size_t index, uint64_t done, uint64_t total) {
    if (index != current) StartEntryLine(verb(index), std::string(zip::NameOf(plan, plan.added[index])));
    current = index;
    ShowEntryProgress(done, total);
  };
  plan.entryDone = [&](size_t index, uint16_t method, uint64_t packed) {
    if (index != current) StartEntryLine(verb(index), std::string(zip::NameOf(plan, plan.added[index])));
    EndEntryLine(method, plan.added[index].size, packed);
    current = SIZE_MAX;
  };
  plan.entrySkipped = [&](size_t index, int error) {
    Say("  Warning! Can't read " + ShortName(std::string(zip::SourceOf(plan, plan.added[index])), 40) + " (" + std::strerror(error) +
        "); not added.");
    ++Zip.refusedNames;
    current = SIZE_MAX;
  };
  zip::WriteResult result;
  tools::WatchForEscape();
  bool written = zip::WriteArchive(plan, Zip.rewrite.workFd, result);
  tools::StopWatchingForEscape();
  if (!written) {
    zip::AbandonRewrite(Zip.rewrite);
    return ReportFailure(result);
  }
  if (Zip.command.latestDate) DateByNewest(plan);
  return ReportCommit(zip::CommitRewrite(Zip.rewrite));
}

}  // namespace pkzip
