// pkzip.exe: takes PKZIP's command tail and writes the archive itself, through the ZIP library.
// Here: which action a run takes, and the add, delete, comment and view that carry it out.
#include <malloc.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "archive_view.h"
#include "command_tail.h"
#include "pkzip_command.h"
#include "pkzip_sources.h"
#include "pkzip_state.h"
#include "moved_files.h"
#include "pkzip_move.h"
#include "pkzip_names.h"
#include "pkzip_report.h"
#include "pkzip_write.h"
#include "toolkit.h"

namespace pkzip {

ZipState Zip;

std::string DisplayName() { return UpperCase(BaseName(Zip.archivePath)); }

namespace {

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

// Every candidate of a move is noted as it is now; only those the new
// archive holds as they are go once it is in place.
int FinishMove(int code) {
  if (!Zip.command.move) return code;
  if (code != kZipOk) {
    PrintLine("PKZIP: Nothing was moved; every file is where it was.");
    return code;
  }
  PlanMovedFiles(Zip.archivePath);
  return EndMove(code);
}

int AddFiles() {
  bool exists = IsRegularFile(Zip.archivePath);
  if (!exists && Zip.command.action == 'f') {
    PrintLine("PKZIP: Can't find zipfile " + ShownMissingName(Zip.command.archive) + " to freshen.");
    return kZipFileNotFound;
  }
  std::string dir = DirName(Zip.archivePath);
  if (!exists && !dir.empty() && !IsDirectory(dir)) {
    Say("PKZIP: Can't create zipfile " + Zip.command.archive + ": no such directory.");
    return kZipCannotOpen;
  }
  PrintLine((exists ? "Updating ZIP: " : "Creating ZIP: ") + DisplayName());
  OldArchive old;
  int code = OpenArchive(old);
  if (code != kZipOk) return code;
  if (exists) NotToAdd(Zip.archivePath);
  if (!ExpandSources()) {
    zip::AbandonRewrite(Zip.rewrite);
    return kZipFileNotFound;
  }
  if (Zip.candidates.empty()) {
    zip::AbandonRewrite(Zip.rewrite);
    PrintLine("PKZIP: No files found to add.  Nothing to do!");
    return Zip.refusedNames > 0 ? kZipCannotOpen : kZipNothingToDo;
  }
  if (Zip.command.move)
    for (const Candidate& candidate : Zip.candidates)
      NoteMovedFile(CandidateSource(candidate), CandidateName(candidate));
  zip::WritePlan plan;
  std::vector<bool> replacing;
  PlanAdd(old, plan, replacing);
  plan.comment = old.comment;
  if (plan.order.empty()) {
    // Nothing newer to take: the archive stays as it is.
    zip::AbandonRewrite(Zip.rewrite);
    code = kZipOk;
  } else {
    code = WriteArchive(plan, replacing, old);
  }
  if (code == kZipOk && Zip.missingNames > 0) code = kZipFileNotFound;
  // A name left out is never a success, whatever else was added.
  if (Zip.refusedNames > 0 && (code == kZipOk || code == kZipFileNotFound)) code = kZipCannotOpen;
  return FinishMove(code);
}

// Both are keys, so a pattern matches a name in any case.
bool DeleteMatches(const std::string& pattern, const std::string& name) {
  return DosMatch(pattern, name) || DosMatch(BaseName(pattern), BaseName(name));
}

int DeleteEntries() {
  if (!IsRegularFile(Zip.archivePath)) {
    PrintLine("PKZIP: Can't find zipfile " + ShownMissingName(Zip.command.archive) + ".");
    return kZipFileNotFound;
  }
  std::vector<std::string> filePatterns;
  for (const std::string& source : Zip.command.sources) {
    if (!IsListName(source)) filePatterns.push_back(source);
    else if (ReadNamedList(source, filePatterns).empty()) return kZipFileNotFound;
  }
  PrintLine("Updating ZIP: " + DisplayName());
  OldArchive old;
  int code = OpenArchive(old);
  if (code != kZipOk) return code;
  zip::WritePlan plan;
  plan.comment = old.comment;
  for (std::string& pattern : filePatterns) pattern = MatchKey(pattern);
  size_t deleted = 0;
  zip::ReadWindow window;
  for (size_t i = 0; i < old.entries.size(); ++i) {
    std::string shown = ShownName(OldEntry(old, i, window));
    std::string key = MatchKey(shown);
    bool matched = false;
    for (const std::string& pattern : filePatterns) matched = matched || DeleteMatches(pattern, key);
    if (!matched) {
      KeepEntry(old, i, plan);
      continue;
    }
    // Said as found: nothing else is said before the archive is written.
    DeletedLine(shown);
    ++deleted;
  }
  HandOverKept(old, plan);
  if (deleted == 0) {
    zip::AbandonRewrite(Zip.rewrite);
    PrintLine("PKZIP: No files found to delete.  Nothing to do!");
    return kZipNothingToDo;
  }
  return WriteArchive(plan, {}, old);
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

// The end record's signature must not appear after its own start, where its
// length and the comment follow: readers would take it for the record.
bool FormsEndSignature(const std::string& comment) {
  std::string tail;
  tail += char(comment.size() & 0xFF);
  tail += char((comment.size() >> 8) & 0xFF);
  tail += comment;
  return tail.find(std::string("PK\x05\x06", 4)) != std::string::npos;
}

int EnterComment() {
  if (!IsRegularFile(Zip.archivePath)) {
    PrintLine("PKZIP: Can't find zipfile " + ShownMissingName(Zip.command.archive) + " for the comment.");
    return kZipFileNotFound;
  }
  OldArchive old;
  int code = OpenArchive(old);
  if (code != kZipOk) return code;
  PrintLine("Enter the comment for " + DisplayName() + ", lines ended by an empty line:");
  std::string typed;
  if (!ReadCommentLines(typed)) {
    zip::AbandonRewrite(Zip.rewrite);
    PrintLine("Comment left as it was.");
    return kZipOk;
  }
  // Stored in code page 437, as DOS tools and the stamper read it.
  std::string comment = zip::CommentInCodePage437(typed);
  bool cut = comment.size() > 0xFFFF;
  if (cut) comment.resize(0xFFFF);
  if (FormsEndSignature(comment)) {
    zip::AbandonRewrite(Zip.rewrite);
    Say("PKZIP: Comment not stored: it holds the bytes that mark the archive's end.");
    return kZipBadParameter;
  }
  zip::WritePlan plan;
  plan.comment = comment;
  for (size_t i = 0; i < old.entries.size(); ++i) KeepEntry(old, i, plan);
  HandOverKept(old, plan);
  code = WriteArchive(plan, {}, old);
  if (code != kZipOk) return code;
  if (cut) PrintLine("  Warning! Comment cut to 65535 bytes.");
  PrintLine("Comment stored in " + DisplayName() + ".");
  return kZipOk;
}

// The same view as pkunzip's, read through the library.
int ViewArchive() {
  if (!IsRegularFile(Zip.archivePath)) {
    PrintLine("PKZIP: Can't find zipfile " + ShownMissingName(Zip.command.archive) + ".");
    return kZipFileNotFound;
  }
  PrintLine("Searching ZIP: " + DisplayName());
  zip::Archive archive;
  zip::Status status = zip::OpenArchive(Zip.archivePath, archive);
  if (status == zip::Status::Ok) status = ShowArchiveView(archive, Zip.command.viewLetters);
  zip::CloseArchive(archive);
  if (status == zip::Status::Ok) return kZipOk;
  PrintLine("PKZIP: " + DisplayName() + ": " + zip::StatusText(status) + ".");
  return kZipFileError;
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
  // A pipe or a device would be waited on for ever.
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
}  // namespace pkzip

int main(int argc, char** argv) {
  // Large tables (the plan, grown as the walk finds files) are mapped on their own and given
  // back whole when they grow or go; a threshold that moves up would leave their old room
  // inside the heap, held for the rest of the run.
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
  StartStandIn("PKZIP  Create/Update Utility  (Kestral's own, for Linux)");
  return pkzip::Run(argc, argv);
}
