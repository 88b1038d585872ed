#include "console.h"

#include <cstdio>

// Control characters in a name would act on the terminal; they are shown
// as unzip shows them: ESC as ^[, CR as ^M, DEL as ^?.
std::string ShowControls(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      shown += ' ';
    } else if (byte < 0x20 || byte == 0x7F) {
      shown += '^';
      shown += char(byte ^ 0x40);
    } else {
      shown += c;
    }
  }
  return shown;
}

// The standard output is line-buffered on a terminal; elsewhere it is
// flushed before each child starts and at exit.
void PrintLine(const std::string& text) {
  std::string line = ShowControls(text);
  if (line.size() > kScreenColumns) line.resize(kScreenColumns);
  line += '\n';
  fputs(line.c_str(), stdout);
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
