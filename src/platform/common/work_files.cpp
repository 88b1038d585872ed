#include "platform/work_files.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace platform {
namespace {
// A fixed buffer and a flag, so that a signal handler can use them without allocating; the
// flag is cleared before the path changes and set once it is complete.
char PendingPath[PATH_MAX];
volatile sig_atomic_t Pending = 0;
}  // namespace

void SetPendingWorkFile(const std::string& path) {
  Pending = 0;
  if (path.empty() || path.size() >= sizeof PendingPath) return;
  std::memcpy(PendingPath, path.c_str(), path.size() + 1);
  Pending = 1;
}

void ForgetPendingWorkFile() { Pending = 0; }

void RemovePendingWorkFile() {
  if (!Pending) return;
  Pending = 0;
  unlink(PendingPath);
}
}  // namespace platform
