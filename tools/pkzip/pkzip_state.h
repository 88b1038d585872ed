// One pkzip run: the command it was given, and what the steps of the run
// have found and written so far.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exit_codes.h"
#include "name_index.h"
#include "tree_walk.h"
#include "zip/rewrite.h"
#include "zip/writer.h"

namespace pkzip {

struct ZipCommand {
  char action = 'a';
  bool actionGiven = false;
  bool move = false;
  bool recurse = false;
  char paths = 0;  // 0 none, 'p' recursed part, 'P' as specified
  char level = 0;  // the level's digit, 0 when not chosen
  bool hasPassword = false;
  std::string password;
  bool view = false;
  std::string viewLetters;
  bool comment = false;
  bool latestDate = false;
  std::vector<std::string> excludes;
  std::string archive;
  std::vector<std::string> sources;
};

// A file found to go into the archive: the plan's own entry as the walk finds it (where it is
// read, its name in the archive, kLink for a link stored as such, what stat found), so a tree
// of many files is held once; the plan sets its level and name flag. Its texts are in
// ZipState::texts, which becomes the plan's.
using Candidate = zip::NewEntry;

struct ZipState {
  ZipCommand command;
  std::string archivePath;  // as found on disk, or as it will be created
  std::vector<FileId> notToAdd;  // the archive and the list files
  std::vector<std::string> notToAddNames;
  zip::FlatTable<Candidate> candidates;
  zip::PlanTexts texts;  // the candidates' paths and names
  NameIndex candidateOf;  // by the stored name's key
  int missingNames = 0;
  int refusedNames = 0;  // names with line ends, unreadable files and folders
  zip::ArchiveRewrite rewrite;
};

extern ZipState Zip;

// The archive's name as the messages show it.
std::string DisplayName();
// A candidate's texts.
inline std::string CandidateSource(const Candidate& candidate) { return std::string(zip::TextOf(Zip.texts, candidate.source)); }
inline std::string CandidateName(const Candidate& candidate) { return std::string(zip::TextOf(Zip.texts, candidate.name)); }

}  // namespace pkzip
