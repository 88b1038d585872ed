// Traditional PKWARE encryption: three keys stirred by the password and the data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zip {

constexpr size_t ZipCryptoHeaderBytes = 12;

struct ZipCryptoKeys {
  uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
};

void ZipCryptoStart(ZipCryptoKeys& keys, std::string_view password);
void ZipCryptoDecrypt(ZipCryptoKeys& keys, uint8_t* data, size_t size);
void ZipCryptoEncrypt(ZipCryptoKeys& keys, uint8_t* data, size_t size);
// Decrypts the 12-byte header in place; true when its last byte is checkByte: the CRC's high
// byte, or the DOS time's high byte for an entry with a data descriptor (flag bit 3).
bool ZipCryptoCheckHeader(ZipCryptoKeys& keys, uint8_t header[ZipCryptoHeaderBytes], uint8_t checkByte);
// The check byte an entry's header carries.
uint8_t ZipCryptoCheckByte(uint16_t flags, uint32_t crc, uint16_t dosTime);
// An encrypted header for a new entry (random bytes from the system, then the check byte);
// false when the system gives no random bytes.
bool ZipCryptoMakeHeader(ZipCryptoKeys& keys, uint8_t checkByte, uint8_t header[ZipCryptoHeaderBytes]);

}  // namespace zip
