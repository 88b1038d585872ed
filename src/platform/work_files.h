// A work file that is still being written under its final name, so that a fatal signal can
// remove it before the program ends. Both calls are async-signal-safe.
#pragma once

namespace platform {
// Removes the pending work file, if any; called from the terminal's fatal-signal handler.
void RemovePendingWorkFile();
}  // namespace platform
