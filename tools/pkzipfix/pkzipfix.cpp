// pkzipfix.exe: salvages a damaged archive into PKFIXED.ZIP in the current
// directory, in process: its local headers found by a scan, each entry's
// data checked, the directory rebuilt, the result put in place only whole.

#include <cerrno>
#include <cstring>
#include <string>

#include "command_tail.h"
#include "escape_watch.h"
#include "exit_codes.h"
#include "pkzipfix_scan.h"
#include "toolkit.h"
#include "zip/names.h"
#include "zip/rewrite.h"
#include "zip/write_records.h"

namespace {

const char* const kFixedName = "PKFIXED.ZIP";

const char* const kHelp[] = {
    "Usage: PKZIPFIX zipfile",
    "",
    "Salvages what can be read of a damaged .ZIP file into PKFIXED.ZIP in the",
    "current directory: every entry whose data checks (an encrypted one as it",
    "is); the damaged file is left as it was.",
    "",
    "Exit codes: 0 done, 3 nothing could be salvaged, 14 disk full,",
    "  16 bad parameters, 18 the .ZIP file cannot be found or opened",
    nullptr};

// PKFIXED.ZIP, or the file there already under that name in other letters.
std::string FixedPath() {
  std::string existing = ResolveExisting(kFixedName);
  return existing.empty() ? kFixedName : existing;
}

std::string ShownName(const zip::Entry& entry) {
  std::string name;
  zip::DecodeName(entry.rawName, entry.flags, zip::EntryHost(entry), entry.extra, name);
  return name;
}

// The repaired archive as it is written: entries copied as they were, then
// the directory rebuilt from what was found.
struct Repair {
  int fd = -1;
  uint64_t written = 0;
  std::string directory;
  uint64_t count = 0;
  bool failed = false;
  int error = 0;
};

bool WriteAll(Repair& repair, const uint8_t* data, size_t size) {
  if (repair.failed) return false;
  if (!WriteFully(repair.fd, data, size)) {
    repair.failed = true;
    repair.error = errno;
    return false;
  }
  repair.written += size;
  return true;
}

void Keep(Repair& repair, const zip::Archive& damaged, const pkzipfix::Found& found) {
  uint64_t at = repair.written;
  if (!WriteAll(repair, damaged.source.bytes + found.spanAt, size_t(found.spanEnd - found.spanAt))) return;
  zip::ReleaseRange(damaged, found.spanAt, found.spanEnd - found.spanAt);
  repair.directory += zip::KeptCentralBytes(found.entry, at);
  ++repair.count;
  std::string label = found.encrypted ? "  Recovering (encrypted, kept as it is): " : "  Recovering: ";
  PrintLine(label + FitName(ShownName(found.entry), 80 - label.size()));
}

void Lose(const zip::Entry& entry, zip::Status status) {
  std::string why = zip::StatusText(status);
  PrintLine("  Lost: " + FitName(ShownName(entry), 80 - 8 - 3 - why.size()) + " (" + why + ")");
}

int ReportCommit(zip::CommitStatus status) {
  PrintLine("PKZIPFIX: " + std::string(kFixedName) + " " + zip::CommitProblem(status) + ".");
  return status == zip::CommitStatus::kNotWritten ? kZipDiskFull : kZipFileError;
}

int ReportWriteFailure(const Repair& repair) {
  PrintLine("PKZIPFIX: " + std::string(kFixedName) + " could not be written: " + strerror(repair.error) + ".");
  return repair.error == ENOSPC || repair.error == EDQUOT ? kZipDiskFull : kZipFileError;
}

int Salvage(const std::string& archive) {
  zip::Archive damaged;
  if (!pkzipfix::OpenDamaged(archive, damaged)) {
    PrintLine("PKZIPFIX: Can't open zipfile " + UpperCase(BaseName(archive)) + ".");
    return kZipCannotOpen;
  }
  std::string fixedPath = FixedPath();
  bool earlier = IsRegularFile(fixedPath);
  zip::ArchiveRewrite rewrite;
  zip::CommitStatus begun = zip::BeginRewrite(fixedPath, rewrite);
  if (begun != zip::CommitStatus::kOk) {
    zip::CloseArchive(damaged);
    PrintLine("PKZIPFIX: " + std::string(kFixedName) + " " + zip::CommitProblem(begun) + ".");
    return kZipCannotOpen;
  }
  tools::WatchForEscape();
  Repair repair;
  repair.fd = rewrite.workFd;
  pkzipfix::ScanDamaged(damaged, [&](const pkzipfix::Found& found) { Keep(repair, damaged, found); }, Lose);
  zip::CloseArchive(damaged);
  if (repair.count == 0 || repair.failed) {
    zip::AbandonRewrite(rewrite);
    if (repair.failed) return ReportWriteFailure(repair);
    PrintLine("PKZIPFIX: Nothing could be salvaged; " + std::string(kFixedName) + " was not written.");
    return kZipFileError;
  }
  uint64_t directoryAt = repair.written;
  std::string end = zip::EndRecordsBytes(repair.count, directoryAt, repair.directory.size(), "",
                                         directoryAt + repair.directory.size());
  WriteAll(repair, reinterpret_cast<const uint8_t*>(repair.directory.data()), repair.directory.size());
  WriteAll(repair, reinterpret_cast<const uint8_t*>(end.data()), end.size());
  if (repair.failed) {
    zip::AbandonRewrite(rewrite);
    return ReportWriteFailure(repair);
  }
  if (earlier) PrintLine("PKZIPFIX: The earlier " + BaseName(fixedPath) + " is replaced.");
  zip::CommitStatus committed = zip::CommitRewrite(rewrite);
  if (committed != zip::CommitStatus::kOk) return ReportCommit(committed);
  PrintLine(std::to_string(repair.count) + " file(s) written to " + kFixedName + ".");
  return kZipOk;
}

int Run(int argc, char** argv) {
  if (HelpShown(argc, argv, kHelp)) return kZipOk;
  std::string given;
  if (!OneZipfile(argc, argv, "PKZIPFIX", given)) return kZipBadParameter;
  std::string archive = FindZipfile("PKZIPFIX", given);
  if (archive.empty()) return kZipCannotOpen;
  if (SameFile(archive, FixedPath())) {
    PrintLine("PKZIPFIX: " + std::string(kFixedName) + " can't be repaired into itself; rename it first.");
    return kZipBadParameter;
  }
  PrintLine("Repairing: " + UpperCase(BaseName(archive)) + " into " + kFixedName);
  return Salvage(archive);
}

}  // namespace

int main(int argc, char** argv) {
  StartStandIn("PKZIPFIX  Repair Utility  (Kestral's own)");
  return Run(argc, argv);
}
