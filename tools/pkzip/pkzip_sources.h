// The files to add: the names and patterns of the command, and the names in
// its list files, found on disk and handed to zip as they are found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pkzip {

// A file that is never added, whatever names it: the archive, a list file.
void NotToAdd(const std::string& path);
// "@name" names a list file.
bool IsListName(const std::string& source);
// Adds the names of the list file an @name names; its path, or "" said when it cannot be read.
std::string ReadNamedList(const std::string& source, std::vector<std::string>& names);
// False, with the message said, when a list file cannot be read.
bool ExpandSources();
// The candidate whose stored name has the key MatchKey gives, or kNoEntry.
uint32_t FindCandidate(const std::string& key);

}  // namespace pkzip
