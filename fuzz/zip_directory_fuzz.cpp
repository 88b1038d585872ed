// The stand-ins' reading of a ZIP directory from its tail, and the listing
// made from it, on any bytes: no read outside the input, no listing that
// does not end.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "zip_directory.h"
#include "zip_listing.h"

namespace {

// The same input always lists the same way; the length picks the sort.
const char* const kViewLetters[] = {"", "b", "r", "c", "d", "en", "bp", "rs"};

int ArchiveFile() {
  static int fd = -1;
  if (fd < 0) {
    fd = memfd_create("zip_directory_fuzz", 0);
    if (fd < 0) abort();
    // The listing's lines are not wanted, only that it ends.
    if (!freopen("/dev/null", "w", stdout)) abort();
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = ArchiveFile();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) abort();
  ZipDirectory directory;
  if (ReadZipDirectoryFromFd(fd, size, directory)) {
    if (directory.endRecordOffset > size) abort();
    PrintListing(directory, kViewLetters[size % 8]);
  } else if (directory.error.empty() || !directory.entries.empty()) {
    abort();
  }
  return 0;
}
