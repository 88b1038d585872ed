// The settings file reader: any bytes as kestral.cfg load within the limits, and what is loaded
// saves and loads back unchanged (the second save writes the same bytes as the first).
#include <string>

#include "defaults/defaults.h"
#include "fake_host_fuzz.h"

namespace {
using fuzzhost::Check;

void CheckLimits() {
  for (int i = 1; i <= DefaultsCount; ++i) {
    const std::string& value = Defaults[i];
    Check(value.find(' ') == std::string::npos, "a setting holds a blank");
    bool limitText = value == (i == Password ? PasswordLimitText : DefaultsLimitText);
    Check(limitText || value.size() <= (i == Password ? PasswordLimit : SettingLimit),
          "a setting is over its limit");
    Check(value.find('\r') == std::string::npos && value.find('\x1a') == std::string::npos,
          "a setting holds a line end or the end of data");
  }
  for (int i = ZipProgramDir; i <= UnzipTargetDir; ++i)
    Check(Defaults[i] == DefaultsLimitText || (!Defaults[i].empty() && Defaults[i].back() == '/'),
          "a directory setting does not end with its separator");
  Check(!Defaults[Password].empty(), "no password setting");
  Check(PickListCount >= 0 && PickListCount <= PickListMaxCount, "pick-list count out of range");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzhost::Begin();
  fuzzhost::WriteBytes(ConfigFileName, data, size);
  LoadDefaults();
  CheckLimits();
  // Saved where this run may write; a program directory from the input could name any place.
  Defaults[ZipProgramDir] = fuzzhost::WorkDir();
  std::string loaded[12];
  for (int i = 1; i <= DefaultsCount; ++i) loaded[i] = Defaults[i];
  Check(SaveDefaults(), "the save failed");
  std::string first = fuzzhost::ReadBytes(ConfigFileName);
  LoadDefaults();
  CheckLimits();
  for (int i = 1; i <= DefaultsCount; ++i) Check(Defaults[i] == loaded[i], "a setting changed on the round trip");
  Check(SaveDefaults(), "the second save failed");
  Check(fuzzhost::ReadBytes(ConfigFileName) == first, "the second save wrote other bytes");
  fuzzhost::End();
  return 0;
}
