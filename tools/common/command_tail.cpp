#include "command_tail.h"

#include "archive_view.h"
#include "console.h"
#include "toolkit.h"

namespace {

bool IsOptionGroup(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

bool TakeGroup(const std::string& group, const std::string& program, const OptionLetter& option) {
  for (size_t at = 1; at < group.size(); ++at) {
    if (group[at] == '-' || option(group, at)) continue;
    PrintLine(program + ": Unknown option -" + group[at] + ".  " + program + " /h lists the options.");
    return false;
  }
  return true;
}

}  // namespace

char LowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SplitTail(int argc, char** argv, const std::string& program, const OptionLetter& option,
               const std::function<void(const std::string&)>& name) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && IsOptionGroup(arg)) {
      if (!TakeGroup(arg, program, option)) return false;
    } else {
      name(arg);
    }
  }
  return true;
}

std::string RestOfGroup(const std::string& group, size_t& at) {
  std::string rest = group.substr(at + 1);
  at = group.size();
  return rest;
}

std::string TakeViewLetters(const std::string& group, size_t& at) {
  std::string letters;
  while (at + 1 < group.size() && IsViewLetter(LowerLetter(group[at + 1]))) letters += LowerLetter(group[++at]);
  return letters;
}

bool PasswordGiven(const std::string& program, bool hasPassword, const std::string& password) {
  if (!hasPassword || !password.empty()) return true;
  PrintLine(program + ": -s needs the password right after it, as in -sSECRET.");
  return false;
}

bool OneZipfile(int argc, char** argv, const std::string& program, std::string& given) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (IsOptionGroup(arg)) {
      PrintLine(program + ": Unknown option " + arg + ".  " + program + " /h lists the options.");
      return false;
    }
    if (!given.empty()) {
      PrintLine(program + ": Only one zipfile can be given.  Usage: " + program + " zipfile");
      return false;
    }
    given = arg;
  }
  return true;
}

std::string FindZipfile(const std::string& program, std::string& given) {
  given = WithDefaultExtension(given, ".ZIP");
  std::string archive = ResolveExisting(given);
  if (!archive.empty() && IsRegularFile(archive)) return archive;
  PrintLine(program + ": Can't find zipfile " + ShownMissingName(given) + ".");
  return "";
}

void StartStandIn(const std::string& banner) {
  PrintLine(banner);
}

bool HelpShown(int argc, char** argv, const char* const* help) {
  if (argc >= 2 && !IsHelpRequest(argv[1])) return false;
  PrintHelp(help);
  return true;
}
