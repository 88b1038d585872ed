// The DOS methods no tool here writes (shrink, reduce, implode): each decoder against the
// tests' own encoders, whose archives unzip and 7-Zip read where they read the method (shrink
// and implode), and against tiny streams built by hand for the cases an encoder never makes.
#include "zip/encoders/bit_writer.h"
#include "zip/encoders/implode_encoder.h"
#include "zip/encoders/reduce_encoder.h"
#include "zip/encoders/shrink_encoder.h"
#include "zip/encoders/zip_writer.h"
#include "methods_support.h"

namespace {

using methods_test::Decode;
using zip::DecodeStatus;

// What unzip and 7-Zip make of a one-entry archive: both must give back `plain`.
void ExpectOraclesRead(uint16_t method, uint16_t flags, const std::string& plain,
                       const std::string& packed) {
  const std::string dir = methods_test::TempDir();
  methods_test::WriteFile(dir + "t.zip",
                          test_encoders::OneEntryZip("DATA.BIN", method, flags, plain, packed));
  EXPECT_EQ(methods_test::Run("cd " + dir + " && unzip -p t.zip > unzip.out"), 0);
  EXPECT_TRUE(methods_test::ReadFile(dir + "unzip.out") == plain) << "unzip";
  EXPECT_EQ(methods_test::Run("cd " + dir + " && 7zz x -so t.zip > 7zz.out"), 0);
  EXPECT_TRUE(methods_test::ReadFile(dir + "7zz.out") == plain) << "7zz";
  std::filesystem::remove_all(dir);
}

void ExpectDecodes(uint16_t method, uint16_t flags, const std::string& plain,
                   const std::string& packed) {
  auto whole = Decode(method, flags, packed, plain.size());
  EXPECT_EQ(whole.status, DecodeStatus::Done);
  EXPECT_TRUE(whole.out == plain);
  auto bytewise = Decode(method, flags, packed, plain.size(), 1, 7);
  EXPECT_EQ(bytewise.status, DecodeStatus::Done);
  EXPECT_TRUE(bytewise.out == plain);
  auto endApart = Decode(method, flags, packed, plain.size(), 4096, 65536, true);
  EXPECT_EQ(endApart.status, DecodeStatus::Done);
  EXPECT_TRUE(endApart.out == plain);
  // Cut, or declared shorter than it is: never Done.
  EXPECT_EQ(Decode(method, flags, packed.substr(0, packed.size() / 2), plain.size()).status,
            DecodeStatus::Corrupt);
  EXPECT_EQ(Decode(method, flags, packed, plain.size() + 1).status, DecodeStatus::Corrupt);
}

std::string Codes(std::initializer_list<std::pair<uint32_t, int>> codes) {
  test_encoders::BitWriter w;
  for (auto [code, bits] : codes) w.Put(code, bits);
  return w.Finish();
}

TEST(ShrinkMethod, OwnEncoderWithPartialClearsAsUnzipAnd7ZipRead) {
  const std::string plain = methods_test::SampleData(150000, 7);
  test_encoders::ShrinkEncoder encoder;
  const std::string packed = encoder.Encode(plain);
  EXPECT_GE(encoder.clears, 2);
  ExpectOraclesRead(1, 0, plain, packed);
  ExpectDecodes(1, 0, plain, packed);
}

TEST(ShrinkMethod, HandBuiltStreams) {
  // "a", then 257 and 258 each before the decoder made them: the last string and its first byte.
  EXPECT_EQ(Decode(1, 0, Codes({{'a', 9}, {257, 9}, {258, 9}}), 6).out, "aaaaaa");
  // A raised code size, then a 10-bit code.
  EXPECT_EQ(Decode(1, 0, Codes({{'x', 9}, {256, 9}, {1, 9}, {'y', 10}, {257, 10}}), 4).out,
            "xyxy");
  struct Row {
    const char* label;
    std::string stream;
    uint64_t size;
  } corrupt[] = {
      {"first code not a byte", Codes({{300, 9}}), 5},
      {"escape followed by 3", Codes({{'a', 9}, {256, 9}, {3, 9}, {'b', 9}}), 2},
      {"code size past 13", Codes({{'a', 9}, {256, 9}, {1, 9}, {256, 10}, {1, 10}, {256, 11},
                                   {1, 11}, {256, 12}, {1, 12}, {256, 13}, {1, 13}, {'b', 14}}),
       2},
      {"more bytes than declared", Codes({{'a', 9}, {257, 9}}), 2},
      {"nothing where bytes are declared", "", 1},
  };
  for (const Row& row : corrupt) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(Decode(1, 0, row.stream, row.size).status, DecodeStatus::Corrupt);
    EXPECT_EQ(Decode(1, 0, row.stream, row.size, 1, 1).status, DecodeStatus::Corrupt);
  }
}

TEST(ImplodeMethod, OwnEncoderInEachShapeAsUnzipAnd7ZipRead) {
  const std::string plain = methods_test::SampleData(40000, 5);
  for (uint16_t flags : {0, 2, 4, 6}) {
    SCOPED_TRACE(flags);
    const std::string packed = test_encoders::Implode(plain, flags);
    ExpectOraclesRead(6, flags, plain, packed);
    ExpectDecodes(6, flags, plain, packed);
  }
}

TEST(ImplodeMethod, BrokenTreesAndMatchesAreCorrupt) {
  test_encoders::BitWriter shortTree;
  shortTree.Put(0, 8);
  shortTree.Put(0x05, 8);  // one value where 64 are needed
  EXPECT_EQ(Decode(6, 0, shortTree.Finish(), 10).status, DecodeStatus::Corrupt);
  // Length and distance trees of 64 codes of 6 bits each (four runs of 16), a literal 'a', then
  // a match of 2 from one back.
  test_encoders::BitWriter literalAndMatch;
  for (int tree = 0; tree < 2; ++tree) {
    literalAndMatch.Put(3, 8);
    for (int run = 0; run < 4; ++run) literalAndMatch.Put(0xf5, 8);
  }
  literalAndMatch.Put(1, 1);
  literalAndMatch.Put('a', 8);
  literalAndMatch.Put(0, 1);
  literalAndMatch.Put(0, 6);
  literalAndMatch.Put(0x3f, 6);  // read inverted: code 0, value 0 of the distance tree (distance 1)
  literalAndMatch.Put(0x3f, 6);  // and of the length tree (length 2)
  const std::string stream = literalAndMatch.Finish();
  // Declared 2 long, the match of at least 2 comes where one byte is left.
  EXPECT_EQ(Decode(6, 0, stream, 2).status, DecodeStatus::Corrupt);
  // Declared 3 long, the match repeats 'a'.
  auto decoded = Decode(6, 0, stream, 3);
  EXPECT_EQ(decoded.status, DecodeStatus::Done);
  EXPECT_EQ(decoded.out, "aaa");
}

TEST(ReduceMethod, OwnEncoderAtEachFactor) {
  // No program here reads reduce: the encoder, written from the format's description apart
  // from the decoder, is the oracle, and the hand-built streams below pin the format itself.
  const std::string plain = methods_test::SampleData(40000, 3);
  for (int factor = 1; factor <= 4; ++factor) {
    SCOPED_TRACE(factor);
    for (int followers : {0, 1, 5, 63}) {
      const std::string packed = test_encoders::Reduce(plain, factor, followers);
      ExpectDecodes(uint16_t(1 + factor), 0, plain, packed);
    }
  }
}

// A stream whose follower sets are all empty: 256 counts of 0, then whole bytes.
std::string NoFollowers(std::initializer_list<uint8_t> bytes) {
  test_encoders::BitWriter w;
  for (int j = 0; j < 256; ++j) w.Put(0, 6);
  for (uint8_t byte : bytes) w.Put(byte, 8);
  return w.Finish();
}

TEST(ReduceMethod, HandBuiltStreams) {
  struct Row {
    const char* label;
    uint16_t method;
    std::string stream;
    std::string plain;
  } rows[] = {
      {"match of 4 from 4 back", 2, NoFollowers({'a', 'b', 'c', 'd', 144, 1, 3}), "abcdabcd"},
      {"DLE 0 is DLE", 2, NoFollowers({'x', 144, 0, 'y'}), "x\x90y"},
      {"factor 4: all-ones length takes a byte more", 5,
       NoFollowers({'z', 144, 0x0f, 2, 0}), "z" + std::string(0x0f + 2 + 3, 'z')},
      {"factor 2: distance high bits", 3,
       NoFollowers({'q', 144, 0x40 | 1, 0}), "q" + std::string(4, '\0')},
      {"before the start: zeros", 2, NoFollowers({144, 1, 9}), std::string(4, '\0')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    auto decoded = Decode(row.method, 0, row.stream, row.plain.size());
    EXPECT_EQ(decoded.status, DecodeStatus::Done);
    EXPECT_EQ(decoded.out, row.plain);
    EXPECT_EQ(Decode(row.method, 0, row.stream, row.plain.size(), 1, 1).out, row.plain);
  }
  // One follower for byte 0 ('A'), then an index of 1 bit: 1 is past the set.
  test_encoders::BitWriter w;
  for (int j = 255; j >= 0; --j) {
    w.Put(j == 0 ? 1 : 0, 6);
    if (j == 0) w.Put('A', 8);
  }
  w.Put(0, 1);
  w.Put(1, 1);
  EXPECT_EQ(Decode(2, 0, w.Finish(), 1).status, DecodeStatus::Corrupt);
  // A match running past the declared size.
  EXPECT_EQ(Decode(2, 0, NoFollowers({'a', 144, 1, 0}), 3).status, DecodeStatus::Corrupt);
}

}  // namespace
