// Shared helpers of the archiver stand-ins: DOS-style name resolution and
// patterns, paths, list files and whole writes; the other helpers come in with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console.h"
#include "dos/dos_names.h"

// Names and patterns: the DOS name rules Kestral itself uses.
using dos::DosMatch;
using dos::EqualNoCase;
using dos::HasWildcard;
using dos::JoinPath;
using dos::ResolveExisting;
using dos::ResolveForCreate;
using dos::UpperCase;
using dos::WithDefaultExtension;
std::string BaseName(const std::string& path);
std::string DirName(const std::string& path);
std::string ShownMissingName(const std::string& name);  // a name as a not-found report shows it
std::string AbsolutePath(const std::string& path);
bool SameFile(const std::string& a, const std::string& b);
bool IsRegularFile(const std::string& path);
bool IsDirectory(const std::string& path);
bool ReadListFile(const std::string& path, std::vector<std::string>& names);
// All `size` bytes to `fd`, on through interruptions; false, errno set, when a write fails.
bool WriteFully(int fd, const uint8_t* data, size_t size);
