// The files to add: the names and patterns of the command, and the names in
// its list files, found on disk and handed to zip as they are found.
#pragma once

#include <cstdint>
#include <string>

namespace pkzip {

// A file that is never added, whatever names it: the archive, a list file.
void NotToAdd(const std::string& path);
// False, with the message said, when a list file cannot be read.
bool ExpandSources();
// The candidate whose stored name has the key MatchKey gives, or kNoEntry.
uint32_t FindCandidate(const std::string& key);

}  // namespace pkzip
