#include "console.h"

#include <cstdio>

namespace {

constexpr size_t kScreenColumns = 80;

}  // namespace

void PrintLine(const std::string& text) {
  std::string line = text.size() > kScreenColumns ? text.substr(0, kScreenColumns) : text;
  for (char& c : line)
    if (c == '\t') c = ' ';
  fputs(line.c_str(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
}

void PrintHelp(const char* const* lines) {
  for (; *lines; ++lines) PrintLine(*lines);
}

std::string FitName(const std::string& name, size_t width) {
  if (name.size() <= width) return name;
  if (width < 4) return name.substr(0, width);
  return "..." + name.substr(name.size() - (width - 3));
}

bool IsHelpRequest(const std::string& arg) {
  return arg == "/h" || arg == "/H" || arg == "/?" || arg == "-h" || arg == "-H" || arg == "-?";
}
