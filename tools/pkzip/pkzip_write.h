// The archive's rewrite: locked and read, a plan of the entries kept, added,
// replaced and deleted, written and checked by the ZIP library, then put in
// the archive's place, or left alone with the reason said.
#pragma once

#include <string>
#include <vector>

#include "zip/archive.h"
#include "zip/directory.h"
#include "zip/writer.h"

namespace pkzip {

// The old archive as the rewrite found it (closed by the rewrite's end).
struct OldArchive {
  zip::Archive archive;
  bool open = false;
  // Its entries, in the plan's own form (the place of each central header): those kept move
  // down in place and the table becomes the plan's; an entry itself is read again where needed.
  std::vector<zip::KeptEntry> entries;
  size_t keptCount = 0;
  std::string comment;
  ~OldArchive();
};

// Locks the archive (when it exists) and reads its directory; kZipOk, or
// the code with the reason said.
int OpenArchive(OldArchive& old);
// The old entry `i` read again (through `window`, entries taken in order); an entry that no
// longer reads is an empty one, which matches no name and fails the write.
zip::Entry OldEntry(const OldArchive& old, size_t i, zip::ReadWindow& window);
// The old entry `i` kept by the plan, in the order so far (entries are kept in their order).
void KeepEntry(OldArchive& old, size_t i, zip::WritePlan& plan);
// The kept entries handed to the plan once every one is placed.
void HandOverKept(OldArchive& old, zip::WritePlan& plan);
// The plan of an add, update or freshen over the found candidates: replaced
// entries keep their place, new ones follow. Empty order: nothing changes.
// `replacing` tells each added entry that takes an old one's place (its report says
// "Updating" or "Freshening", not "Adding"). The candidates and the old
// entries move into the plan.
void PlanAdd(OldArchive& old, zip::WritePlan& plan, std::vector<bool>& replacing);
// Writes the plan, checks it and puts it in the archive's place; the code.
int WriteArchive(zip::WritePlan& plan, const std::vector<bool>& replacing, const OldArchive& old);
// The run's compression level as the library takes it.
int Level();

}  // namespace pkzip
