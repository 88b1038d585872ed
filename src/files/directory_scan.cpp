// The directory scan: the host's listing filtered as a DOS find-first/find-next with the
// mode's pattern and attribute set would filter it, in the directory's own order. Long names
// are listed under their aliases, as a DOS program sees a long-name directory.
#include <vector>

#include "files/select_files.h"
#include "platform/dos_names.h"
#include "platform/platform.h"

namespace {
// Modes 0 and 5 search with read-only, hidden, system and archive files only; the others with
// every attribute, directories included. Devices, sockets and pipes are never files to DOS;
// nor is a dangling link.
bool KindListed(const std::string& path, int16_t mode) {
  platform::FileInfo info = platform::Host().files->Stat(path);
  bool filesOnly = mode == TagForZip || mode == ListOnly;
  if (info.isRegular) return true;
  return info.isDirectory && !filesOnly;
}

std::string Padded(const std::string& name) { return name + std::string(12 - name.size(), ' '); }

std::string EntryPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// The aliases cost one more reading of the names, without looking at any file: only when the
// scan found long names.
bool GiveAliases(const std::string& directory, std::vector<std::string>& names) {
  dos::AliasJob job;
  dos::StartAliases(job, names);
  bool read = platform::Host().files->ListDirectory(directory, [&](const std::string& name) {
    dos::SeeName(job, name);
    return true;
  });
  dos::FinishAliases(job);
  names = job.aliases;
  return read;
}
}  // namespace

int ScanDirectory(const std::string& directory, const std::string& pattern, int16_t mode) {
  for (std::string& entry : ScanList) entry.clear();
  std::vector<std::string> names;
  bool anyLong = false;
  bool read = platform::Host().files->ListDirectory(directory, [&](const std::string& name) {
    bool isShort = dos::IsShortName(name);
    if (!dos::DosMatch(pattern, isShort ? name : dos::FirstAlias(name))) return true;
    if (!KindListed(EntryPath(directory, name), mode)) return true;
    names.push_back(name);
    anyLong = anyLong || !isShort;
    return names.size() < ScanListSize;
  });
  if (!read || (anyLong && !GiveAliases(directory, names))) return 0;
  int found = 0;
  for (const std::string& name : names)
    if (!name.empty()) ScanList[++found] = Padded(name);  // "" : no number was left for it
  return found;
}
