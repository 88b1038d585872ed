// Traditional PKWARE encryption, as the format's description gives it.
#include "zip/crypto/zipcrypto.h"

#include <zlib.h>

#include "zip/crypto/random_bytes.h"

namespace zip {

namespace {

const z_crc_t* CrcTable() {
  static const z_crc_t* table = get_crc_table();
  return table;
}

uint32_t Crc32Byte(uint32_t crc, uint8_t byte) { return CrcTable()[(crc ^ byte) & 0xFF] ^ (crc >> 8); }

void Stir(ZipCryptoKeys& keys, uint8_t plain) {
  keys.k0 = Crc32Byte(keys.k0, plain);
  keys.k1 = (keys.k1 + (keys.k0 & 0xFF)) * 134775813 + 1;
  keys.k2 = Crc32Byte(keys.k2, static_cast<uint8_t>(keys.k1 >> 24));
}

uint8_t StreamByte(const ZipCryptoKeys& keys) {
  uint32_t temp = (keys.k2 | 2) & 0xFFFF;
  return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
}

}  // namespace

void ZipCryptoStart(ZipCryptoKeys& keys, std::string_view password) {
  keys = ZipCryptoKeys();
  for (char c : password) Stir(keys, static_cast<uint8_t>(c));
}

void ZipCryptoDecrypt(ZipCryptoKeys& keys, uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    data[i] ^= StreamByte(keys);
    Stir(keys, data[i]);
  }
}

void ZipCryptoEncrypt(ZipCryptoKeys& keys, uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t plain = data[i];
    data[i] ^= StreamByte(keys);
    Stir(keys, plain);
  }
}

bool ZipCryptoCheckHeader(ZipCryptoKeys& keys, uint8_t header[ZipCryptoHeaderBytes], uint8_t checkByte) {
  ZipCryptoDecrypt(keys, header, ZipCryptoHeaderBytes);
  return header[ZipCryptoHeaderBytes - 1] == checkByte;
}

uint8_t ZipCryptoCheckByte(uint16_t flags, uint32_t crc, uint16_t dosTime) {
  return (flags & 0x0008) ? static_cast<uint8_t>(dosTime >> 8) : static_cast<uint8_t>(crc >> 24);
}

bool ZipCryptoMakeHeader(ZipCryptoKeys& keys, uint8_t checkByte, uint8_t header[ZipCryptoHeaderBytes]) {
  if (!FillRandom(header, ZipCryptoHeaderBytes - 1)) return false;
  header[ZipCryptoHeaderBytes - 1] = checkByte;
  ZipCryptoEncrypt(keys, header, ZipCryptoHeaderBytes);
  return true;
}

}  // namespace zip
