// Random bytes from the kernel, for salts and encryption headers.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zip {

// Fills `count` bytes; false (errno set) when the kernel gives none: a caller must not go on
// with bytes that are not random.
bool FillRandom(uint8_t* bytes, size_t count);

}  // namespace zip
