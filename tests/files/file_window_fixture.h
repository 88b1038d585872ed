// A fixture for the file selection window: directories of generated files and the order the
// host lists them in.
#pragma once
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "files/select_files.h"
#include "support/fake_fixture.h"

struct FileWindowTest : KestralTest {
  uint8_t continueFlag = 1;
  std::string result;

  void SetUp() override {
    KestralTest::SetUp();
    StartUp();
  }

  // Makes tempDir + dir (dir ends in '/') holding the named regular files.
  void MakeFiles(const std::string& dir, const std::vector<std::string>& names) {
    std::filesystem::create_directories(tempDir + dir);
    for (const std::string& name : names) WriteFile(tempDir + dir + name, "x");
  }

  // n files named f001.zip, f002.zip ...
  std::vector<std::string> NumberedFiles(const std::string& dir, int n, const std::string& ext = ".zip") {
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) {
      char name[16];
      snprintf(name, sizeof name, "f%03d%s", i, ext.c_str());
      names.push_back(name);
    }
    MakeFiles(dir, names);
    return DirectoryOrder(dir, std::set<std::string>(names.begin(), names.end()));
  }

  // The wanted names in the order the host's listing returns them.
  std::vector<std::string> DirectoryOrder(const std::string& dir, const std::set<std::string>& wanted) {
    std::vector<std::string> names;
    fake.files.ListDirectory(tempDir + dir, [&](const std::string& name) {
      if (wanted.count(name)) names.push_back(name);
      return true;
    });
    return names;
  }

  std::vector<std::string> Listed() const {
    std::vector<std::string> names;
    for (int i = 1; i <= ScanListSize && !ScanList[i].empty(); ++i) names.push_back(Trimmed(ScanList[i]));
    return names;
  }

  std::vector<std::string> Tagged() const {
    std::vector<std::string> names;
    for (int i = 1; i <= 256 && !TaggedFiles[i].empty(); ++i) names.push_back(TaggedFiles[i]);
    return names;
  }

  void Select(int16_t mode, const std::string& dir) {
    continueFlag = 1;
    result = "unset";
    SelectFiles(mode, continueFlag, dir, result);
  }

  static std::string Padded(const std::string& name) { return name + std::string(12 - name.size(), ' '); }
  static std::string Trimmed(const std::string& name) { return name.substr(0, name.find_last_not_of(' ') + 1); }

  // Falling beeps heard so far: each one starts at 1750 Hz.
  int Beeps() const {
    return std::count_if(fake.clock.speaker.begin(), fake.clock.speaker.end(),
                         [](const platform::ToneEvent& t) { return t.hertz == 1750; });
  }
  int DelaysOf(int ms) const { return std::count(fake.clock.delays.begin(), fake.clock.delays.end(), ms); }

  // Screen cell where page position p's name starts.
  static int NameColumn(int p) { return 20 + 16 * ((p - 1) % 3); }
  static int NameRow(int p) { return 5 + (p - 1) / 3; }
};
