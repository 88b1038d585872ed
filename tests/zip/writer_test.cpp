// The writer and its commit, checked by the oracles (Python's zipfile, unzip, 7-Zip), never by
// the library's own reading.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "zip/rewrite.h"
#include "zip/writer.h"
#include "zip_test_support.h"

namespace fs = std::filesystem;

namespace {

std::string Shell(const std::string& command, int& code) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  int status = pclose(pipe);
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

using ziptest::ReadBytes;
using ziptest::WriteBytes;

// Text that compresses, with some noise so that it does not collapse.
std::string Mixed(size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < bytes) text += "line " + std::to_string(random() % 5000) + " of the sample text\n";
  text.resize(bytes);
  return text;
}

std::string Noise(size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(bytes, '\0');
  for (char& c : data) c = char(random());
  return data;
}

class WriterTest : public ::testing::Test {
 protected:
  fs::path root;

  void SetUp() override {
    std::random_device seed;
    root = fs::temp_directory_path() / ("kestral-writer-" + std::to_string(getpid()) + "-" + std::to_string(seed()));
    fs::create_directories(root);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // A file written under src/ and added to the plan.
  void AddFile(zip::WritePlan& plan, const std::string& name, const std::string& data, int level = 6) {
    fs::path path = root / "src" / name;
    WriteBytes(path, data);
    struct stat info;
    stat(path.c_str(), &info);
    zip::NewEntry entry;
    entry.source = zip::PutText(plan.texts, path.string());
    entry.name = zip::PutText(plan.texts, name);
    for (char c : name) entry.utf8 = entry.utf8 || (c & 0x80);
    entry.size = uint64_t(info.st_size);
    entry.mtime = 1700000000;
    entry.mode = info.st_mode;
    entry.level = int8_t(level);
    plan.added.push_back(entry);
  }

  bool Write(const fs::path& target, zip::WritePlan& plan, zip::WriteResult& result) {
    zip::ArchiveRewrite rewrite;
    if (zip::BeginRewrite(target.string(), rewrite) != zip::CommitStatus::kOk) return false;
    if (!zip::WriteArchive(plan, rewrite.workFd, result)) {
      zip::AbandonRewrite(rewrite);
      return false;
    }
    return zip::CommitRewrite(rewrite) == zip::CommitStatus::kOk;
  }

  static void AddAll(zip::WritePlan& plan) {
    for (size_t i = 0; i < plan.added.size(); ++i) plan.order.push_back(zip::PlanItem{false, i});
  }
};

// Every shape of new entry: stored, deflated whole, deflated in pieces, incompressible (stored
// after all), empty, a directory, a link, a UTF-8 name; each oracle reads it back.
TEST_F(WriterTest, EveryOracleReadsWhatIsWritten) {
  zip::WritePlan plan;
  AddFile(plan, "small.txt", Mixed(5000, 1));
  AddFile(plan, "stored.txt", Mixed(3000, 2), 0);
  AddFile(plan, "large.txt", Mixed(5u << 20, 3));
  AddFile(plan, "noise.bin", Noise(3u << 20, 4));
  AddFile(plan, "empty.txt", "");
  AddFile(plan, "caf\xc3\xa9.txt", "accent\n");
  AddFile(plan, "tiny.bin", Noise(300, 7));
  zip::NewEntry dir;
  dir.kind = zip::NewKind::kDirectory;
  dir.name = zip::PutText(plan.texts, "sub/");
  dir.mode = S_IFDIR | 0755;
  zip::NewEntry link;
  link.kind = zip::NewKind::kLink;
  link.name = zip::PutText(plan.texts, "sub/link");
  link.linkTarget = zip::PutText(plan.texts, "../small.txt");
  link.mode = S_IFLNK | 0777;
  plan.added.push_back(dir);
  plan.added.push_back(link);
  plan.comment = zip::CommentInCodePage437("R\xc3\xa9sum\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d");
  EXPECT_EQ(plan.comment, "R\x82sum\x82 \"quoted\"");
  plan.workers = 4;
  AddAll(plan);
  zip::WriteResult result;
  ASSERT_TRUE(Write(root / "A.ZIP", plan, result)) << result.what;
  EXPECT_EQ(result.methods[3], 0) << "noise is stored";
  EXPECT_EQ(result.methods[2], 8);
  EXPECT_EQ(result.methods[6], 0) << "small noise is stored";
  int code = 0;
  std::string out = Shell("unzip -t " + (root / "A.ZIP").string(), code);
  EXPECT_EQ(code, 0) << out;
  out = Shell("7zz t " + (root / "A.ZIP").string(), code);
  EXPECT_EQ(code, 0) << out;
  std::string script =
      "import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist(): print(i.filename, i.file_size, i.flag_bits & 0x800, i.compress_type)\n";
  WriteBytes(root / "list.py", script);
  out = Shell("python3 " + (root / "list.py").string() + " " + (root / "A.ZIP").string(), code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("caf\xc3\xa9.txt 7 2048 0"), std::string::npos) << out;
  EXPECT_NE(out.find("large.txt 5242880 0 8"), std::string::npos) << out;
  EXPECT_NE(out.find("sub/ 0 0 0"), std::string::npos) << out;
  EXPECT_NE(out.find("tiny.bin 300 0 0"), std::string::npos) << out;
  out = Shell("unzip -p " + (root / "A.ZIP").string() + " large.txt | cmp - " + (root / "src/large.txt").string(), code);
  EXPECT_EQ(code, 0) << out;
  out = Shell("cd " + root.string() + " && mkdir x && cd x && unzip -q ../A.ZIP && readlink sub/link", code);
  EXPECT_EQ(out, "../small.txt\n");
}

TEST_F(WriterTest, OneWorkerAndEightWriteTheSameBytes) {
  zip::WritePlan plan;
  for (int i = 0; i < 20; ++i) AddFile(plan, "f" + std::to_string(i), Mixed(1000 * i * i, i));
  AddFile(plan, "big", Mixed(9u << 20, 99));
  AddAll(plan);
  zip::WriteResult result;
  plan.workers = 1;
  ASSERT_TRUE(Write(root / "ONE.ZIP", plan, result)) << result.what;
  plan.workers = 8;
  ASSERT_TRUE(Write(root / "EIGHT.ZIP", plan, result)) << result.what;
  EXPECT_EQ(ReadBytes(root / "ONE.ZIP"), ReadBytes(root / "EIGHT.ZIP"));
  int code = 0;
  std::string out = Shell("unzip -tq " + (root / "EIGHT.ZIP").string(), code);
  EXPECT_EQ(code, 0) << out;
}

TEST_F(WriterTest, AnEncryptedArchiveOpensWithItsUtf8Password) {
  zip::WritePlan plan;
  AddFile(plan, "a.txt", Mixed(40000, 5));
  AddFile(plan, "b.txt", Mixed(3u << 20, 6));
  AddFile(plan, "n.bin", Noise(500, 8));
  plan.password = zip::PasswordAsUtf8("p\x82sswort");  // as Kestral hands it on: code page 437
  EXPECT_EQ(plan.password, "p\xc3\xa9sswort");
  EXPECT_EQ(zip::PasswordAsUtf8("p\xc3\xa9sswort"), "p\xc3\xa9sswort");
  AddAll(plan);
  zip::WriteResult result;
  ASSERT_TRUE(Write(root / "PW.ZIP", plan, result)) << result.what;
  int code = 0;
  std::string out = Shell("7zz t -pp\xc3\xa9sswort " + (root / "PW.ZIP").string(), code);
  EXPECT_EQ(code, 0) << out;
  std::string script =
      "import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "z.setpassword('p\\u00e9sswort'.encode())\n"
      "assert z.testzip() is None\n"
      "print(len(z.read('b.txt')))\n";
  WriteBytes(root / "pw.py", script);
  out = Shell("python3 " + (root / "pw.py").string() + " " + (root / "PW.ZIP").string(), code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out, std::to_string(3u << 20) + "\n");
}

// A file that changes size while it is read leaves the archive as it was.
TEST_F(WriterTest, ASourceThatChangedSizeFailsAndTheArchiveStays) {
  WriteBytes(root / "A.ZIP", "the old archive");
  zip::WritePlan plan;
  AddFile(plan, "a.txt", Mixed(40000, 5));
  plan.added[0].size += 10;
  AddAll(plan);
  zip::WriteResult result;
  EXPECT_FALSE(Write(root / "A.ZIP", plan, result));
  EXPECT_EQ(result.failure, zip::WriteFailure::kSourceChanged);
  EXPECT_EQ(ReadBytes(root / "A.ZIP"), "the old archive");
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);
}

// Where the file system has no unnamed files, the work file bears its writer's name, and only
// a dead writer's such file is removed by a later run.
TEST_F(WriterTest, NamedWorkFilesOfDeadWritersAloneAreRemoved) {
  WriteBytes(root / ".kzip-0123456789ab-1-1-0.tmp", "another boot's");
  std::string own = zip::OwnWorkFileName();
  WriteBytes(root / own, "a live writer's (this one)");
  WriteBytes(root / ".kzip-notours.tmp", "not a work file's name");
  zip::SetUnnamedWorkFiles(false);
  zip::WritePlan plan;
  AddFile(plan, "a.txt", "a\n");
  AddAll(plan);
  zip::WriteResult result;
  EXPECT_TRUE(Write(root / "A.ZIP", plan, result));
  zip::SetUnnamedWorkFiles(true);
  EXPECT_FALSE(fs::exists(root / ".kzip-0123456789ab-1-1-0.tmp"));
  EXPECT_TRUE(fs::exists(root / own));
  EXPECT_TRUE(fs::exists(root / ".kzip-notours.tmp"));
  int code = 0;
  Shell("unzip -tq " + (root / "A.ZIP").string(), code);
  EXPECT_EQ(code, 0);
}

}  // namespace
