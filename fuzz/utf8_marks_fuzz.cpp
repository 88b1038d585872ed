// The UTF-8 flag's reading from a damaged archive's local headers and its
// setting through a mapping of the archive, on any bytes: no access outside
// the file, and nothing but flag bits ever changed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "utf8_marks.h"

namespace {

int ArchiveFile() {
  static int fd = memfd_create("utf8_marks_fuzz", 0);
  if (fd < 0) abort();
  return fd;
}

// Only bit 11 of some 16-bit flag fields may differ.
void CheckOnlyFlagsChanged(const uint8_t* before, int fd, size_t size) {
  std::string after(size, '\0');
  if (size > 0 && pread(fd, after.data(), size, 0) != ssize_t(size)) abort();
  for (size_t i = 0; i < size; ++i)
    if ((uint8_t(after[i]) ^ before[i]) & ~0x08u) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = ArchiveFile();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) abort();
  std::unordered_set<std::string> names;
  FlaggedNamesOf(fd, size, names);
  for (const std::string& name : names)
    if (!NeedsUtf8Flag(name)) abort();
  MarkUtf8Names(fd, [](const std::string&) { return true; });
  CheckOnlyFlagsChanged(data, fd, size);
  return 0;
}
