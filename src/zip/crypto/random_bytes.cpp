#include "zip/crypto/random_bytes.h"

#include <sys/random.h>

#include <cerrno>

namespace zip {

bool FillRandom(uint8_t* bytes, size_t count) {
  size_t got = 0;
  while (got < count) {
    ssize_t n = getrandom(bytes + got, count - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

}  // namespace zip
