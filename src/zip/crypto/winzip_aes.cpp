// WinZip AES: keys and verifier from PBKDF2-HMAC-SHA1, AES-CTR with a little-endian counter,
// HMAC-SHA1 over the encrypted data.
#include "zip/crypto/winzip_aes.h"

#include <nettle/memxor.h>
#include <nettle/pbkdf2.h>

#include <algorithm>
#include <cstring>

#include "zip/crypto/random_bytes.h"

namespace zip {

namespace {

constexpr unsigned Rounds = 1000;

size_t KeyBytes(uint8_t strength) { return strength >= 1 && strength <= 3 ? 8 + 8 * strength : 0; }

// Keys: the AES key, the HMAC key, then the 2-byte verifier.
void DeriveKeys(AesState& state, uint8_t strength, std::string_view password, const uint8_t* salt,
                uint8_t verifier[AesVerifierBytes]) {
  size_t keyBytes = KeyBytes(strength);
  uint8_t derived[2 * 32 + 2];
  pbkdf2_hmac_sha1(password.size(), reinterpret_cast<const uint8_t*>(password.data()), Rounds,
                   AesSaltBytes(strength), salt, 2 * keyBytes + 2, derived);
  state.strength = strength;
  if (strength == 1) aes128_set_encrypt_key(&state.cipher.k128, derived);
  if (strength == 2) aes192_set_encrypt_key(&state.cipher.k192, derived);
  if (strength == 3) aes256_set_encrypt_key(&state.cipher.k256, derived);
  hmac_sha1_set_key(&state.mac, keyBytes, derived + keyBytes);
  std::memcpy(verifier, derived + 2 * keyBytes, AesVerifierBytes);
  std::memset(state.counter, 0, sizeof state.counter);
  state.streamUsed = sizeof state.stream;
  std::memset(derived, 0, sizeof derived);
}

constexpr size_t BatchBlocks = 64;

void Increment(uint8_t counter[16]) {
  for (int i = 0; i < 16; ++i)
    if (++counter[i] != 0) break;
}

void Encrypt(AesState& state, size_t bytes, uint8_t* out, const uint8_t* in) {
  if (state.strength == 1) aes128_encrypt(&state.cipher.k128, bytes, out, in);
  if (state.strength == 2) aes192_encrypt(&state.cipher.k192, bytes, out, in);
  if (state.strength == 3) aes256_encrypt(&state.cipher.k256, bytes, out, in);
}

// Whole blocks are taken a batch at a time, so AES runs over many counters in one call.
void ApplyStream(AesState& state, uint8_t* data, size_t size) {
  while (size > 0 && state.streamUsed < sizeof state.stream) {
    *data++ ^= state.stream[state.streamUsed++];
    --size;
  }
  uint8_t counters[BatchBlocks * 16], stream[BatchBlocks * 16];
  while (size >= 16) {
    size_t blocks = std::min(BatchBlocks, size / 16);
    for (size_t i = 0; i < blocks; ++i) {
      Increment(state.counter);
      std::memcpy(counters + 16 * i, state.counter, 16);
    }
    Encrypt(state, 16 * blocks, stream, counters);
    memxor(data, stream, 16 * blocks);
    data += 16 * blocks;
    size -= 16 * blocks;
  }
  if (size > 0) {
    Increment(state.counter);
    Encrypt(state, 16, state.stream, state.counter);
    state.streamUsed = 0;
    while (size > 0) {
      *data++ ^= state.stream[state.streamUsed++];
      --size;
    }
  }
}

}  // namespace

size_t AesSaltBytes(uint8_t strength) { return strength >= 1 && strength <= 3 ? 4 + 4 * strength : 0; }

bool AesStart(AesState& state, uint8_t strength, std::string_view password, const uint8_t* salt,
              const uint8_t verifier[AesVerifierBytes]) {
  if (KeyBytes(strength) == 0) return false;
  uint8_t derived[AesVerifierBytes];
  DeriveKeys(state, strength, password, salt, derived);
  return std::memcmp(derived, verifier, AesVerifierBytes) == 0;
}

bool AesStartNew(AesState& state, uint8_t strength, std::string_view password, uint8_t* salt,
                 uint8_t verifier[AesVerifierBytes]) {
  size_t saltBytes = AesSaltBytes(strength);
  if (saltBytes == 0) return false;
  if (!FillRandom(salt, saltBytes)) return false;
  DeriveKeys(state, strength, password, salt, verifier);
  return true;
}

void AesDecrypt(AesState& state, uint8_t* data, size_t size) {
  hmac_sha1_update(&state.mac, size, data);
  ApplyStream(state, data, size);
}

void AesEncrypt(AesState& state, uint8_t* data, size_t size) {
  ApplyStream(state, data, size);
  hmac_sha1_update(&state.mac, size, data);
}

void AesFinish(AesState& state, uint8_t mac[AesMacBytes]) { hmac_sha1_digest(&state.mac, AesMacBytes, mac); }

}  // namespace zip
