#include "moved_files.h"

#include <unistd.h>

#include <vector>

#include "dos/archive_lock.h"
#include "name_index.h"
#include "toolkit.h"
#include "zip/archive.h"
#include "zip/directory.h"

namespace {

struct MovedFile {
  std::string path;
  std::string storedName;
  platform::FileIdentity read;
  bool held = false;  // the archive holds it
};

std::vector<MovedFile> Moved;

void Keep(const MovedFile& file, const std::string& why) {
  PrintLine("  Warning! " + FitName(file.path, 40) + " kept: " + why + ".");
}

}  // namespace

void NoteMovedFile(const std::string& path, const std::string& storedName) {
  Moved.push_back({path, storedName, platform::IdentityAt(path), false});
}

std::string StoredNameOf(const std::string& given, bool junkPaths) {
  if (junkPaths) return BaseName(given);
  size_t at = 0;
  while (true) {
    if (given.compare(at, 1, "/") == 0) ++at;
    else if (given.compare(at, 2, "./") == 0) at += 2;
    else break;
  }
  return given.substr(at);
}

void PlanMovedFiles(const std::string& archive) {
  NameIndex byName;
  auto nameOf = [](uint32_t i) { return Moved[i].storedName; };
  for (size_t i = 0; i < Moved.size(); ++i) IndexEntry(byName, Moved[i].storedName, uint32_t(i), nameOf);
  zip::Archive read;
  zip::Status status = zip::OpenArchive(archive, read);
  std::vector<bool> held(Moved.size(), false);
  if (status == zip::Status::Ok) {
    zip::DirectoryCursor cursor;
    zip::StartDirectory(read, cursor);
    zip::Entry entry;
    while ((status = zip::NextEntry(cursor, entry)) == zip::Status::Ok) {
      uint32_t found = FindEntry(byName, entry.rawName, nameOf);
      if (found == kNoEntry) continue;
      const MovedFile& file = Moved[found];
      held[found] = file.read.known && entry.uncompressedSize == uint64_t(file.read.size);
    }
  }
  zip::CloseArchive(read);
  // Only a directory read to its end says which files the archive holds.
  for (size_t i = 0; status == zip::Status::End && i < Moved.size(); ++i) Moved[i].held = held[i];
}

int RemoveMovedFiles() {
  int kept = 0;
  for (const MovedFile& file : Moved) {
    if (!file.held) {
      Keep(file, "the archive does not hold it as it is");
    } else if (!platform::StillHolds(file.path, file.read)) {
      Keep(file, "it changed after it was read");
    } else if (unlink(file.path.c_str()) != 0) {
      Keep(file, "it cannot be removed");
    } else {
      continue;
    }
    ++kept;
  }
  return kept;
}
