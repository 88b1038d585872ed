#include "toolkit.h"

#include <cerrno>
#include <climits>
#include <functional>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "tree_walk.h"

namespace {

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

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Kestral hands on a file that has gone as its name with a final '/', so that it names no file:
// the report shows the name. A name that leads to a file whose real name holds a line end is
// refused, and the report says why.
std::string ShownMissingName(const std::string& name) {
  if (!dos::IsGoneName(name) && dos::ResolvesToLineEnd(name)) return name + " (its real name holds a line end: refused)";
  return dos::ShownName(name);
}

std::string DirName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return path;
  if (path.empty() || path == "." || path == "./") return buffer;
  return JoinPath(buffer, path);
}

bool SameFile(const std::string& a, const std::string& b) {
  FileId first, second;
  return GetFileId(a, first) && GetFileId(b, second) && first == second;
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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

bool WriteFully(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= size_t(written);
  }
  return true;
}
