#include "pkzip_move.h"

#include <string>

#include "console.h"
#include "moved_files.h"
#include "pkzip_state.h"

namespace pkzip {

// The new archive was read back and checked before it took its place, so
// the files it holds as they were read may go.
int EndMove(int code) {
  int kept = RemoveMovedFiles();
  if (kept == 0) return code;
  PrintLine("PKZIP: " + std::to_string(kept) + " file(s) kept where they were.");
  return kZipCannotOpen;
}

}  // namespace pkzip
