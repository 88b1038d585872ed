#include "files/status_line.h"

#include <ctime>

#include "dos/cp437.h"
#include "files/bound_names.h"
#include "platform/platform.h"

namespace {
constexpr size_t StatusColumns = 80;

std::string Grouped(uint64_t number) {
  std::string digits = std::to_string(number);
  for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(size_t(at), ",");
  return digits;
}

std::string DateOf(int64_t seconds) {
  time_t when = time_t(seconds);
  tm local{};
  char text[32] = "";
  if (localtime_r(&when, &local)) strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

bool Combining(char32_t ch) { return ch >= 0x300 && ch <= 0x36F; }

// A host name as the row shows it: code page 437, a character the page lacks as its nearest,
// control bytes as '?', cut to columns with a final "..." where it is longer.
std::string ShownName(const std::string& name, size_t columns) {
  std::string shown;
  std::string_view rest = name;
  while (!rest.empty()) {
    char32_t chars[8];
    size_t count = 0;
    size_t taken = platform::Utf8Character(rest, chars[0]);
    if (taken == 0) taken = rest.size();
    rest.remove_prefix(taken);
    ++count;
    char32_t mark;
    size_t markBytes;
    while (count < 8 && !rest.empty() && (markBytes = platform::Utf8Character(rest, mark)) && Combining(mark)) {
      chars[count++] = mark;
      rest.remove_prefix(markBytes);
    }
    bool control = chars[0] < 0x20 || chars[0] == 0x7f;
    shown += control ? '?' : char(platform::Cp437Shown(chars, count));
  }
  if (shown.size() > columns) shown = shown.substr(0, columns - 3) + "...";
  return shown;
}
}  // namespace

void ShowStatusText(const std::string& text) { platform::Host().screen->SetStatusLine(text); }

std::string ListedFileStatus(const std::string& directory, const std::string& listed) {
  std::string hostDirectory;
  const ListedFile* file = ListedIn(directory, listed, hostDirectory);
  if (!file) return "";
  platform::FileInfo info = platform::Host().files->Stat(hostDirectory + "/" + file->real);
  if (!info.exists) return "";
  std::string facts = "  " + (info.isDirectory ? std::string("<DIR>") : Grouped(info.size)) + "  " + DateOf(info.mtimeSec);
  size_t room = StatusColumns > facts.size() + 10 ? StatusColumns - facts.size() : 10;
  return ShownName(file->real, room) + facts;
}
