// Shared helpers of the archiver stand-ins: DOS-style name resolution and
// patterns, paths and list files; the other helpers come in with it.
#pragma once

#include <string>
#include <vector>

#include "child_run.h"
#include "console.h"
#include "zip_directory.h"
#include "zip_listing.h"

// Names and patterns.
std::string ResolveExisting(const std::string& path);
std::string ResolveForCreate(const std::string& path);
std::string WithDefaultExtension(const std::string& name, const std::string& upperExtension);
std::string BaseName(const std::string& path);
std::string DirName(const std::string& path);
std::string JoinPath(const std::string& dir, const std::string& name);
std::string AbsolutePath(const std::string& path);
bool SameFile(const std::string& a, const std::string& b);
bool IsRegularFile(const std::string& path);
bool IsDirectory(const std::string& path);
bool HasWildcard(const std::string& pattern);
bool DosMatch(const std::string& pattern, const std::string& name);
bool EqualNoCase(const std::string& a, const std::string& b);
std::string UpperCase(const std::string& text);
bool ReadListFile(const std::string& path, std::vector<std::string>& names);
