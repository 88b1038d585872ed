// The binding of listed names to their files, and what is handed on for a bound name.
#include "files/bound_names.h"

#include "dos/dos_names.h"
#include "platform/platform.h"

namespace {
struct BoundDirectory {
  std::string hostDirectory;
  std::vector<ListedFile> files;
};

// A few directories' listings: a name picked in one window may be used after another window
// listed somewhere else.
constexpr size_t KeptListings = 8;
std::vector<BoundDirectory> Listings;

const ListedFile* FindListed(const std::string& directory, const std::string& name,
                             std::string& hostDirectory) {
  if (Listings.empty()) return nullptr;
  hostDirectory = platform::Host().files->RealPath(directory);
  if (hostDirectory.empty()) return nullptr;
  std::string listed = name.substr(0, name.find_last_not_of(' ') + 1);  // as the window pads it
  for (const BoundDirectory& listing : Listings) {
    if (listing.hostDirectory != hostDirectory) continue;
    for (const ListedFile& file : listing.files)
      if (file.listed == listed) return &file;
  }
  return nullptr;
}

bool IsThatFile(const std::string& path, const ListedFile& file) {
  platform::FileInfo info = platform::Host().files->Stat(path);
  return info.exists && info.device == file.device && info.inode == file.inode;
}

// No file is named so: the stand-ins report it not found.
std::string MissingName(const std::string& name) { return dos::GoneName(name); }

// A tail is split at blanks and a pattern in it matches other files.
bool TailCarries(const std::string& real) {
  for (unsigned char c : real)
    if (c <= ' ' || c == '*' || c == '?') return false;
  return true;
}

bool LineCarries(const std::string& real) {
  if (real.find_first_of("*?\r\n\x1a") != std::string::npos) return false;
  return real.front() != ' ' && real.front() != '\t' && real.back() != ' ' && real.back() != '\t';
}

bool Gone(const std::string& hostDirectory, const ListedFile& file) {
  return !IsThatFile(dos::JoinPath(hostDirectory, file.real), file) ||
         dos::BirthIn(hostDirectory)(file.real) != file.birth;
}

// The listed file a name of directory stands for, when it was listed there and its real name
// still holds that file; gone tells the second case from the first.
const ListedFile* StillListed(const std::string& directory, const std::string& name,
                              std::string& hostDirectory, bool& gone) {
  const ListedFile* file = FindListed(directory, name, hostDirectory);
  gone = file && Gone(hostDirectory, *file);
  return gone ? nullptr : file;
}

// The picks: a few, since a menu holds one of each kind.
struct BoundPick {
  std::string hostDirectory;
  ListedFile file;
};
constexpr size_t KeptPicks = 8;
std::vector<BoundPick> Picks;

const BoundPick* FindPick(const std::string& directory, const std::string& name) {
  if (Picks.empty()) return nullptr;
  std::string hostDirectory = platform::Host().files->RealPath(directory);
  std::string listed = name.substr(0, name.find_last_not_of(' ') + 1);
  for (const BoundPick& pick : Picks)
    if (pick.hostDirectory == hostDirectory && pick.file.listed == listed) return &pick;
  return nullptr;
}

bool AliasLeadsThere(const std::string& hostDirectory, const ListedFile& file) {
  return file.real == file.listed || IsThatFile(dos::JoinPath(hostDirectory, file.listed), file);
}

// What a tail is given for name, a listed file that is still there.
std::string TailName(const std::string& hostDirectory, const ListedFile& file, const std::string& name) {
  if (AliasLeadsThere(hostDirectory, file)) return name;
  return TailCarries(file.real) ? file.real : MissingName(name);
}

std::string PickedFileName(const BoundPick& pick, const std::string& name) {
  return Gone(pick.hostDirectory, pick.file) ? MissingName(name) : TailName(pick.hostDirectory, pick.file, name);
}
}  // namespace

const ListedFile* ListedIn(const std::string& directory, const std::string& name, std::string& hostDirectory) {
  return FindListed(directory, name, hostDirectory);
}

void BindListing(const std::string& hostDirectory, std::vector<ListedFile> files) {
  std::erase_if(Listings, [&](const BoundDirectory& listing) { return listing.hostDirectory == hostDirectory; });
  if (Listings.size() == KeptListings) Listings.erase(Listings.begin());
  Listings.push_back({hostDirectory, std::move(files)});
}

std::string BoundName(const std::string& directory, const std::string& name) {
  std::string hostDirectory;
  bool gone;
  const ListedFile* file = StillListed(directory, name, hostDirectory, gone);
  if (!file) return gone ? MissingName(name) : name;
  return TailName(hostDirectory, *file, name);
}

void BindPick(const std::string& directory, const std::string& name) {
  std::string hostDirectory;
  const ListedFile* file = FindListed(directory, name, hostDirectory);
  if (!file) return;
  BoundPick pick{hostDirectory, *file};
  std::erase_if(Picks, [&](const BoundPick& p) { return p.hostDirectory == hostDirectory && p.file.listed == file->listed; });
  if (Picks.size() == KeptPicks) Picks.erase(Picks.begin());
  Picks.push_back(pick);
}

std::string PickedName(const std::string& directory, const std::string& name) {
  const BoundPick* pick = FindPick(directory, name);
  return pick ? PickedFileName(*pick, name) : BoundName(directory, name);
}

std::string PickedPath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = path.substr(directory.size());
  const BoundPick* pick = name.empty() ? nullptr : FindPick(directory.empty() ? "." : directory, name);
  return pick ? directory + PickedFileName(*pick, name) : path;
}

std::string ListLine(const std::string& directory, const std::string& name) {
  std::string hostDirectory;
  bool gone;
  const ListedFile* file = StillListed(directory, name, hostDirectory, gone);
  if (!file) return gone ? MissingName(name) : name;
  if (LineCarries(file->real)) return file->real;
  return AliasLeadsThere(hostDirectory, *file) ? name : MissingName(name);
}
