// Placeholder until the settings files arrive: factory values from the current directory.
#include "defaults/defaults.h"

#include "platform/platform.h"

std::string Defaults[12];
std::string PickList[12];
int PickListCount = 0;
const std::string NewEntryPlaceholder = "---------   NEW   ENTRY   --------- ";
const std::string ConfigFileName = "kestral.cfg";
const std::string PickListFileName = "kestral.pck";
const std::string BuiltInPassword = KESTRAL_BUILTIN_PASSWORD;

std::string Cut(const std::string& text, size_t length) {
  return text.size() > length ? text.substr(0, length) : text;
}

void LoadDefaults() {
  std::string d = platform::Host().files->CurrentDirectory();
  if (d.empty() || d.back() != '/') d += '/';
  for (int i = ZipProgramDir; i <= UnzipTargetDir; ++i) Defaults[i] = d;
  Defaults[ShellCommand] = "/bin/sh";
  Defaults[ZipOptions] = "-uz";
  Defaults[UnzipOptions] = "-e";
  Defaults[ViewOptions] = "-vd";
  Defaults[StampFilespec] = d + "samcom.txt";
  Defaults[Password] = BuiltInPassword;
}

bool SaveDefaults() { return false; }
void RemoveSpaces() {}

void SavePickList() {
  auto* files = platform::Host().files;
  int h = files->CreateFile(Defaults[ZipProgramDir] + PickListFileName, 0644);
  if (h < 0) return;
  files->Write(h, "\0\r\n", 3);
  files->Close(h);
}
