// The writer over any archive: every entry kept and copied whole into a new archive beside
// a new comment. Whatever the bytes, it never crashes or hangs, and an archive it says it wrote
// has passed its own read-back check.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zip/archive.h"
#include "zip/directory.h"
#include "zip/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int old = memfd_create("old", MFD_CLOEXEC), work = memfd_create("work", MFD_CLOEXEC);
  if (old < 0 || work < 0 || write(old, data, size) != ssize_t(size)) {
    if (old >= 0) close(old);
    if (work >= 0) close(work);
    return 0;
  }
  zip::Archive archive;
  if (zip::OpenArchiveFd(old, archive) == zip::Status::Ok) {
    zip::ReadWithoutMapping(archive);
    zip::WritePlan plan;
    plan.old = &archive;
    plan.comment = zip::CommentInCodePage437("a new comment");
    zip::DirectoryCursor cursor;
    zip::StartDirectory(archive, cursor);
    zip::Entry entry;
    while (plan.kept.size() < 4096 && zip::NextEntry(cursor, entry) == zip::Status::Ok) {
      plan.order.push_back(zip::PlanItem{true, plan.kept.size()});
      plan.kept.push_back(zip::KeptEntry{entry.centralAt});
    }
    zip::WriteResult result;
    zip::WriteArchive(plan, work, result);
  }
  zip::CloseArchive(archive);
  close(old);
  close(work);
  return 0;
}
