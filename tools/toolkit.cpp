#include "toolkit.h"

#include <climits>
#include <dirent.h>
#include <functional>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool PathExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// The one name in `dir` that equals `name` without regard to case; empty when
// there is none or more than one.
std::string FindNoCase(const std::string& dir, const std::string& name) {
  DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
  if (!handle) return "";
  std::string found;
  int count = 0;
  while (dirent* item = readdir(handle)) {
    if (EqualNoCase(item->d_name, name)) {
      found = item->d_name;
      ++count;
    }
  }
  closedir(handle);
  return count == 1 ? found : "";
}

bool MatchFrom(const char* pattern, const char* name) {
  // Iterative glob with backtracking to the last '*'.
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' || (*pattern && Lower(*pattern) == Lower(*name))) {
      ++pattern;
      ++name;
    } else if (starPattern) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// Only plain files are read: opening a pipe would wait for a writer.
bool ReadWholeFile(const std::string& path, std::string& data) {
  if (!IsRegularFile(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

void SplitIntoLines(std::string& pending, const std::function<void(const std::string&)>& emit) {
  size_t start = 0;
  for (size_t i = 0; i < pending.size(); ++i) {
    if (pending[i] == '\n' || pending[i] == '\r') {
      if (i > start) emit(pending.substr(start, i - start));
      start = i + 1;
    }
  }
  pending.erase(0, start);
}

}  // namespace

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string UpperCase(const std::string& text) {
  std::string result = text;
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return result;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// DOS resolves names without regard to case: take the exact name when it
// exists, otherwise the single name in that directory that matches it.
std::string ResolveExisting(const std::string& path) {
  if (path.empty()) return "";
  std::string current = path[0] == '/' ? "/" : "";
  for (const std::string& part : SplitPath(path)) {
    std::string exact = JoinPath(current, part);
    if (part == "." || part == ".." || PathExists(exact)) {
      current = exact;
      continue;
    }
    std::string found = FindNoCase(current, part);
    if (found.empty()) return "";
    current = JoinPath(current, found);
  }
  return current.empty() ? "." : current;
}

// The directories of a path to create that exist already are found as DOS
// would find them; from the first missing one on, and for the last name, the
// path stays as given.
std::string ResolveForCreate(const std::string& path) {
  std::vector<std::string> parts = SplitPath(path);
  std::string current = !path.empty() && path[0] == '/' ? "/" : "";
  bool resolving = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string name = parts[i];
    if (resolving && i + 1 < parts.size() && name != "." && name != ".." &&
        !PathExists(JoinPath(current, name))) {
      name = FindNoCase(current, parts[i]);
      if (name.empty()) {
        name = parts[i];
        resolving = false;
      }
    }
    current = JoinPath(current, name);
  }
  return current.empty() ? path : current;
}

std::string WithDefaultExtension(const std::string& name, const std::string& upperExtension) {
  std::string base = BaseName(name);
  if (base.empty() || base.find('.') != std::string::npos) return name;
  bool lowerName = false;
  for (char c : base) {
    if (c >= 'A' && c <= 'Z') return name + upperExtension;
    if (c >= 'a' && c <= 'z') lowerName = true;
  }
  std::string extension = upperExtension;
  if (lowerName)
    for (char& c : extension) c = Lower(c);
  return name + extension;
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return path;
  if (path.empty() || path == "." || path == "./") return buffer;
  return JoinPath(buffer, path);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool HasWildcard(const std::string& pattern) {
  return pattern.find_first_of("*?") != std::string::npos;
}

// `*.*` is every name, as on DOS, so "NAME.*" also takes a NAME without a dot.
bool DosMatch(const std::string& pattern, const std::string& name) {
  if (MatchFrom(pattern.c_str(), name.c_str())) return true;
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos)
    return MatchFrom(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
  return false;
}

// List files hold one name a line; CR LF is the rule, a lone CR or LF is
// taken as a line end too, and Ctrl-Z ends the data.
bool ReadListFile(const std::string& path, std::vector<std::string>& names) {
  std::string data;
  if (!ReadWholeFile(path, data)) return false;
  size_t stop = data.find('\x1a');
  if (stop != std::string::npos) data.resize(stop);
  data += '\n';
  SplitIntoLines(data, [&](const std::string& line) {
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return;
    size_t last = line.find_last_not_of(" \t");
    names.push_back(line.substr(first, last - first + 1));
  });
  return true;
}
