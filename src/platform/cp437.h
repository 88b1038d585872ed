// Code page 437: the glyph of every byte, and the byte of a typed Unicode character.
#pragma once
#include <cstdint>
#include <string>

namespace platform {
char32_t Cp437ToUnicode(uint8_t byte);
// The CP437 byte showing this character; false when the code page has none.
bool UnicodeToCp437(char32_t ch, uint8_t& byte);
// The character in UTF-8, appended to out.
void AppendUtf8(std::string& out, char32_t ch);
}  // namespace platform
