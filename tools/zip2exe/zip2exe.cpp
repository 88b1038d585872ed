// zip2exe.exe: turns NAME.ZIP into the self-extracting program NAME.EXE beside
// it: the project's own extractor stub, then the archive's entries with their
// offsets counted from the program's start.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <cstring>

#include "command_tail.h"
#include "escape_watch.h"
#include "exit_codes.h"
#include "message_lines.h"
#include "toolkit.h"
#include "zip/archive.h"
#include "zip/directory.h"
#include "zip/rewrite.h"
#include "zip/writer.h"

const uint8_t* SfxStub();
size_t SfxStubSize();

namespace {

const char* const kHelp[] = {
    "Usage: ZIP2EXE zipfile",
    "",
    "Makes the self-extracting program NAME.EXE beside NAME.ZIP; the .ZIP file",
    "is kept.  NAME.EXE is a Linux program: run it to extract its files into",
    "the current directory (-o replaces files there; it asks for a password).",
    "",
    "Exit codes: 0 done, 3 error in the .ZIP file, 14 disk full,",
    "  16 bad parameters, 18 the .ZIP file or the program cannot be written",
    nullptr};

// NAME.ZIP gives NAME.EXE, in the case the name was typed in.
std::string ExeNameFor(const std::string& given, const std::string& found) {
  std::string base = BaseName(given);
  size_t dot = base.find_last_of('.');
  std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
  bool lower = dot != std::string::npos && UpperCase(base.substr(dot)) != base.substr(dot);
  return JoinPath(DirName(found), stem + (lower ? ".exe" : ".EXE"));
}

int CodeOfCommit(zip::CommitStatus status) {
  if (status == zip::CommitStatus::kChanged) return kZipFileError;
  if (status == zip::CommitStatus::kNotWritten || status == zip::CommitStatus::kNotFlushed) return kZipDiskFull;
  return kZipCannotOpen;
}

int ReportFailure(const zip::WriteResult& result, const std::string& program) {
  std::string why = result.error ? std::string(" (") + std::strerror(result.error) + ")" : "";
  if (result.failure == zip::WriteFailure::kOldArchive) {
    PrintLine("ZIP2EXE: The archive cannot be read whole" + why + ".");
    return kZipFileError;
  }
  if (result.failure == zip::WriteFailure::kCheck) {
    Say("ZIP2EXE: " + BaseName(program) + " failed its check (" + result.what + "); not made.");
    return kZipFileError;
  }
  Say("ZIP2EXE: Disk full: " + BaseName(program) + " was not written" + why + ".");
  return kZipDiskFull;
}

// A new program may be run by whoever may read it, less the umask.
mode_t ProgramMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0777 & ~mask;
}

// The stub, then every entry of the archive copied as it is, its offsets
// counted from the program's start, checked and put in place whole.
int BuildProgram(const zip::Archive& archive, const std::vector<zip::KeptEntry>& entries, const std::string& program) {
  zip::ArchiveRewrite rewrite;
  zip::CommitStatus status = zip::BeginRewrite(program, rewrite);
  if (status != zip::CommitStatus::kOk) {
    Say("ZIP2EXE: " + BaseName(program) + " " + zip::CommitProblem(status) + ".");
    return kZipCannotOpen;
  }
  if (!rewrite.targetExists) rewrite.mode = ProgramMode();
  zip::WritePlan plan;
  plan.old = &archive;
  plan.prefix = SfxStub();
  plan.prefixSize = SfxStubSize();
  plan.comment = zip::ArchiveComment(archive);
  for (size_t i = 0; i < entries.size(); ++i) plan.order.push_back(zip::PlanItem{true, i});
  plan.kept = entries;
  zip::WriteResult result;
  tools::WatchForEscape();
  bool written = zip::WriteArchive(plan, rewrite.workFd, result);
  tools::StopWatchingForEscape();
  if (!written) {
    zip::AbandonRewrite(rewrite);
    return ReportFailure(result, program);
  }
  status = zip::CommitRewrite(rewrite);
  if (status == zip::CommitStatus::kOk) return kZipOk;
  Say("ZIP2EXE: " + BaseName(program) + " " + zip::CommitProblem(status) + ".");
  return CodeOfCommit(status);
}

// The archive's directory read whole, each entry by its place; false with the reason said.
bool ReadEntries(const std::string& path, zip::Archive& archive, std::vector<zip::KeptEntry>& entries) {
  zip::Status status = zip::OpenArchive(path, archive);
  zip::ReadWithoutMapping(archive);
  if (status == zip::Status::Ok) {
    zip::DirectoryCursor cursor;
    zip::StartDirectory(archive, cursor);
    zip::Entry entry;
    while ((status = zip::NextEntry(cursor, entry)) == zip::Status::Ok)
      entries.push_back(zip::KeptEntry{entry.centralAt});
    if (status == zip::Status::End) status = entries.size() == archive.end.entries ? zip::Status::Ok
                                                                                    : zip::Status::DirectoryDamaged;
  }
  if (status == zip::Status::Ok) return true;
  Say("ZIP2EXE: " + UpperCase(BaseName(path)) + " cannot be converted: " + zip::StatusText(status) + ".");
  return false;
}

int Run(int argc, char** argv) {
  if (HelpShown(argc, argv, kHelp)) return kZipOk;
  std::string given;
  if (!OneZipfile(argc, argv, "ZIP2EXE", given)) return kZipBadParameter;
  std::string archive = FindZipfile("ZIP2EXE", given);
  if (archive.empty()) return kZipCannotOpen;
  zip::Archive read;
  std::vector<zip::KeptEntry> entries;
  if (!ReadEntries(archive, read, entries)) {
    zip::CloseArchive(read);
    return kZipFileError;
  }
  std::string program = ExeNameFor(given, archive);
  // A program there already under the name in other letters is the one DOS would replace.
  std::string existing = ResolveExisting(program);
  if (!existing.empty()) program = existing;
  if (SameFile(program, archive)) {
    zip::CloseArchive(read);
    PrintLine("ZIP2EXE: " + BaseName(archive) + " is the program itself; name the .ZIP file.");
    return kZipBadParameter;
  }
  PrintLine("Converting: " + UpperCase(BaseName(archive)) + " to " + BaseName(program));
  int code = BuildProgram(read, entries, program);
  zip::CloseArchive(read);
  if (code == kZipOk)
    PrintLine("  " + BaseName(program) + " made with " + std::to_string(entries.size()) +
              " file(s); it extracts into its current directory.");
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  StartStandIn("ZIP2EXE  Self-Extract Utility  (Kestral's own, for Linux)");
  return Run(argc, argv);
}
