// The salvage of a damaged archive: its local headers (and data descriptors)
// found by a scan of every byte, each entry's data checked, and what the
// surviving directory records still tell of each.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "zip/archive.h"
#include "zip/directory.h"
#include "zip/status.h"

namespace pkzipfix {

// One entry found: its directory record to write, and where its local
// header, data and descriptor lie in the damaged archive.
struct Found {
  zip::Entry entry;
  uint64_t spanAt = 0, spanEnd = 0;
  bool encrypted = false;  // kept as it is: its data cannot be checked without the password
};

// The damaged archive's bytes, mapped whatever its end looks like.
bool OpenDamaged(const std::string& path, zip::Archive& archive);
// Calls `kept` for each entry whose data checks, in the archive's order, and
// `lost` for each header whose data does not (with the reason).
void ScanDamaged(const zip::Archive& archive, const std::function<void(const Found&)>& kept,
                 const std::function<void(const zip::Entry&, zip::Status)>& lost);

}  // namespace pkzipfix
