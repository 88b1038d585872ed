// A work file that is still being written under its final name, so that a fatal signal can
// remove it before the program ends. Removing and forgetting are async-signal-safe.
#pragma once
#include <string>

namespace platform {
// Remembers path as the one pending work file (a path too long to keep is not remembered).
void SetPendingWorkFile(const std::string& path);
// Forgets it: the file has taken its place or is gone.
void ForgetPendingWorkFile();
// Hold off the catchable fatal signals while a work file gets or loses its name and is
// remembered or forgotten, so that a signal never finds a name of ours it does not know.
void HoldFatalSignals();
void ReleaseFatalSignals();
// Removes the pending work file, if any; called from the terminal's fatal-signal handler.
void RemovePendingWorkFile();
}  // namespace platform
