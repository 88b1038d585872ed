// The pick-list reader: any bytes as kestral.pck load into a well-formed list, and the list
// saves and loads back as it was saved (entries without their blanks), the second save writing
// the same bytes as the first.
#include <string>

#include "defaults/defaults.h"
#include "fake_host_fuzz.h"

namespace {
using fuzzhost::Check;

std::string Padded(std::string text) {
  if (text.size() < PickEntryLength + 1) text.append(PickEntryLength + 1 - text.size(), ' ');
  return text;
}

void CheckList() {
  Check(PickListCount >= 0 && PickListCount <= PickListMaxCount, "count out of range");
  for (int i = 1; i <= PickListSize; ++i) {
    Check(PickList[i].size() >= PickEntryLength + 1, "an entry is not padded to 36");
    Check(PickList[i] == NewEntryPlaceholder || PickList[i].size() == PickEntryLength + 1,
          "an entry is over 35 characters");
    Check(i > PickListCount || PickList[i] != NewEntryPlaceholder, "a free entry within the count");
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzhost::Begin();
  fuzzhost::WriteBytes(PickListFileName, data, size);
  LoadDefaults();  // factory settings: the program directory is the current one
  CheckList();
  int count = PickListCount;
  std::string expected[PickListSize + 1];
  for (int i = 1; i <= count; ++i) expected[i] = Padded(WithoutBlanks(PickList[i]));
  Check(SavePickList(), "the save failed");
  std::string first = fuzzhost::ReadBytes(PickListFileName);
  Check(!first.empty(), "the save wrote nothing");
  LoadDefaults();
  CheckList();
  Check(PickListCount == count, "the count changed on the round trip");
  for (int i = 1; i <= count; ++i) Check(PickList[i] == expected[i], "an entry changed on the round trip");
  Check(SavePickList(), "the second save failed");
  Check(fuzzhost::ReadBytes(PickListFileName) == first, "the second save wrote other bytes");
  fuzzhost::End();
  return 0;
}
