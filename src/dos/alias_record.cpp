// The kept aliases' record: one text file in the user's state directory, replaced whole under a
// lock (an unnamed work file linked in, or a named one synced, then renamed over the record), so
// a crash leaves the old record or the new one, never a part.
//
//   KESTRAL ALIASES 1
//   D <device> <inode> <seconds when last changed>      a directory, then its aliases:
//   A <inode> <birth ns> <alias> <name, %XX for bytes up to blank, DEL and %>
#include "dos/alias_record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "dos/dos_names.h"

namespace dos {
namespace {
constexpr char kHeader[] = "KESTRAL ALIASES 1\n";
constexpr size_t kRecordMostBytes = 4 << 20;  // a bigger file is no record of ours
constexpr int kLockTries = 100;                // 2 ms apart: a stuck holder costs 0.2 s, once

std::string StateDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return JoinPath(state, "kestral");
  std::string home = HomeDirectory();
  return home.empty() ? "" : JoinPath(home, ".local/state/kestral");
}

bool MakeDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

bool ReadWhole(const std::string& path, std::string& text) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT;
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && size_t(info.st_size) <= kRecordMostBytes;
  if (ok) {
    text.resize(size_t(info.st_size));
    size_t got = 0;
    while (ok && got < text.size()) {
      ssize_t n = read(fd, text.data() + got, text.size() - got);
      ok = n > 0;
      if (ok) got += size_t(n);
    }
  }
  close(fd);
  return ok;
}

std::string Escaped(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c > ' ' && c != 0x7f && c != '%') {
      out += char(c);
      continue;
    }
    char code[4];
    std::snprintf(code, sizeof code, "%%%02X", c);
    out += code;
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescaped(const std::string& text, std::string& name) {
  name.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      name += text[i];
      continue;
    }
    if (i + 2 >= text.size() || HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0) return false;
    name += char(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
    i += 2;
  }
  return !name.empty() && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (at < line.size()) {
    size_t end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    fields.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

bool Number(const std::string& text, uint64_t& value) {
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  value = std::strtoull(text.c_str(), nullptr, 10);
  return errno == 0;
}

bool SignedNumber(const std::string& text, int64_t& value) {
  bool negative = !text.empty() && text[0] == '-';
  uint64_t magnitude;
  if (!Number(negative ? text.substr(1) : text, magnitude) || magnitude > uint64_t(INT64_MAX)) return false;
  value = negative ? -int64_t(magnitude) : int64_t(magnitude);
  return true;
}

bool ParseAlias(const std::vector<std::string>& fields, KeptAlias& alias) {
  if (fields.size() != 5 || fields[0] != "A") return false;
  uint64_t family;
  uint32_t number;
  return Number(fields[1], alias.inode) && SignedNumber(fields[2], alias.birth) &&
         AliasFormOf(fields[3], family, number) && (alias.alias = fields[3], Unescaped(fields[4], alias.name));
}

bool ParseDirectory(const std::vector<std::string>& fields, KeptDirectory& directory) {
  return fields.size() == 4 && fields[0] == "D" && Number(fields[1], directory.device) &&
         Number(fields[2], directory.inode) && SignedNumber(fields[3], directory.used);
}

// A directory's lines as they stand in the record: only the directory being updated is parsed.
struct Block {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t used = 0;
  size_t aliases = 0;
  std::string text;
};

std::vector<Block> BlocksOf(const std::string& text) {
  std::vector<Block> blocks;
  if (text.compare(0, sizeof kHeader - 1, kHeader) != 0) return blocks;
  for (size_t at = sizeof kHeader - 1; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    if (text[at] == 'D') {
      KeptDirectory directory;
      if (ParseDirectory(Fields(text.substr(at, end - at)), directory))
        blocks.push_back({directory.device, directory.inode, directory.used, 0, ""});
    } else if (!blocks.empty() && text[at] == 'A') {
      ++blocks.back().aliases;
    }
    if (!blocks.empty()) blocks.back().text.append(text, at, end + 1 - at);
    at = end + 1;
  }
  return blocks;
}

// Keeps the newest directories whose aliases fit the bound.
void Bound(std::vector<Block>& blocks) {
  std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.used > b.used; });
  size_t total = 0;
  size_t kept = 0;
  while (kept < blocks.size() && total + blocks[kept].aliases <= KeptAliasesMost) total += blocks[kept++].aliases;
  blocks.resize(kept);
}

bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The work file written whole and named, unnamed until then where the file system allows it,
// else named from the start and synced; false when it could not be.
bool WriteWorkFile(const std::string& stateDir, const std::string& work, const std::string& text) {
  unlink(work.c_str());  // a work file a crash left: ours, under our lock
  int fd = open(stateDir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    bool ok = WriteAll(fd, text) && linkat(AT_FDCWD, self.c_str(), AT_FDCWD, work.c_str(), AT_SYMLINK_FOLLOW) == 0;
    close(fd);
    if (ok) return true;
    unlink(work.c_str());
  }
  fd = open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text) && fsync(fd) == 0;  // whole on disk before it takes the record's place
  close(fd);
  return ok;
}

// The record replaced whole by text; false when it could not be.
bool WriteRecord(const std::string& stateDir, const std::string& text) {
  std::string record = JoinPath(stateDir, "aliases");
  std::string work = JoinPath(stateDir, "aliases.new");
  bool ok = WriteWorkFile(stateDir, work, text) && rename(work.c_str(), record.c_str()) == 0;
  if (!ok) unlink(work.c_str());
  return ok;
}

bool SameFile(const KeptAlias& a, const KeptAlias& b) { return a.name == b.name && a.inode == b.inode; }

void Apply(KeptDirectory& directory, const std::vector<KeptAlias>& added, const std::vector<KeptAlias>& dropped) {
  std::vector<KeptAlias>& aliases = directory.aliases;
  std::erase_if(aliases, [&](const KeptAlias& kept) {
    return std::any_of(dropped.begin(), dropped.end(), [&](const KeptAlias& gone) { return SameFile(kept, gone); });
  });
  for (const KeptAlias& alias : added) {
    // Another process may have handed out this alias or given this file one meanwhile: the
    // first one stays.
    bool taken = std::any_of(aliases.begin(), aliases.end(), [&](const KeptAlias& kept) {
      return kept.name == alias.name || EqualNoCase(kept.alias, alias.alias);
    });
    if (!taken) aliases.push_back(alias);
  }
}
}  // namespace

std::string AliasRecordPath() {
  std::string dir = StateDirectory();
  return dir.empty() ? "" : JoinPath(dir, "aliases");
}

std::vector<KeptDirectory> ParseAliasRecord(const std::string& text) {
  std::vector<KeptDirectory> directories;
  if (text.compare(0, sizeof kHeader - 1, kHeader) != 0) return directories;
  bool inDirectory = false;
  for (size_t at = sizeof kHeader - 1; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line without its end is no line of ours
    std::vector<std::string> fields = Fields(text.substr(at, end - at));
    at = end + 1;
    KeptDirectory directory;
    KeptAlias alias;
    if (ParseDirectory(fields, directory)) {
      directories.push_back(directory);
      inDirectory = true;
    } else if (inDirectory && ParseAlias(fields, alias) && directories.back().aliases.size() < KeptAliasesMost) {
      directories.back().aliases.push_back(alias);
    }
  }
  return directories;
}

std::string AliasRecordText(const std::vector<KeptDirectory>& directories) {
  std::string text = kHeader;
  for (const KeptDirectory& directory : directories) {
    if (directory.aliases.empty()) continue;
    text += "D " + std::to_string(directory.device) + " " + std::to_string(directory.inode) + " " +
            std::to_string(directory.used) + "\n";
    for (const KeptAlias& alias : directory.aliases)
      text += "A " + std::to_string(alias.inode) + " " + std::to_string(alias.birth) + " " + alias.alias + " " +
              Escaped(alias.name) + "\n";
  }
  return text;
}

std::vector<KeptAlias> KeptAliasesOf(const std::string& dir) {
  std::string path = AliasRecordPath();
  uint64_t device, inode;
  std::string text;
  if (path.empty() || !DirectoryId(dir, device, inode) || !ReadWhole(path, text)) return {};
  // Only the directory's own lines are parsed.
  std::string mark = "\nD " + std::to_string(device) + " " + std::to_string(inode) + " ";
  size_t from = text.find(mark);
  if (from == std::string::npos) return {};
  size_t to = text.find("\nD ", from + 1);
  std::string part = kHeader + text.substr(from + 1, to == std::string::npos ? std::string::npos : to - from);
  std::vector<KeptDirectory> parsed = ParseAliasRecord(part);
  return parsed.empty() ? std::vector<KeptAlias>{} : parsed[0].aliases;
}

bool UpdateKeptAliases(const std::string& dir, const std::vector<KeptAlias>& added,
                       const std::vector<KeptAlias>& dropped) {
  if (added.empty() && dropped.empty()) return true;
  std::string stateDir = StateDirectory();
  uint64_t device, inode;
  if (stateDir.empty() || !DirectoryId(dir, device, inode) || !MakeDirectories(stateDir)) return false;
  int lock = open(JoinPath(stateDir, "aliases.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock < 0) return false;
  bool locked = false;
  for (int i = 0; i < kLockTries && !(locked = flock(lock, LOCK_EX | LOCK_NB) == 0); ++i) usleep(2000);
  bool ok = false;
  std::string text;
  if (locked && ReadWhole(JoinPath(stateDir, "aliases"), text)) {
    std::vector<Block> blocks = BlocksOf(text);
    KeptDirectory mine{device, inode, int64_t(std::time(nullptr)), {}};
    for (const Block& block : blocks)
      if (block.device == device && block.inode == inode) {
        std::vector<KeptDirectory> parsed = ParseAliasRecord(kHeader + block.text);
        if (!parsed.empty()) mine.aliases = parsed[0].aliases;
      }
    std::erase_if(blocks, [&](const Block& block) { return block.device == device && block.inode == inode; });
    Apply(mine, added, dropped);
    if (mine.aliases.size() > KeptAliasesMost) mine.aliases.resize(KeptAliasesMost);
    std::string mineText = AliasRecordText({mine}).substr(sizeof kHeader - 1);
    blocks.insert(blocks.begin(), {device, inode, mine.used, mine.aliases.size(), mineText});
    Bound(blocks);
    std::string record = kHeader;
    for (const Block& block : blocks) record += block.text;
    ok = WriteRecord(stateDir, record);
  }
  close(lock);  // and with it the lock
  return ok;
}

}  // namespace dos
