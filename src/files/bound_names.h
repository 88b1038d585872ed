// Every name a listing showed stays bound to the file it showed: its real name and the file's
// identity. What is later done with a tagged or picked name goes through this binding, so a
// name never reaches another file than the one the user saw.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ListedFile {
  std::string listed;   // as the window showed it
  std::string real;     // the host's name
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t birth = 0;    // tells a new file from the old one where its inode was used again
};

// Records the last listing of a directory (its host path), in place of an earlier one.
void BindListing(const std::string& hostDirectory, std::vector<ListedFile> files);

// The file a name of directory showed in its last listing there, and the directory's host path;
// null when it showed none so.
const ListedFile* ListedIn(const std::string& directory, const std::string& name, std::string& hostDirectory);

// What a tail or the stamper is given for name in directory: the name itself when it was not
// listed there or still leads to the file it showed; the real name where that cannot be and a
// tail can carry it; otherwise a name that names no file, so the step reports it missing as it
// reports any missing file.
std::string BoundName(const std::string& directory, const std::string& name);

// A name picked in a window (the archive to unzip, view, test or convert, the comment file) is
// bound when picked: what is later done with it goes to that file, whatever a later listing of
// the directory shows under the name, or to none once the file has gone or been replaced.
void BindPick(const std::string& directory, const std::string& name);
// As BoundName, for a picked name: by the binding of its pick where it has one.
std::string PickedName(const std::string& directory, const std::string& name);
// A path whose last part is a picked name: its directory and the name as PickedName gives it;
// any other path as it is.
std::string PickedPath(const std::string& path);

// The line of a list file for a listed name: its real name, or its alias where a list line
// cannot carry the real name (a line end, blanks at its ends, a pattern), or the missing name.
std::string ListLine(const std::string& directory, const std::string& name);
