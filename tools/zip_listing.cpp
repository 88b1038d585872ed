#include <algorithm>
#include <cstdio>
#include <cstring>

#include "toolkit.h"

namespace {

const char* const kViewLetters = "brmtcdenops";
constexpr size_t kNameColumn = 66;
constexpr size_t kBriefNameColumn = 27;

const char* MethodName(const ZipEntry& entry) {
  static const char* const deflateKinds[] = {"DeflatN", "DeflatX", "DeflatF", "DeflatS"};
  switch (entry.method) {
    case 0: return "Stored";
    case 1: return "Shrunk";
    case 6: return "Implode";
    case 8: return deflateKinds[(entry.flags >> 1) & 3];
    case 9: return "Defl64";
    case 12: return "BZip2";
    case 14: return "LZMA";
    default: return "Unknown";
  }
}

int SavedPercent(uint64_t size, uint64_t packed) {
  if (size == 0 || packed >= size) return 0;
  return int(100 - (packed * 100 + size / 2) / size);
}

std::string Extension(const std::string& name) {
  std::string base = BaseName(name);
  size_t dot = base.find_last_of('.');
  return dot == std::string::npos ? "" : UpperCase(base.substr(dot + 1));
}

uint32_t Stamp(const ZipEntry& entry) { return (uint32_t(entry.dosDate) << 16) | entry.dosTime; }

std::string Attributes(const ZipEntry& entry) {
  bool readOnly = entry.madeByHost == 3 ? ((entry.externalAttributes >> 16) & 0200) == 0
                                        : (entry.externalAttributes & 1) != 0;
  bool hidden = (entry.externalAttributes & 2) != 0 && entry.madeByHost != 3;
  bool system = (entry.externalAttributes & 4) != 0 && entry.madeByHost != 3;
  std::string attr = "----";
  if (hidden) attr[0] = 'h';
  if (system) attr[1] = 's';
  if (!readOnly) attr[2] = 'w';
  return attr;
}

// Sort as the letters say; equal keys keep the archive's own order.
void SortEntries(std::vector<ZipEntry>& entries, char key, bool reverse) {
  auto less = [key](const ZipEntry& a, const ZipEntry& b) {
    switch (key) {
      case 'c': return a.crc < b.crc;
      case 'd': return Stamp(a) < Stamp(b);
      case 'e': return Extension(a.name) < Extension(b.name);
      case 'n': return UpperCase(a.name) < UpperCase(b.name);
      case 'p': return SavedPercent(a.size, a.packed) < SavedPercent(b.size, b.packed);
      case 's': return a.size < b.size;
      default: return false;
    }
  };
  std::stable_sort(entries.begin(), entries.end(), less);
  if (reverse) std::reverse(entries.begin(), entries.end());
}

std::string DateText(const ZipEntry& entry) {
  char text[16];
  snprintf(text, sizeof text, "%02d-%02d-%02d", (entry.dosDate >> 5) & 15, entry.dosDate & 31,
           ((entry.dosDate >> 9) + 80) % 100);
  return text;
}

std::string TimeText(const ZipEntry& entry) {
  char text[16];
  snprintf(text, sizeof text, "%02d:%02d", entry.dosTime >> 11, (entry.dosTime >> 5) & 63);
  return text;
}

// A name that does not fit goes on in further lines under the name column.
void PrintWithName(const std::string& fields, const std::string& name) {
  size_t width = 80 - fields.size();
  PrintLine(fields + name.substr(0, width));
  for (size_t at = width; at < name.size(); at += width)
    PrintLine(std::string(fields.size(), ' ') + name.substr(at, width));
}

void PrintFull(const ZipEntry& entry) {
  char fields[128];
  snprintf(fields, sizeof fields, "%8llu  %-7s %8llu %3d%%  %s  %s  %08x  %s %c",
           (unsigned long long)entry.size, MethodName(entry), (unsigned long long)entry.packed,
           SavedPercent(entry.size, entry.packed), DateText(entry).c_str(), TimeText(entry).c_str(),
           entry.crc, Attributes(entry).c_str(), IsEncrypted(entry) ? '*' : ' ');
  PrintWithName(fields, entry.name);
}

void PrintBrief(const ZipEntry& entry) {
  char fields[64];
  snprintf(fields, sizeof fields, "%8llu  %s  %s %c", (unsigned long long)entry.size,
           DateText(entry).c_str(), TimeText(entry).c_str(), IsEncrypted(entry) ? '*' : ' ');
  PrintWithName(fields, entry.name);
}

void PrintTotals(const std::vector<ZipEntry>& entries, bool brief) {
  uint64_t size = 0, packed = 0;
  for (const ZipEntry& entry : entries) {
    size += entry.size;
    packed += entry.packed;
  }
  char line[128];
  if (brief) {
    PrintLine(" ------                     ------");
    snprintf(line, sizeof line, "%8llu%*s%6zu", (unsigned long long)size, int(kBriefNameColumn - 8), "",
             entries.size());
  } else {
    PrintLine(" ------          ------  ---                                         ------");
    snprintf(line, sizeof line, "%8llu          %8llu %3d%%%*s%6zu", (unsigned long long)size,
             (unsigned long long)packed, SavedPercent(size, packed), int(kNameColumn - 32), "",
             entries.size());
  }
  PrintLine(line);
}

}  // namespace

bool IsViewLetter(char letter) { return letter != '\0' && strchr(kViewLetters, letter) != nullptr; }

bool ShowListing(const std::string& archivePath, const std::string& viewLetters, std::string& error) {
  ZipDirectory directory;
  if (!ReadZipDirectory(archivePath, directory)) {
    error = directory.error;
    return false;
  }
  char sortKey = 'o';
  bool reverse = false, brief = false;
  for (char letter : viewLetters) {
    if (letter == 'r') reverse = true;
    else if (letter == 'b') brief = true;
    else if (strchr("cdenops", letter)) sortKey = letter;
  }
  std::vector<ZipEntry> entries = directory.entries;
  SortEntries(entries, sortKey, reverse);
  PrintLine("");
  if (brief) {
    PrintLine("  Length    Date    Time   Name");
    PrintLine("  ------    ----    ----   ----");
  } else {
    PrintLine("  Length  Method      Size  Ratio    Date    Time    CRC-32  Attr   Name");
    PrintLine("  ------  ------      ----  -----    ----    ----    ------  ----   ----");
  }
  for (const ZipEntry& entry : entries) brief ? PrintBrief(entry) : PrintFull(entry);
  PrintTotals(entries, brief);
  if (!directory.comment.empty()) PrintLine("Zipfile comment present (" +
                                             std::to_string(directory.comment.size()) + " bytes).");
  return true;
}
