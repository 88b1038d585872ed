#include "console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "dos/cp437.h"
#include "message_lines.h"

namespace {

// The pager's state: lines printed since the last stop, and whether Esc ended it.
struct Pager {
  bool on = false;
  bool stopped = false;
  size_t lines = 0;
};

Pager Paging;

constexpr int kKeySequenceMilliseconds = 30;

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// One key from the console, unechoed and without Enter where it is a
// terminal; false for Esc alone (a key's sequence comes whole, at once),
// and once the input has ended.
bool KeyGoesOn() {
  termios saved{};
  bool terminal = isatty(0) && tcgetattr(0, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
  }
  char key = 0;
  bool goesOn = read(0, &key, 1) == 1;
  pollfd more = {0, POLLIN, 0};
  if (goesOn && key == '\x1b') {
    goesOn = poll(&more, 1, kKeySequenceMilliseconds) == 1;
    char rest[16];
    if (goesOn) goesOn = read(0, rest, sizeof rest) > 0;
  }
  if (terminal) tcsetattr(0, TCSANOW, &saved);
  return goesOn;
}

void PauseWhenFull() {
  if (!Paging.on || Paging.stopped || Paging.lines < kScreenRows - 1) return;
  fputs("-- More --", stdout);
  fflush(stdout);
  Paging.stopped = !KeyGoesOn();
  // On a terminal the prompt is erased, so that the listing reads on without it.
  fputs(isatty(1) ? "\r          \r" : "\n", stdout);
  Paging.lines = 0;
}

}  // namespace

bool IsPlainAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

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

// A byte that is no UTF-8, and a C1 control (U+0080-U+009F, such as the
// 8-bit CSI), would act on some terminals: each becomes '?'.
std::string ConsoleSafe(const std::string& text) {
  std::string safe;
  safe.reserve(text.size());
  std::string_view rest = text;
  while (!rest.empty()) {
    char32_t code = 0;
    size_t bytes = platform::Utf8Character(rest, code);
    if (bytes == 0) bytes = rest.size();
    if (code == 0 && static_cast<unsigned char>(rest[0]) >= 0x80) safe += '?';
    else if (code >= 0x80 && code <= 0x9F) safe += '?';
    else safe.append(rest.substr(0, bytes));
    rest.remove_prefix(bytes);
  }
  return safe;
}

namespace {

// A line too wide for the console on as many lines as it needs, broken between words (the lines
// after the first indented by two); a word wider than a line, a long name, loses its middle.
void PrintWrapped(const std::string& shown) {
  size_t lead = shown.find_first_not_of(' ');
  if (lead == std::string::npos || lead > 8) lead = 0;
  std::string line(lead, ' ');
  bool empty = true;
  auto flush = [&] {
    line += '\n';
    fputs(line.c_str(), stdout);
    ++Paging.lines;
    line = "  ";
    empty = true;
  };
  size_t at = lead;
  while (at < shown.size()) {
    size_t end = shown.find(' ', at);
    if (end == std::string::npos) end = shown.size();
    std::string word = shown.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!empty && Columns(line) + 1 + Columns(word) > kScreenColumns) flush();
    word = ShortName(word, kScreenColumns - Columns(line) - (empty ? 0 : 1));
    line += (empty ? "" : " ") + word;
    empty = false;
  }
  if (!empty) flush();
}
}  // namespace

void PrintLine(const std::string& text) {
  PauseWhenFull();
  if (Paging.stopped) return;
  ++Paging.lines;
  // Most lines are short plain ASCII, which needs neither showing nor cutting.
  if (text.size() <= kScreenColumns && IsPlainAscii(text)) {
    fwrite(text.data(), 1, text.size(), stdout);
    putc('\n', stdout);
    return;
  }
  std::string shown = ConsoleSafe(ShowControls(text));
  if (Columns(shown) > kScreenColumns) {
    --Paging.lines;  // each line it prints counts
    return PrintWrapped(shown);
  }
  shown += '\n';
  fputs(shown.c_str(), stdout);
}

void PrintHelp(const char* const* lines) {
  for (; *lines; ++lines) PrintLine(*lines);
}

std::string FitName(const std::string& name, size_t width) {
  size_t columns = Columns(name);
  if (columns <= width) return name;
  if (width < 4) return ColumnsOf(name, 0, width);
  return "..." + ColumnsOf(name, columns - (width - 3), width - 3);
}

bool IsHelpRequest(const std::string& arg) {
  return arg == "/h" || arg == "/H" || arg == "/?" || arg == "-h" || arg == "-H" || arg == "-?";
}

size_t Columns(const std::string& text) {
  size_t columns = 0;
  for (char c : text) columns += !IsContinuation(c);
  return columns;
}

std::string ColumnsOf(const std::string& text, size_t from, size_t count) {
  size_t start = 0, column = 0;
  for (; start < text.size() && column < from; ++column)
    for (++start; start < text.size() && IsContinuation(text[start]); ++start) {
    }
  size_t end = start;
  for (column = 0; end < text.size() && column < count; ++column)
    for (++end; end < text.size() && IsContinuation(text[end]); ++end) {
    }
  return text.substr(start, end - start);
}

void StartPaging() {
  Paging.on = true;
  Paging.lines = 0;
}

bool PagingStopped() { return Paging.stopped; }
