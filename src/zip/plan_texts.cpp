#include "zip/plan_texts.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace zip {

PlanTexts::PlanTexts(PlanTexts&& other) noexcept { *this = std::move(other); }

PlanTexts& PlanTexts::operator=(PlanTexts&& other) noexcept {
  if (this == &other) return *this;
  std::free(bytes);
  bytes = std::exchange(other.bytes, nullptr);
  size = std::exchange(other.size, 0);
  room = std::exchange(other.room, 0);
  last = std::exchange(other.last, TextRef{});
  failed = std::exchange(other.failed, false);
  return *this;
}

PlanTexts::~PlanTexts() { std::free(bytes); }

namespace {

bool MakeRoom(PlanTexts& texts, size_t more) {
  if (texts.size + more <= texts.room) return true;
  size_t room = texts.room < 4096 ? 4096 : texts.room;
  while (room < texts.size + more) room += room / 2;
  char* grown = static_cast<char*>(std::realloc(texts.bytes, room));
  if (!grown) return false;
  texts.bytes = grown;
  texts.room = room;
  return true;
}

}  // namespace

TextRef PutText(PlanTexts& texts, std::string_view text) {
  if (text.size() > kLongestText) text = text.substr(0, kLongestText);
  if (text == TextOf(texts, texts.last)) return texts.last;
  if (!MakeRoom(texts, text.size() + 1)) {
    texts.failed = true;
    return TextRef{};
  }
  TextRef ref;
  ref.at = texts.size;
  ref.length = text.size();
  if (!text.empty()) std::memcpy(texts.bytes + texts.size, text.data(), text.size());
  texts.bytes[texts.size + text.size()] = '\0';
  texts.size += text.size() + 1;
  texts.last = ref;
  return ref;
}

void FitTexts(PlanTexts& texts) {
  if (!texts.bytes || texts.room == texts.size) return;
  char* fitted = static_cast<char*>(std::realloc(texts.bytes, texts.size));
  if (!fitted) return;
  texts.bytes = fitted;
  texts.room = texts.size;
}

std::string_view TextOf(const PlanTexts& texts, TextRef ref) {
  if (!texts.bytes || ref.at + ref.length >= texts.size) return {};
  return std::string_view(texts.bytes + ref.at, ref.length);
}

const char* CTextOf(const PlanTexts& texts, TextRef ref) {
  if (!texts.bytes || ref.at >= texts.size) return "";
  return texts.bytes + ref.at;
}

}  // namespace zip
