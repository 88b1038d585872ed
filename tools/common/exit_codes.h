// PKZIP's exit codes; ZIP2EXE and PKZIPFIX end with the same ones (PKUNZIP has its own).
#pragma once

enum : int {
  kZipOk = 0,
  kZipFileError = 3,
  kZipMemory = 4,
  kZipNothingToDo = 12,
  kZipFileNotFound = 13,  // a name, list file or zipfile that is not there
  kZipDiskFull = 14,
  kZipReadOnly = 15,
  kZipBadParameter = 16,
  kZipCannotOpen = 18,
};
