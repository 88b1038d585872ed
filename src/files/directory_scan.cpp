// The directory scan: the host's listing filtered as a DOS find-first/find-next with the
// mode's pattern and attribute set would filter it, in the directory's own order.
#include <vector>

#include "files/select_files.h"
#include "platform/platform.h"

namespace {
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EndsWithBlind(const std::string& name, const std::string& tail) {
  if (name.size() < tail.size()) return false;
  size_t start = name.size() - tail.size();
  for (size_t i = 0; i < tail.size(); ++i)
    if (Lower(name[start + i]) != Lower(tail[i])) return false;
  return true;
}

// Modes 0 and 5 search with read-only, hidden, system and archive files only; the others with
// every attribute, directories included. Devices, sockets and pipes are never files to DOS.
bool KindListed(const platform::DirEntry& entry, int16_t mode) {
  bool filesOnly = mode == TagForZip || mode == ListOnly;
  if (entry.isRegular) return true;
  return entry.isDirectory && !filesOnly;
}

std::string Padded(const std::string& name) { return name + std::string(12 - name.size(), ' '); }
}  // namespace

// Names a DOS listing could show whole and pass on a command line: 1 to 12 printable
// characters without blanks.
bool ListableName(const std::string& name) {
  if (name.empty() || name.size() > 12) return false;
  for (unsigned char c : name)
    if (c <= ' ' || c > '~') return false;
  return true;
}

// "*.*" matches every name, "*.ext" the names ending in ".ext", without regard to case.
bool NameMatches(const std::string& name, const std::string& pattern) {
  if (pattern == "*.*") return true;
  if (pattern.size() < 2 || pattern[0] != '*') return false;
  return EndsWithBlind(name, pattern.substr(1));
}

int ScanDirectory(const std::string& directory, const std::string& pattern, int16_t mode) {
  for (std::string& entry : ScanList) entry.clear();
  std::vector<platform::DirEntry> entries;
  if (!platform::Host().files->ListDirectory(directory, entries)) return 0;
  int found = 0;
  for (const platform::DirEntry& entry : entries) {
    if (found == ScanListSize) break;
    // The directory's own entries are no choice for any caller.
    if (entry.name == "." || entry.name == "..") continue;
    if (!ListableName(entry.name) || !NameMatches(entry.name, pattern)) continue;
    if (!KindListed(entry, mode)) continue;
    ScanList[++found] = Padded(entry.name);
  }
  return found;
}
