#include "platform/dos_short_form.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "platform/dos_names.h"

namespace dos {
namespace {

// The names of a path's parts: no root, no "." and no empty part after a final slash.
std::vector<std::string> NamesOf(const std::string& path) {
  std::vector<std::string> names;
  for (const std::filesystem::path& part : std::filesystem::path(path).relative_path())
    if (!part.empty() && part != ".") names.push_back(part.string());
  return names;
}

// How many leading parts of an absolute path are the home directory's; 0 when it is not there.
size_t HomeParts(const std::vector<std::string>& names) {
  std::string home = HomeDirectory();
  if (home.empty() || home[0] != '/') return 0;
  std::vector<std::string> homeNames = NamesOf(home);
  if (homeNames.empty() || homeNames.size() > names.size()) return 0;
  for (size_t i = 0; i < homeNames.size(); ++i)
    if (names[i] != homeNames[i]) return 0;
  return homeNames.size();
}

}  // namespace

std::string ShortForm(const std::string& hostPath) {
  std::string path = ExpandHome(hostPath);
  struct stat info;
  if (path.empty() || HasLineEnd(path) || stat(path.c_str(), &info) != 0) return "";
  bool absolute = path[0] == '/';
  std::vector<std::string> names = NamesOf(path);
  size_t first = absolute ? HomeParts(names) : 0;
  std::string dir = first ? HomeDirectory() : absolute ? "/" : ".";
  std::string shortForm = first ? "~" : "";
  for (size_t i = first; i < names.size(); ++i) {
    std::string listed = names[i];
    std::vector<std::string> aliases;
    if (listed != ".." && !IsShortName(listed)) {
      if (!DirectoryAliases(dir, {listed}, aliases) || aliases[0].empty()) return "";
      listed = aliases[0];
    }
    if (absolute || !shortForm.empty()) shortForm += "/";
    shortForm += listed;
    dir = JoinPath(dir, names[i]);
  }
  if (shortForm.empty()) return absolute ? "/" : "";
  if (path.back() == '/' && shortForm.back() != '/') shortForm += "/";
  return shortForm;
}

}  // namespace dos
