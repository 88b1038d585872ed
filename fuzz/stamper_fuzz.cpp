// The stamper's end-record search and rewrite on any bytes as an archive: the archive is left
// exactly as it was, or is exactly the old bytes up to an end record's 20th byte followed by
// the comment's length and the comment; nothing else is left beside it, and stamping the result
// again with the same comment changes nothing.
//   byte 0: bit 0 strips instead of stamping, bit 1 takes a file system without unnamed files
//   byte 1: the comment's length; then the comment, then the archive
#include <cstring>
#include <filesystem>
#include <string>

#include "defaults/defaults.h"
#include "fake_host_fuzz.h"
#include "stamper/stamper.h"

namespace {
using fuzzhost::Check;

const std::string ArchiveName = "a.zip";

bool OnlyTheArchiveIsLeft() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fuzzhost::WorkDir()))
    if (entry.path().filename() != ArchiveName) ++count;
  return count == 0;
}

StampOutcome Stamp(const std::string& comment) {
  std::memcpy(CommentText, comment.data(), comment.size());
  CommentLength = static_cast<uint16_t>(comment.size());
  BatchRun = true;
  platform::FakePlatform& fake = fuzzhost::Fake();
  fake.input.Key(' ');  // for the pause after "not found" or the error box
  StampOutcome outcome = RewriteArchiveComment(ArchiveName);
  fake.input.script.clear();
  fake.input.buffer.entries.clear();
  return outcome;
}

// The old bytes up to some end record's 20th byte, then the length and the comment.
bool IsStampedFrom(const std::string& now, const std::string& old, const std::string& comment) {
  size_t added = 2 + comment.size();
  if (now.size() < EndRecordFixedBytes + added) return false;
  size_t at = now.size() - added - EndRecordFixedBytes;
  if (at + EndRecordFixedBytes > old.size()) return false;
  if (std::memcmp(old.data() + at, EndRecordSignature, 4) != 0) return false;
  if (now.compare(0, at + EndRecordFixedBytes, old, 0, at + EndRecordFixedBytes) != 0) return false;
  std::string length{static_cast<char>(comment.size() & 0xFF), static_cast<char>(comment.size() >> 8)};
  return now.compare(at + EndRecordFixedBytes, added, length + comment) == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size - 2 < data[1]) return 0;
  bool strip = data[0] & 1;
  std::string comment = strip ? "" : std::string(reinterpret_cast<const char*>(data + 2), data[1]);
  std::string old(reinterpret_cast<const char*>(data + 2 + data[1]), size - 2 - data[1]);
  fuzzhost::Begin();
  fuzzhost::Fake().files.unnamedFiles = !(data[0] & 2);
  Defaults[ZipProgramDir] = Defaults[ZipTargetDir] = fuzzhost::WorkDir();
  fuzzhost::WriteBytes(ArchiveName, reinterpret_cast<const uint8_t*>(old.data()), old.size());
  StampOutcome outcome = Stamp(comment);
  std::string now = fuzzhost::ReadBytes(ArchiveName);
  Check(OnlyTheArchiveIsLeft(), "a work file was left");
  if (outcome != StampOutcome::Rewritten) {
    Check(now == old, "a refused archive changed");
  } else {
    Check(IsStampedFrom(now, old, comment), "the rewrite is not the old archive up to its record and the comment");
    Check(Stamp(comment) == StampOutcome::Rewritten, "the stamped archive is refused");
    Check(fuzzhost::ReadBytes(ArchiveName) == now, "stamping again changed the archive");
    Check(OnlyTheArchiveIsLeft(), "a work file was left by the second stamp");
  }
  fuzzhost::End();
  return 0;
}
