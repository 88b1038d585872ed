// The files of a move (-m) go only once the archive that holds them is on
// disk, read back and checked.
#pragma once

namespace pkzip {

// Removes the planned files; the code to end with.
int EndMove(int code);

}  // namespace pkzip
