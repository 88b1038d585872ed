#include "pkzip_report.h"

#include <chrono>
#include <cstdio>

#include "console.h"
#include "message_lines.h"
#include "progress_line.h"

namespace pkzip {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kQuietFor = std::chrono::milliseconds(1000);

struct EntryLine {
  std::string label;  // "  Adding: " right-aligned to ten columns
  std::string name;
  Clock::time_point started;
  bool shown = false;  // a progress line stands on the terminal
  int percent = -1;
};

EntryLine Line;

std::string Label(const std::string& verb) {
  std::string label = verb + ": ";
  if (label.size() < 10) label = std::string(10 - label.size(), ' ') + label;
  return label;
}

std::string HowLine(const std::string& how) {
  size_t room = kScreenColumns - Line.label.size() - how.size();
  return Line.label + ShortName(ShowControls(Line.name), room) + how;
}

}  // namespace

void StartEntryLine(const std::string& verb, const std::string& name) {
  Line = EntryLine{Label(verb), name, Clock::now(), false, -1};
}

void ShowEntryProgress(uint64_t done, uint64_t total) {
  if (total == 0 || !ProgressShown() || Clock::now() - Line.started < kQuietFor) return;
  int percent = int(done * 100 / total);
  if (percent == Line.percent) return;
  Line.percent = percent;
  char how[24];
  std::snprintf(how, sizeof how, "  (%3d%%)", percent);
  std::string text = "\r" + HowLine(how);
  fputs(text.c_str(), stdout);
  fflush(stdout);
  Line.shown = true;
}

void EndEntryLine(uint16_t method, uint64_t size, uint64_t packed) {
  int saved = size == 0 || packed >= size ? 0 : int((size - packed) * 100 / size);
  std::string how = (method == 0 ? "  Storing (" : "  Deflating (") + std::to_string(saved) + "%), done.";
  std::string line = HowLine(how);
  if (Line.shown) {
    // Over the progress, blanks to the end of what it showed.
    fputs("\r", stdout);
    size_t width = Columns(line);
    if (width < kScreenColumns - 1) line += std::string(kScreenColumns - 1 - width, ' ');
  }
  PrintLine(line);
}

void DeletedLine(const std::string& name) {
  Line = EntryLine{Label("Deleting"), name, Clock::now(), false, -1};
  PrintLine(HowLine(""));
}

}  // namespace pkzip
