// The texts of a plan's new entries (where each is read, its name, a link's target) in one
// block: a plan of many files holds each text once, without an allocation of its own. The
// block grows by realloc, which moves a large block by remapping it rather than copying, so
// its peak is its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zip {

// A text in the block: where it starts and its length.
struct TextRef {
  uint64_t at : 44 = 0;
  uint64_t length : 20 = 0;
};

constexpr size_t kLongestText = (size_t(1) << 20) - 1;

struct PlanTexts {
  char* bytes = nullptr;
  size_t size = 0, room = 0;
  TextRef last;         // the text put last, given again for the same text
  bool failed = false;  // a text found no room: the plan must not be written
  PlanTexts() = default;
  PlanTexts(const PlanTexts&) = delete;
  PlanTexts& operator=(const PlanTexts&) = delete;
  PlanTexts(PlanTexts&& other) noexcept;
  PlanTexts& operator=(PlanTexts&& other) noexcept;
  ~PlanTexts();
};

// Puts `text` (cut at kLongestText) into the block, ended by a NUL so that it can be opened as
// a path. A text the same as the one put last is not stored again. Out of memory: an empty
// text, and the block marked failed.
TextRef PutText(PlanTexts& texts, std::string_view text);
std::string_view TextOf(const PlanTexts& texts, TextRef ref);
// The block's spare room given back, once every text is in.
void FitTexts(PlanTexts& texts);
// The text as a C string (the NUL that follows it).
const char* CTextOf(const PlanTexts& texts, TextRef ref);

}  // namespace zip
