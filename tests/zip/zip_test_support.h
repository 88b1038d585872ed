// Archives made by the oracles (zip, 7zz, python3) in a fresh directory, and the library's
// reading of them, for the tests of the ZIP library.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "zip/directory.h"
#include "zip/names.h"
#include "zip/reader.h"

namespace zip {
// Statuses by their words in test failures.
inline void PrintTo(Status status, std::ostream* out) { *out << StatusText(status); }
}  // namespace zip

namespace ziptest {

inline bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Writes a file whole, making its folder first where there is none.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// One entry as the library reads it: its true name and data, or why it could not be read.
struct ReadResult {
  std::string name;
  zip::Status status = zip::Status::Ok;
  std::string data;
};

inline bool Collect(void* context, const uint8_t* data, size_t size) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), size);
  return true;
}

class ZipTest : public ::testing::Test {
 protected:
  std::string dir;

  void SetUp() override {
    char pattern[] = "/tmp/kestral-zip-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = std::string(pattern) + "/";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Runs a shell command in the test's directory; true when it exits 0.
  bool Shell(const std::string& command) {
    return std::system(("cd '" + dir + "' && (" + command + ") >/dev/null 2>&1").c_str()) == 0;
  }
  // Runs a Python script in the test's directory.
  bool Python(const std::string& script) {
    WriteBytes(dir + "make.py", script);
    return Shell("python3 make.py");
  }
  std::string Path(const std::string& name) { return dir + name; }

  // Every entry of an archive read by the library: name (by the name rule) and data.
  zip::Status ReadAll(const std::string& archivePath, std::vector<ReadResult>& results,
                      const char* password = nullptr, bool guard = true) {
    zip::Archive archive;
    zip::Status status = zip::OpenArchive(archivePath, archive);
    if (status != zip::Status::Ok) return status;
    zip::OverlapGuard overlap;
    zip::StartGuard(archive, overlap);
    zip::DirectoryCursor cursor;
    zip::StartDirectory(archive, cursor);
    zip::Entry entry;
    while ((status = zip::NextEntry(cursor, entry)) == zip::Status::Ok) {
      ReadResult result;
      zip::DecodeName(entry.rawName, entry.flags, zip::EntryHost(entry), entry.extra, result.name);
      zip::ReadOptions options;
      options.sink = Collect;
      options.sinkContext = &result.data;
      options.guard = guard ? &overlap : nullptr;
      if (password) {
        options.hasPassword = true;
        options.password = password;
      }
      result.status = zip::ReadEntry(archive, entry, options);
      results.push_back(result);
    }
    zip::CloseArchive(archive);
    return status == zip::Status::End ? zip::Status::Ok : status;
  }
};

}  // namespace ziptest
