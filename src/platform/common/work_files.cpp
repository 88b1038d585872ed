#include "platform/work_files.h"

namespace platform {
void RemovePendingWorkFile() {}
}  // namespace platform
