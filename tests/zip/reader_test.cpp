// Reading entries of archives made by zip, 7zz and Python: the data must be the source files'
// bytes, and every failure its own status.
#include <sys/stat.h>

#include <cstring>

#include "zip/crypto/zipcrypto.h"
#include "zip/methods/method.h"
#include "zip/records.h"
#include "zip_test_support.h"

namespace {

using ziptest::ReadResult;
using ziptest::ZipTest;

// Source files: text, random bytes (incompressible), zeros, an empty file.
const char* MakeSources = R"PY(
import random, os
os.makedirs("src", exist_ok=True)
open("src/small.txt", "wb").write(b"Kestral reads its own archives.\r\n" * 20)
open("src/random.bin", "wb").write(random.Random(7).randbytes(200000))
open("src/zeros.bin", "wb").write(bytes(1 << 20))
open("src/empty", "wb").write(b"")
)PY";

class ReaderTest : public ZipTest {
 protected:
  void SetUp() override {
    ZipTest::SetUp();
    if (!ziptest::HaveTool("python3") || !ziptest::HaveTool("zip")) GTEST_SKIP() << "python3 or zip missing";
    ASSERT_TRUE(Python(MakeSources));
  }
  std::string Source(const std::string& name) {
    size_t slash = name.rfind('/');
    return ziptest::ReadBytes(Path("src/" + (slash == std::string::npos ? name : name.substr(slash + 1))));
  }
  // Every entry read whole and equal to its source file.
  void ExpectSourcesRead(const std::string& archive, const char* password = nullptr, size_t count = 4) {
    SCOPED_TRACE(archive);
    std::vector<ReadResult> results;
    ASSERT_EQ(ReadAll(Path(archive), results, password), zip::Status::Ok);
    EXPECT_EQ(results.size(), count);
    for (const ReadResult& result : results) {
      EXPECT_EQ(result.status, zip::Status::Ok) << result.name << ": " << zip::StatusText(result.status);
      EXPECT_TRUE(result.data == Source(result.name)) << result.name;
    }
  }
  // Each entry's status in order.
  std::vector<zip::Status> Statuses(const std::string& archive, const char* password = nullptr) {
    std::vector<ReadResult> results;
    zip::Status status = ReadAll(Path(archive), results, password);
    std::vector<zip::Status> statuses;
    if (status != zip::Status::Ok) statuses.push_back(status);
    for (const ReadResult& result : results) statuses.push_back(result.status);
    return statuses;
  }
};

const char* Files = "src/small.txt src/random.bin src/zeros.bin src/empty";

TEST_F(ReaderTest, StoredEntriesOfEveryWriter) {
  ASSERT_TRUE(Shell(std::string("zip -q -0 zip0.zip ") + Files));
  ExpectSourcesRead("zip0.zip");
  ASSERT_TRUE(Shell(std::string("zip -q -0 -fz zip64.zip ") + Files));
  ExpectSourcesRead("zip64.zip");
  // Written to a pipe: data descriptors after the data.
  ASSERT_TRUE(Shell(std::string("zip -q -0 - ") + Files + " | cat > piped.zip"));
  ExpectSourcesRead("piped.zip");
  ASSERT_TRUE(Python("import zipfile, os\n"
                     "with zipfile.ZipFile('py64.zip', 'w') as z:\n"
                     "    for n in sorted(os.listdir('src')):\n"
                     "        with z.open('src/' + n, 'w', force_zip64=True) as f:\n"
                     "            f.write(open('src/' + n, 'rb').read())\n"));
  ExpectSourcesRead("py64.zip");
  if (ziptest::HaveTool("7zz")) {
    ASSERT_TRUE(Shell(std::string("7zz a -tzip -mm=Copy 7z.zip ") + Files));
    ExpectSourcesRead("7z.zip");
  }
}

// The fast path decodes deflate straight from the mapped archive.
TEST_F(ReaderTest, DeflatedEntriesIntoABuffer) {
  ASSERT_TRUE(Shell(std::string("zip -q -9 deflated.zip ") + Files));
  zip::Archive archive;
  ASSERT_EQ(zip::OpenArchive(Path("deflated.zip"), archive), zip::Status::Ok);
  zip::DirectoryCursor cursor;
  zip::StartDirectory(archive, cursor);
  zip::Entry entry;
  int read = 0;
  while (zip::NextEntry(cursor, entry) == zip::Status::Ok) {
    std::string out(entry.uncompressedSize, '\0');
    zip::ReadOptions options;
    EXPECT_EQ(zip::ReadEntryInto(archive, entry, options, reinterpret_cast<uint8_t*>(out.data()), out.size()),
              zip::Status::Ok) << entry.rawName;
    EXPECT_TRUE(out == Source(entry.rawName)) << entry.rawName;
    ++read;
  }
  EXPECT_EQ(read, 4);
  zip::CloseArchive(archive);
}

// The streaming path through the method table, plain and encrypted.
TEST_F(ReaderTest, CompressedEntriesThroughTheDecoders) {
  struct Row {
    uint16_t method;
    std::string archive, make;
    const char* password;
  } rows[] = {
      {8, "deflated.zip", std::string("zip -q -9 deflated.zip ") + Files, nullptr},
      {8, "zcdeflated.zip", std::string("zip -q -P pw zcdeflated.zip ") + Files, "pw"},
      {8, "aesdeflated.zip", std::string("7zz a -tzip -mem=AES256 -ppw aesdeflated.zip ") + Files, "pw"},
      {12, "bzip2.zip", "python3 pack.py bzip2.zip 12", nullptr},
      {14, "lzma.zip", "python3 pack.py lzma.zip 14", nullptr},
  };
  ziptest::WriteBytes(Path("pack.py"), "import zipfile, os, sys\n"
                                       "with zipfile.ZipFile(sys.argv[1], 'w', int(sys.argv[2])) as z:\n"
                                       "    for n in sorted(os.listdir('src')): z.write('src/' + n)\n");
  int read = 0;
  for (const Row& row : rows) {
    if (!zip::FindDecoder(row.method, 0)) continue;
    ++read;
    if (row.make.rfind("7zz", 0) == 0 && !ziptest::HaveTool("7zz")) continue;
    ASSERT_TRUE(Shell(row.make)) << row.make;
    ExpectSourcesRead(row.archive, row.password);
  }
  EXPECT_GT(read, 0) << "no decoder in the method table yet";
}

TEST_F(ReaderTest, EncryptedEntries) {
  ASSERT_TRUE(Shell(std::string("zip -q -0 -P 'sec ret' zc.zip ") + Files));
  ExpectSourcesRead("zc.zip", "sec ret");
  // The check byte of an entry with a data descriptor is the time's, not the CRC's.
  ASSERT_TRUE(Shell(std::string("zip -q -0 -P 'sec ret' - ") + Files + " | cat > zcpiped.zip"));
  ExpectSourcesRead("zcpiped.zip", "sec ret");
  using S = zip::Status;
  // The empty file has no data to decrypt but still its 12-byte header.
  // One wrong password in 256 passes the traditional one-byte check: the data then fails its CRC
  // (and the empty file, with no data, cannot tell).
  std::vector<S> wrong = Statuses("zc.zip", "wrong");
  ASSERT_EQ(wrong.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(wrong[i] == S::WrongPassword || wrong[i] == S::CrcError) << i;
  EXPECT_TRUE(wrong[3] == S::WrongPassword || wrong[3] == S::Ok);
  EXPECT_EQ(Statuses("zc.zip"), (std::vector<S>{S::NeedPassword, S::NeedPassword, S::NeedPassword, S::NeedPassword}));
  if (!ziptest::HaveTool("7zz")) return;
  for (const char* method : {"AES128", "AES192", "AES256", "ZipCrypto"}) {
    std::string name = std::string(method) + ".zip";
    ASSERT_TRUE(Shell("7zz a -tzip -mm=Copy -mem=" + std::string(method) + " -p'sec ret' " + name + " " + Files));
    ExpectSourcesRead(name, "sec ret");
    std::vector<S> statuses = Statuses(name, "wrong");
    ASSERT_EQ(statuses.size(), 4u);
    // One wrong password in 65536 passes AES's two-byte check, the code then fails; one in 256
    // passes the traditional check, the CRC then fails (the empty file cannot tell).
    for (size_t i = 0; i < statuses.size(); ++i) {
      S status = statuses[i];
      bool inherent = status == S::AuthError || status == S::CrcError || (i == 3 && status == S::Ok);
      EXPECT_TRUE(status == S::WrongPassword || inherent) << name << " " << i;
    }
  }
}

// A DOS archive holds its password in the OEM code page; it opens with the password as typed.
TEST_F(ReaderTest, PasswordTypedInUtf8OpensADosArchive) {
  setenv("KESTRAL_CODEPAGE", "437", 1);
  ASSERT_TRUE(Shell("zip -q -0 -P \"$(printf 'P\\204sswort')\" dos.zip src/small.txt"));
  ExpectSourcesRead("dos.zip", "Pässwort", 1);
  EXPECT_EQ(Statuses("dos.zip", "Passwort"), std::vector<zip::Status>{zip::Status::WrongPassword});
  unsetenv("KESTRAL_CODEPAGE");
}

// The one-byte header check lets a wrong form of the password through once in 256: an archive
// whose header the UTF-8 form passes as well still opens with the code page form, its data whole.
TEST_F(ReaderTest, AWrongFormThatPassesTheHeaderCheckGivesWayToTheRightOne) {
  setenv("KESTRAL_CODEPAGE", "437", 1);
  std::string found;
  for (int i = 1; i <= 1500 && found.empty(); ++i) {
    // The archives are made a hundred at a time, until one serves.
    if (i % 100 == 1) {
      ASSERT_TRUE(Shell("for i in $(seq " + std::to_string(i) + " " + std::to_string(i + 99) +
                        "); do zip -q -0 -P \"$(printf 'P\\204sswort')\" d$i.zip src/small.txt || exit 1; done"));
    }
    std::string bytes = ziptest::ReadBytes(Path("d" + std::to_string(i) + ".zip"));
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    uint32_t crc = u16(14) | uint32_t(u16(16)) << 16;
    uint8_t header[zip::ZipCryptoHeaderBytes];
    std::memcpy(header, bytes.data() + 30 + u16(26) + u16(28), sizeof header);
    zip::ZipCryptoKeys keys;
    zip::ZipCryptoStart(keys, "P\xc3\xa4sswort");
    if (zip::ZipCryptoCheckHeader(keys, header, zip::ZipCryptoCheckByte(u16(6), crc, u16(10))))
      found = "d" + std::to_string(i) + ".zip";
  }
  if (found.empty()) GTEST_SKIP() << "no archive of 1500 whose header the wrong form passes";
  ExpectSourcesRead(found, "P\xc3\xa4sswort", 1);
  unsetenv("KESTRAL_CODEPAGE");
}

// Changes bytes of an archive (Python's struct), then reads it.
TEST_F(ReaderTest, DamageGivesItsStatus) {
  ASSERT_TRUE(Shell("zip -q -0 -P pw zc.zip src/small.txt && zip -q -0 one.zip src/small.txt"));
  if (ziptest::HaveTool("7zz")) {
    ASSERT_TRUE(Shell("7zz a -tzip -mm=Copy -mem=AES256 -ppw aes.zip src/random.bin"));
  }
  ASSERT_TRUE(Python(R"PY(
import struct
def patch(source, target, at, data):
    b = bytearray(open(source, "rb").read())
    if at < 0: at += len(b)
    b[at:at + len(data)] = data
    open(target, "wb").write(bytes(b))
# Encrypted bytes are random: a byte written over one could be the byte that was there.
def flip(source, target, at):
    b = bytearray(open(source, "rb").read())
    b[at] ^= 0xFF
    open(target, "wb").write(bytes(b))
one = open("one.zip", "rb").read()
local_name = 30
patch("one.zip", "crc.zip", 30 + len("src/small.txt") + 100, b"#")
patch("one.zip", "local_name.zip", local_name, b"X")
patch("one.zip", "local_signature.zip", 0, b"PK\x09\x09")
patch("one.zip", "count.zip", -12, struct.pack("<H", 2))
cd_at = struct.unpack("<I", one[-6:-2])[0]
patch("one.zip", "method.zip", 8, struct.pack("<H", 97))
patch("method.zip", "method.zip", cd_at + 10, struct.pack("<H", 97))
patch("one.zip", "outside.zip", cd_at + 42, struct.pack("<I", 0x7FFFFFF0))
patch("one.zip", "central_signature.zip", cd_at, b"PK\x01\x09")
flip("zc.zip", "zc_crc.zip", 30 + len("src/small.txt") + 12 + 50)
try:
    aes = open("aes.zip", "rb").read()
    flip("aes.zip", "aes_auth.zip", 30 + 11 + 11 + 18 + 1000)
except FileNotFoundError:
    pass
)PY"));
  using S = zip::Status;
  struct Row {
    const char* archive;
    std::vector<S> statuses;
  } rows[] = {
      {"crc.zip", {S::CrcError}},
      {"local_name.zip", {S::LocalMismatch}},
      {"local_signature.zip", {S::LocalMismatch}},
      {"count.zip", {S::DirectoryDamaged, S::Ok}},
      {"method.zip", {S::UnsupportedMethod}},
      {"outside.zip", {S::EntryOutside}},
      {"central_signature.zip", {S::NotAnArchive}},   // no directory where the record says
      {"zc_crc.zip", {S::CrcError}},
  };
  for (const Row& row : rows) EXPECT_EQ(Statuses(row.archive, "pw"), row.statuses) << row.archive;

  if (ziptest::HaveTool("7zz")) {
    EXPECT_EQ(Statuses("aes_auth.zip", "pw"), std::vector<S>{S::AuthError});
  }
}

// Archives cut at every length, and with each byte of the directory changed: a status, never a
// crash or a hang.
TEST_F(ReaderTest, CutAndChangedArchivesNeverCrash) {
  ASSERT_TRUE(Shell("zip -q -0 -P pw a.zip src/small.txt src/empty && zip -q -9 -r b.zip src"));
  for (const char* name : {"a.zip", "b.zip"}) {
    std::string bytes = ziptest::ReadBytes(Path(name));
    size_t step = bytes.size() > 4096 ? bytes.size() / 257 : 1;
    for (size_t length = 0; length < bytes.size(); length += step) {
      ziptest::WriteBytes(Path("cut.zip"), bytes.substr(0, length));
      std::vector<ReadResult> results;
      zip::Status status = ReadAll(Path("cut.zip"), results, "pw");
      EXPECT_TRUE(status != zip::Status::Ok || !results.empty() || length == 0);
    }
  }
  std::string bytes = ziptest::ReadBytes(Path("a.zip"));
  size_t directory = zip::Get32(ziptest::Bytes(bytes) + bytes.size() - 6);
  for (size_t at = directory; at < bytes.size(); ++at) {
    for (uint8_t value : {0x00, 0xFF, 0x80}) {
      std::string changed = bytes;
      changed[at] = static_cast<char>(value);
      ziptest::WriteBytes(Path("changed.zip"), changed);
      std::vector<ReadResult> results;
      ReadAll(Path("changed.zip"), results, "pw");
      for (const ReadResult& result : results)
        if (result.status == zip::Status::Ok) {
          EXPECT_TRUE(result.data == Source(result.name)) << at;
        }
    }
  }
}

// Two directory entries on one local header share their data, as a zip bomb does.
TEST_F(ReaderTest, OverlappingEntriesAreRefused) {
  ASSERT_TRUE(Shell("zip -q -0 one.zip src/small.txt"));
  ASSERT_TRUE(Python(R"PY(
import struct
b = open("one.zip", "rb").read()
end = b[-22:]
cd_size, cd_at = struct.unpack("<II", end[12:20])
central = b[cd_at:cd_at + cd_size]
end = end[:8] + struct.pack("<HHII", 2, 2, 2 * cd_size, cd_at) + end[20:]
open("twice.zip", "wb").write(b[:cd_at] + central + central + end)
)PY"));
  std::vector<ReadResult> results;
  ASSERT_EQ(ReadAll(Path("twice.zip"), results), zip::Status::Ok);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].status, zip::Status::Ok);
  EXPECT_EQ(results[1].status, zip::Status::Overlap);
  // Spans that touch merge; any shared byte is an overlap.
  zip::OverlapGuard guard;
  EXPECT_EQ(zip::ClaimSpan(guard, 100, 200), zip::Status::Ok);
  EXPECT_EQ(zip::ClaimSpan(guard, 0, 100), zip::Status::Ok);
  EXPECT_EQ(zip::ClaimSpan(guard, 300, 400), zip::Status::Ok);
  EXPECT_EQ(zip::ClaimSpan(guard, 200, 300), zip::Status::Ok);
  EXPECT_EQ(guard.spans.size(), 1u);
  EXPECT_EQ(zip::ClaimSpan(guard, 399, 401), zip::Status::Overlap);
  EXPECT_EQ(zip::ClaimSpan(guard, 400, 401), zip::Status::Ok);
}

// More entries than 16 bits count: the zip64 end record gives the count.
TEST_F(ReaderTest, SeventyThousandEntries) {
  ASSERT_TRUE(Python("import zipfile\n"
                     "with zipfile.ZipFile('many.zip', 'w') as z:\n"
                     "    for i in range(70000): z.writestr('d/%05d' % i, b'%d' % i)\n"));
  zip::Archive archive;
  ASSERT_EQ(zip::OpenArchive(Path("many.zip"), archive), zip::Status::Ok);
  EXPECT_TRUE(archive.end.zip64);
  EXPECT_EQ(zip::CheckDirectory(archive), zip::Status::Ok);
  zip::DirectoryCursor cursor;
  zip::StartDirectory(archive, cursor);
  zip::Entry entry;
  uint64_t count = 0;
  std::string last;
  while (zip::NextEntry(cursor, entry) == zip::Status::Ok) {
    ++count;
    last = entry.rawName;
  }
  EXPECT_EQ(count, 70000u);
  EXPECT_EQ(last, "d/69999");
  zip::CloseArchive(archive);
}

// Info-ZIP's time and owner fields give the source file's modification time and owner.
TEST_F(ReaderTest, UnixTimeAndOwnerFields) {
  ASSERT_TRUE(Shell("touch -d '2021-03-04 05:06:07 UTC' src/small.txt && zip -q one.zip src/small.txt"));
  zip::Archive archive;
  ASSERT_EQ(zip::OpenArchive(Path("one.zip"), archive), zip::Status::Ok);
  zip::DirectoryCursor cursor;
  zip::StartDirectory(archive, cursor);
  zip::Entry entry;
  ASSERT_EQ(zip::NextEntry(cursor, entry), zip::Status::Ok);
  zip::UnixTimes times;
  zip::ParseUnixExtras(entry.extra, times);
  struct stat info;
  ASSERT_EQ(stat(Path("src/small.txt").c_str(), &info), 0);
  EXPECT_TRUE(times.hasModified);
  EXPECT_EQ(times.modified, info.st_mtime);
  EXPECT_TRUE(times.hasOwner);
  if (times.hasOwner) {
    EXPECT_EQ(times.uid, info.st_uid);
    EXPECT_EQ(times.gid, info.st_gid);
  }
  zip::CloseArchive(archive);
}

TEST_F(ReaderTest, SplitArchiveIsRefusedByName) {
  ASSERT_TRUE(Shell("zip -q -0 -s 64k split.zip src/random.bin"));
  zip::Archive archive;
  EXPECT_EQ(zip::OpenArchive(Path("split.zip"), archive), zip::Status::MultiDisk);
  zip::CloseArchive(archive);
  EXPECT_STREQ(zip::StatusText(zip::Status::MultiDisk), "an archive spanning several disks is not read");
}

}  // namespace
