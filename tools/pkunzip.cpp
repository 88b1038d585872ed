// pkunzip.exe: takes PKUNZIP's command tail and does the work with Info-ZIP's
// unzip, never stopping at one of unzip's questions.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "stop_signals.h"
#include "toolkit.h"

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

// An entry that extraction is to write, and whether its file was there before.
struct Planned {
  std::string entry;
  std::string shown;  // the name as the report shows it
  bool existed = false;
};

struct UnzipState {
  UnzipCommand command;
  std::string archivePath;
  std::string targetPath;
  std::string targetPrefix;  // the target's absolute path and a slash, as unzip names files
  std::vector<Planned> planned;
  std::set<std::string> written;
  bool passwordTrouble = false;
  bool crcTrouble = false;
};

UnzipState Unzip;

char LowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool IsSortLetter(char c) { return c != '\0' && std::string("cdenprs").find(c) != std::string::npos; }

bool ParseOptionGroup(const std::string& group, std::string& bad) {
  UnzipCommand& command = Unzip.command;
  for (size_t i = 1; i < group.size(); ++i) {
    char lower = LowerLetter(group[i]);
    if (lower == '-') continue;
    if (lower == 'e') {
      command.mode = 'e';
      while (i + 1 < group.size() && IsSortLetter(LowerLetter(group[i + 1]))) ++i;
    } else if (lower == 't') {
      command.mode = 't';
    } else if (lower == 'v') {
      command.mode = 'v';
      while (i + 1 < group.size() && IsViewLetter(LowerLetter(group[i + 1])))
        command.viewLetters += LowerLetter(group[++i]);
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
      command.password = group.substr(i + 1);
      break;
    } else {
      bad = std::string("-") + group[i];
      return false;
    }
  }
  return true;
}

bool LooksLikeTarget(const std::string& arg) {
  return arg.back() == '/' || (!HasWildcard(arg) && IsDirectory(ResolveExisting(arg)));
}

int ParseArguments(int argc, char** argv) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      std::string bad;
      if (!ParseOptionGroup(arg, bad)) {
        PrintLine("PKUNZIP: Unknown option " + bad + ".  PKUNZIP /h lists the options.");  // the group may hold a password
        return kUnzipBadParameter;
      }
    } else if (Unzip.command.archive.empty()) {
      Unzip.command.archive = arg;
    } else if (Unzip.command.target.empty() && Unzip.command.filePatterns.empty() && LooksLikeTarget(arg)) {
      Unzip.command.target = arg;
    } else {
      Unzip.command.filePatterns.push_back(arg);
    }
  }
  if (Unzip.command.archive.empty()) {
    PrintLine("PKUNZIP: No zipfile specified.  Usage: PKUNZIP [options] zipfile [targetdir/]");
    return kUnzipBadParameter;
  }
  if (Unzip.command.hasPassword && Unzip.command.password.empty()) {
    PrintLine("PKUNZIP: -s needs the password right after it, as in -sSECRET.");
    return kUnzipBadParameter;
  }
  return kUnzipOk;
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

// What Selected takes, as patterns for unzip -W -C: a file pattern's last part
// matches an entry's last part in any directory, and NAME.* takes a NAME
// without a dot as well. unzip is given these, never a list of names, so no
// number of entries can overflow its command line; a pattern that matches no
// entry is left out, as unzip would call the whole run a failure. Of a
// directory that could not be read, every pattern is given.
void AddFilePatterns(const ZipDirectory& directory, bool readable, const std::string& filePattern,
                     std::vector<std::string>& argv) {
  std::string base = BaseName(filePattern);
  std::vector<std::string> bases = {base};
  if (EndsWithDotStar(base)) bases.push_back(base.substr(0, base.size() - 2));
  for (const std::string& each : bases) {
    if (each.empty()) continue;
    bool atTop = !readable, below = !readable;
    for (const ZipEntry& entry : directory.entries) {
      bool nested = entry.name.find('/') != std::string::npos;
      if (!UnzipMatches(each, BaseName(entry.name))) continue;
      (nested ? below : atTop) = true;
      if (atTop && below) break;
    }
    if (atTop) argv.push_back(UnzipPattern(each));
    if (below) argv.push_back("**/" + UnzipPattern(each));
  }
}

bool Selected(const ZipEntry& entry) {
  if (Unzip.command.filePatterns.empty()) return true;
  for (const std::string& filePattern : Unzip.command.filePatterns)
    if (DosMatch(filePattern, entry.name) || DosMatch(BaseName(filePattern), BaseName(entry.name))) return true;
  return false;
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string WithoutTarget(const std::string& path) {
  const std::string& prefix = Unzip.targetPrefix;
  if (!prefix.empty() && path.rfind(prefix, 0) == 0) return path.substr(prefix.size());
  return path;
}

void PlanExtraction(const ZipDirectory& directory) {
  for (const ZipEntry& entry : directory.entries) {
    if (IsDirectoryEntry(entry) || !Selected(entry)) continue;
    Planned planned;
    planned.entry = entry.name;
    planned.shown = Unzip.command.paths ? entry.name : BaseName(entry.name);
    planned.existed = IsRegularFile(JoinPath(Unzip.targetPath, planned.shown));
    Unzip.planned.push_back(planned);
  }
}

// unzip names the archive by the full path it was given; the report names it short.
std::string WithShortArchiveName(std::string text) {
  std::string full = AbsolutePath(Unzip.archivePath);
  std::string shortName = UpperCase(BaseName(Unzip.archivePath));
  for (size_t at = text.find(full); at != std::string::npos; at = text.find(full, at + shortName.size()))
    text.replace(at, full.size(), shortName);
  return text;
}

// unzip's lines in PKUNZIP's words; anything else passes as it is.
void ReportUnzipLine(const std::string& line) {
  std::string text = Trimmed(line);
  size_t colon = text.find(": ");
  std::string verb = colon == std::string::npos ? "" : text.substr(0, colon);
  std::string rest = colon == std::string::npos ? "" : Trimmed(text.substr(colon + 2));
  if (text.rfind("Archive:", 0) == 0) return;
  if (verb == "inflating" || verb == "extracting" || verb == "exploding" || verb == "linking" ||
      verb == "unshrinking" || verb == "unreducing") {
    std::string name = WithoutTarget(rest);
    Unzip.written.insert(name);
    std::string label = verb == "extracting" ? "Extracting: " : " " + std::string(1, char(verb[0] - 32)) +
                                                                     verb.substr(1) + ": ";
    PrintLine(label + FitName(name, 80 - label.size()));
  } else if (verb == "creating") {
    return;
  } else if (verb == "testing") {
    bool good = rest.size() >= 2 && rest.compare(rest.size() - 2, 2, "OK") == 0;
    std::string name = Trimmed(good ? rest.substr(0, rest.size() - 2) : rest);
    size_t bad = name.find("  ");
    std::string problem = bad == std::string::npos ? "" : Trimmed(name.substr(bad));
    if (bad != std::string::npos) name = name.substr(0, bad);
    if (problem.find("CRC") != std::string::npos) Unzip.crcTrouble = true;
    std::string verdict = good ? "OK" : (problem.find("CRC") != std::string::npos
                                             ? "PKUNZIP: Warning! File fails CRC check"
                                             : "PKUNZIP: Error! " + problem);
    PrintLine("   Testing: " + FitName(name, 78 - 11 - verdict.size()) + "  " + verdict);
  } else if (verb == "skipping" && text.find("password") != std::string::npos) {
    Unzip.passwordTrouble = true;
    size_t gap = rest.find("  ");
    std::string name = gap == std::string::npos ? rest : rest.substr(0, gap);
    bool none = text.find("unable to get password") != std::string::npos;
    PrintLine(none ? "PKUNZIP: Warning! " + FitName(name, 40) + " is encrypted: give the password with -s"
                   : "PKUNZIP: Warning! Incorrect password for file " + FitName(name, 34));
  } else if (text.find("bad CRC") != std::string::npos) {
    Unzip.crcTrouble = true;
    PrintLine("PKUNZIP: Warning! " + FitName(text, 62));
  } else if (text.find("incorrect password") != std::string::npos) {
    Unzip.passwordTrouble = true;
    PrintLine(text);
  } else if (!text.empty()) {
    PrintLine(WithShortArchiveName(text));
  }
}

int PkunzipCode(int unzipCode) {
  bool exists = IsRegularFile(Unzip.archivePath);
  switch (unzipCode) {
    case 0: return kUnzipOk;
    case 1: return kUnzipWarning;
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

std::vector<std::string> UnzipArguments(bool test) {
  std::vector<std::string> argv = {"unzip"};
  if (test) {
    argv.push_back("-t");
  } else {
    if (Unzip.command.freshen) argv.insert(argv.end(), {"-f", "-o"});
    else if (Unzip.command.newer) argv.insert(argv.end(), {"-u", "-o"});
    else if (Unzip.command.overwrite) argv.push_back("-o");
    else argv.push_back("-n");
    if (!Unzip.command.paths) argv.push_back("-j");
    argv.insert(argv.end(), {"-d", AbsolutePath(Unzip.targetPath)});
  }
  if (Unzip.command.hasPassword) argv.insert(argv.end(), {"-P", Unzip.command.password});
  argv.push_back(AbsolutePath(Unzip.archivePath));
  return argv;
}

void AddChosenNames(const ZipDirectory& directory, std::vector<std::string>& argv) {
  if (Unzip.command.filePatterns.empty()) return;
  argv.insert(argv.begin() + 1, {"-W", "-C"});
  bool readable = directory.error.empty();
  for (const std::string& filePattern : Unzip.command.filePatterns) AddFilePatterns(directory, readable, filePattern, argv);
}

int RunUnzip(std::vector<std::string> argv) {
  ToolRun run = RunTool(argv, "", nullptr, kNoTimeout, ReportUnzipLine);
  if (!run.started) {
    PrintLine("PKUNZIP: Info-ZIP unzip cannot be started.");
    return kUnzipSevere;
  }
  return PkunzipCode(run.exitCode);
}

void ReportSummary() {
  int skipped = 0;
  for (const Planned& planned : Unzip.planned) {
    if (Unzip.written.count(planned.shown) || !planned.existed) continue;
    ++skipped;
    std::string why = Unzip.command.newer || Unzip.command.freshen ? "(not newer)" : "(already exists)";
    PrintLine("  Skipping: " + FitName(planned.shown, 80 - 12 - why.size() - 1) + " " + why);
  }
  std::string summary = std::to_string(Unzip.written.size()) + " file(s) extracted";
  if (skipped > 0) {
    summary += ", " + std::to_string(skipped) + " skipped";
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

int Extract(const ZipDirectory& directory) {
  if (!PrepareTarget()) return kUnzipBadParameter;
  Unzip.targetPrefix = JoinPath(AbsolutePath(Unzip.targetPath), "");
  PlanExtraction(directory);
  std::vector<std::string> argv = UnzipArguments(false);
  AddChosenNames(directory, argv);
  int code = RunUnzip(argv);
  ReportSummary();
  return code;
}

int Run(int argc, char** argv) {
  if (argc < 2 || IsHelpRequest(argv[1])) {
    PrintHelp(kHelp);
    return kUnzipOk;
  }
  int code = ParseArguments(argc, argv);
  if (code != kUnzipOk) return code;
  std::string name = WithDefaultExtension(Unzip.command.archive, ".ZIP");
  Unzip.archivePath = ResolveExisting(name);
  if (Unzip.archivePath.empty() || !IsRegularFile(Unzip.archivePath)) {
    PrintLine("PKUNZIP: (E9) Zipfile " + name + " not found.");
    return kUnzipNotFound;
  }
  PrintLine("Searching ZIP: " + UpperCase(BaseName(Unzip.archivePath)));
  ZipDirectory directory;
  bool readable = ReadZipDirectory(Unzip.archivePath, directory);
  if (Unzip.command.mode == 'v') {
    if (!readable) {
      PrintLine("PKUNZIP: The zipfile " + directory.error + ".");
      return kUnzipSevere;
    }
    PrintListing(directory, Unzip.command.viewLetters);
    return kUnzipOk;
  }
  if (!readable && directory.error.find("end of central") != std::string::npos) {
    PrintLine("PKUNZIP: (E3) " + UpperCase(BaseName(Unzip.archivePath)) + " " + directory.error + ":");
    PrintLine("  it is damaged or cut short (PKZIPFIX may save part of it), or is no zipfile.");
    return kUnzipSevere;
  }
  bool test = Unzip.command.mode == 't';
  if (readable && !Unzip.command.filePatterns.empty() &&
      std::none_of(directory.entries.begin(), directory.entries.end(), Selected)) {
    PrintLine(test ? "PKUNZIP: No files found to test." : "PKUNZIP: No files found to extract.");
    return kUnzipNoFiles;
  }
  if (test) {
    std::vector<std::string> args = UnzipArguments(true);
    AddChosenNames(directory, args);
    return RunUnzip(args);
  }
  return Extract(directory);
}

}  // namespace

int main(int argc, char** argv) {
  WatchStopSignals();
  PrintLine("PKUNZIP  Extract Utility  (Kestral's stand-in over Info-ZIP unzip)");
  return Run(argc, argv);
}
