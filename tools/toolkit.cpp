#include "toolkit.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr size_t kScreenColumns = 80;

// Variables through which a user could slip options into Info-ZIP's programs.
const char* const kToolOptionVariables[] = {"ZIP", "ZIPOPT", "UNZIP", "UNZIPOPT",
                                             "ZIPINFO", "ZIPINFOOPT", "UNZIPSFX", nullptr};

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

// Whether `length` bytes from `at` lie inside `data`; offsets read from an
// archive may be anything, so no sum of them is formed.
bool Fits(const std::string& data, uint64_t at, uint64_t length) {
  return at <= data.size() && length <= data.size() - at;
}

uint16_t Get16(const std::string& data, size_t at) {
  return uint16_t(uint8_t(data[at]) | (uint8_t(data[at + 1]) << 8));
}

uint32_t Get32(const std::string& data, size_t at) {
  return uint32_t(Get16(data, at)) | (uint32_t(Get16(data, at + 2)) << 16);
}

uint64_t Get64(const std::string& data, size_t at) {
  return uint64_t(Get32(data, at)) | (uint64_t(Get32(data, at + 4)) << 32);
}

// Only plain files are read: opening a pipe would wait for a writer.
bool ReadWholeFile(const std::string& path, std::string& data) {
  if (!IsRegularFile(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The end-of-central-directory record lies in the last 64 KiB + 22 bytes.
bool FindEndRecord(const std::string& data, size_t& at) {
  if (data.size() < 22) return false;
  size_t lowest = data.size() > 65557 ? data.size() - 65557 : 0;
  for (size_t i = data.size() - 22 + 1; i-- > lowest;) {
    if (Get32(data, i) == 0x06054b50 && i + 22 + Get16(data, i + 20) <= data.size()) {
      at = i;
      return true;
    }
  }
  return false;
}

// Zip64 archives keep the real directory position in a record before the end record.
void ApplyZip64End(const std::string& data, size_t endAt, uint64_t& count, uint64_t& start) {
  if (endAt < 20 || Get32(data, endAt - 20) != 0x07064b50) return;
  uint64_t recordAt = Get64(data, endAt - 12);
  if (!Fits(data, recordAt, 56) || Get32(data, recordAt) != 0x06064b50) return;
  count = Get64(data, recordAt + 32);
  start = Get64(data, recordAt + 48);
}

void ApplyZip64Sizes(const std::string& extra, ZipEntry& entry) {
  size_t at = 0;
  while (at + 4 <= extra.size()) {
    uint16_t id = Get16(extra, at);
    uint16_t length = Get16(extra, at + 2);
    size_t field = at + 4;
    if (id == 0x0001 && field + length <= extra.size()) {
      if (entry.size == 0xFFFFFFFF && field + 8 <= at + 4 + length) {
        entry.size = Get64(extra, field);
        field += 8;
      }
      if (entry.packed == 0xFFFFFFFF && field + 8 <= at + 4 + length) entry.packed = Get64(extra, field);
      return;
    }
    at = field + length;
  }
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t done = write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= size_t(done);
  }
  return true;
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

[[noreturn]] void StartChild(const std::vector<std::string>& argv, const std::string& workDir,
                             int inputFd, int outputFd) {
  // A session of its own leaves the child without a controlling terminal, so
  // unzip cannot stop to ask for a password on /dev/tty.
  setsid();
  dup2(inputFd, 0);
  dup2(outputFd, 1);
  dup2(outputFd, 2);
  if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
  for (const char* const* name = kToolOptionVariables; *name; ++name) unsetenv(*name);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::string installed = "/usr/bin/" + argv[0];
  execv(installed.c_str(), args.data());
  execvp(argv[0].c_str(), args.data());
  _exit(127);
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

bool ReadZipDirectory(const std::string& path, ZipDirectory& directory) {
  directory = ZipDirectory{};
  std::string data;
  if (!ReadWholeFile(path, data)) {
    directory.error = "cannot be read";
    return false;
  }
  size_t endAt = 0;
  if (!FindEndRecord(data, endAt)) {
    directory.error = "has no end of central directory record";
    return false;
  }
  directory.endRecordOffset = endAt;
  directory.comment = data.substr(endAt + 22, Get16(data, endAt + 20));
  uint64_t count = Get16(data, endAt + 10);
  uint64_t start = Get32(data, endAt + 16);
  ApplyZip64End(data, endAt, count, start);
  uint64_t at = start;
  for (uint64_t i = 0; i < count; ++i) {
    if (!Fits(data, at, 46) || Get32(data, at) != 0x02014b50) {
      directory.error = "has a damaged central directory";
      return false;
    }
    ZipEntry entry;
    entry.madeByHost = uint8_t(data[at + 5]);
    entry.flags = Get16(data, at + 8);
    entry.method = Get16(data, at + 10);
    entry.dosTime = Get16(data, at + 12);
    entry.dosDate = Get16(data, at + 14);
    entry.crc = Get32(data, at + 16);
    entry.packed = Get32(data, at + 20);
    entry.size = Get32(data, at + 24);
    size_t nameLength = Get16(data, at + 28);
    size_t extraLength = Get16(data, at + 30);
    size_t commentLength = Get16(data, at + 32);
    entry.externalAttributes = Get32(data, at + 38);
    if (!Fits(data, at, 46 + nameLength + extraLength + commentLength)) {
      directory.error = "has a damaged central directory";
      return false;
    }
    entry.name = data.substr(at + 46, nameLength);
    ApplyZip64Sizes(data.substr(at + 46 + nameLength, extraLength), entry);
    directory.entries.push_back(entry);
    at += 46 + nameLength + extraLength + commentLength;
  }
  return true;
}

bool IsDirectoryEntry(const ZipEntry& entry) {
  return !entry.name.empty() && entry.name.back() == '/';
}

bool IsEncrypted(const ZipEntry& entry) { return (entry.flags & 1) != 0; }

// The comment is written here, not by zip -z, which breaks long lines: the
// archive is copied up to its comment, and the copy replaces it only when whole.
bool ReplaceZipComment(const std::string& path, const std::string& comment, std::string& error) {
  ZipDirectory directory;
  if (!ReadZipDirectory(path, directory)) {
    error = "the archive " + directory.error;
    return false;
  }
  std::string data;
  if (!ReadWholeFile(path, data)) {
    error = "the archive cannot be read";
    return false;
  }
  size_t length = comment.size() > 0xFFFF ? 0xFFFF : comment.size();
  data.resize(directory.endRecordOffset + 20);
  data += char(length & 0xFF);
  data += char(length >> 8);
  data.append(comment, 0, length);

  std::string temp = JoinPath(DirName(path), ".kcomment-XXXXXX");
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = "no work file can be created beside the archive";
    return false;
  }
  struct stat info;
  if (stat(path.c_str(), &info) == 0) fchmod(fd, info.st_mode & 07777);
  bool written = WriteAll(fd, data.data(), data.size()) && fsync(fd) == 0;
  written = close(fd) == 0 && written;
  if (!written || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    error = "the archive cannot be rewritten (disk full?)";
    return false;
  }
  return true;
}

ToolRun RunTool(const std::vector<std::string>& argv, const std::string& workDir,
                const std::string* input, int timeoutSeconds,
                const std::function<void(const std::string&)>& onLine) {
  ToolRun run;
  int inputPipe[2] = {-1, -1};
  int outputPipe[2];
  if (pipe2(outputPipe, O_CLOEXEC) != 0) return run;
  int inputFd = -1;
  if (input) {
    if (pipe2(inputPipe, O_CLOEXEC) != 0) return run;
    inputFd = inputPipe[0];
  } else {
    inputFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) StartChild(argv, workDir, inputFd, outputPipe[1]);
  close(outputPipe[1]);
  close(inputFd);
  if (pid < 0) {
    close(outputPipe[0]);
    if (input) close(inputPipe[1]);
    return run;
  }
  run.started = true;

  int writeFd = input ? inputPipe[1] : -1;
  size_t written = 0;
  if (writeFd >= 0) fcntl(writeFd, F_SETFL, O_NONBLOCK);
  signal(SIGPIPE, SIG_IGN);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  std::string pending;
  auto emit = [&](const std::string& line) {
    run.lines.push_back(line);
    if (onLine) onLine(line);
  };
  bool open = true;
  while (open) {
    if (writeFd >= 0 && written >= input->size()) {
      close(writeFd);
      writeFd = -1;
    }
    pollfd watch[2] = {{outputPipe[0], POLLIN, 0}, {writeFd, POLLOUT, 0}};
    int waitMs = -1;
    if (timeoutSeconds != kNoTimeout) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        run.timedOut = true;
        break;
      }
      waitMs = int(left.count());
    }
    if (poll(watch, writeFd >= 0 ? 2 : 1, waitMs) < 0 && errno != EINTR) break;
    if (writeFd >= 0 && (watch[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t done = write(writeFd, input->data() + written, input->size() - written);
      if (done > 0) written += size_t(done);
      else if (errno != EAGAIN && errno != EINTR) written = input->size();
    }
    if (watch[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      ssize_t got = read(outputPipe[0], buffer, sizeof buffer);
      if (got > 0) {
        pending.append(buffer, size_t(got));
        SplitIntoLines(pending, emit);
      } else if (got == 0 || errno != EINTR) {
        open = false;
      }
    }
  }
  if (!pending.empty()) emit(pending);
  if (writeFd >= 0) close(writeFd);
  close(outputPipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && run.lines.empty()) run.started = false;
  return run;
}

void PrintLine(const std::string& text) {
  std::string line = text.size() > kScreenColumns ? text.substr(0, kScreenColumns) : text;
  for (char& c : line)
    if (c == '\t') c = ' ';
  fputs(line.c_str(), stdout);
  fputc('\n', stdout);
  fflush(stdout);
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
