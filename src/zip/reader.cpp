// One entry's data: local header, decryption, decoder, then the CRC and the AES code.
#include "zip/reader.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "zip/code_pages.h"
#include "zip/crypto/winzip_aes.h"
#include "zip/crypto/zipcrypto.h"
#include "zip/methods/method.h"

namespace zip {

namespace {

constexpr size_t ChunkBytes = 256 << 10;

// Buffers kept per thread, so that thousands of small entries do not each map fresh memory.
thread_local std::vector<uint8_t> InputBuffer, OutputBuffer;
struct InflaterHolder {
  libdeflate_decompressor* inflater = nullptr;
  ~InflaterHolder() {
    if (inflater) libdeflate_free_decompressor(inflater);
  }
};
thread_local InflaterHolder Inflater;

uint8_t* Buffer(std::vector<uint8_t>& buffer, size_t bytes) {
  if (buffer.size() < bytes) buffer.resize(bytes);
  return buffer.data();
}

struct Decryption {
  enum class Kind { None, ZipCrypto, Aes } kind = Kind::None;
  ZipCryptoKeys keys;
  AesState aes;
  uint64_t dataAt = 0, dataLength = 0;   // the compressed stream, after any header
  uint8_t storedMac[AesMacBytes] = {};
  int form = 0;            // the form of the password whose header check passed
  bool laterFormFits = false;  // a later form passes the check too (one in 256 by chance)
};

// The encryption header checked with each form of the password in turn.
Status StartDecryption(const Archive& archive, const Entry& entry, const EntryPlace& place,
                       const ReadOptions& options, Decryption& crypt, int firstForm = 0) {
  crypt.dataAt = place.dataAt;
  crypt.dataLength = entry.compressedSize;
  if (!EntryEncrypted(entry)) return Status::Ok;
  if (!options.hasPassword) return Status::NeedPassword;
  std::string forms[2];
  int count = PasswordForms(options.password, forms);
  if (entry.aes) {
    size_t saltBytes = AesSaltBytes(entry.aesField.strength);
    size_t overhead = saltBytes + AesVerifierBytes + AesMacBytes;
    if (entry.compressedSize < overhead) return Status::Truncated;
    uint8_t head[16 + AesVerifierBytes];
    if (!ReadSource(archive.source, place.dataAt, head, saltBytes + AesVerifierBytes) ||
        !ReadSource(archive.source, place.dataEnd - AesMacBytes, crypt.storedMac, AesMacBytes))
      return Status::ReadError;
    crypt.kind = Decryption::Kind::Aes;
    crypt.dataAt += saltBytes + AesVerifierBytes;
    crypt.dataLength -= overhead;
    for (int i = 0; i < count; ++i)
      if (AesStart(crypt.aes, entry.aesField.strength, forms[i], head, head + saltBytes)) return Status::Ok;
    return Status::WrongPassword;
  }
  if (entry.compressedSize < ZipCryptoHeaderBytes) return Status::Truncated;
  uint8_t stored[ZipCryptoHeaderBytes];
  if (!ReadSource(archive.source, place.dataAt, stored, sizeof stored)) return Status::ReadError;
  crypt.kind = Decryption::Kind::ZipCrypto;
  crypt.dataAt += ZipCryptoHeaderBytes;
  crypt.dataLength -= ZipCryptoHeaderBytes;
  uint8_t check = ZipCryptoCheckByte(entry.flags, entry.crc, entry.dosTime);
  // The one-byte check lets a wrong form through once in 256: a later form that passes too is
  // noted, so that a read that then fails its CRC can try it.
  bool found = false;
  for (int i = count - 1; i >= firstForm; --i) {
    uint8_t header[ZipCryptoHeaderBytes];
    std::memcpy(header, stored, sizeof header);
    ZipCryptoKeys keys;
    ZipCryptoStart(keys, forms[i]);
    if (!ZipCryptoCheckHeader(keys, header, check)) continue;
    crypt.laterFormFits = found;
    crypt.keys = keys;
    crypt.form = i;
    found = true;
  }
  return found ? Status::Ok : Status::WrongPassword;
}

// The stream after any encryption header, a chunk at a time: straight from the mapping when it
// needs no decryption, else copied and decrypted.
struct InputStream {
  const Archive& archive;
  Decryption& crypt;
  uint64_t done = 0;
  // The next chunk; nullptr on a read error.
  const uint8_t* Next(size_t& size) {
    size = static_cast<size_t>(std::min<uint64_t>(ChunkBytes, crypt.dataLength - done));
    uint64_t at = crypt.dataAt + done;
    const uint8_t* chunk;
    if (archive.source.bytes && crypt.kind == Decryption::Kind::None) {
      chunk = archive.source.bytes + at;
    } else {
      uint8_t* buffer = Buffer(InputBuffer, ChunkBytes);
      if (size > 0 && !ReadSource(archive.source, at, buffer, size)) return nullptr;
      if (crypt.kind == Decryption::Kind::ZipCrypto) ZipCryptoDecrypt(crypt.keys, buffer, size);
      if (crypt.kind == Decryption::Kind::Aes) AesDecrypt(crypt.aes, buffer, size);
      chunk = buffer;
    }
    done += size;
    NoteBytesRead(archive, size);
    return chunk;
  }
};

struct Output {
  const ReadOptions& options;
  uint64_t bound, written = 0;
  uint32_t crc = 0;
  bool Take(const uint8_t* data, size_t size) {
    crc = libdeflate_crc32(crc, data, size);
    written += size;
    return !options.sink || options.sink(options.sinkContext, data, size);
  }
};

Status CopyStored(InputStream& input, Output& output) {
  if (input.crypt.dataLength != output.bound) return Status::DataCorrupt;
  while (input.done < input.crypt.dataLength) {
    size_t size;
    const uint8_t* chunk = input.Next(size);
    if (!chunk) return Status::ReadError;
    if (!output.Take(chunk, size)) return Status::Stopped;
  }
  return Status::Ok;
}

Status Decode(const DecoderOps& ops, const Entry& entry, InputStream& input, Output& output) {
  MethodParams params;
  params.method = EntryMethod(entry);
  params.flags = entry.flags;
  params.compressedSize = input.crypt.dataLength;
  params.uncompressedSize = entry.uncompressedSize;
  void* state = nullptr;
  if (!ops.init(&state, params)) return Status::OutOfMemory;
  uint8_t* out = Buffer(OutputBuffer, ChunkBytes);
  DecodeBuffers buffers;
  Status status = Status::Ok;
  for (;;) {
    if (buffers.inUsed == buffers.inSize && input.done < input.crypt.dataLength) {
      buffers.in = input.Next(buffers.inSize);
      buffers.inUsed = 0;
      if (!buffers.in) {
        status = Status::ReadError;
        break;
      }
    }
    buffers.inputEnd = input.done == input.crypt.dataLength;
    uint64_t room = output.bound - output.written;
    // One byte of room past the bound shows a decoder that would write more.
    buffers.out = out;
    buffers.outSize = static_cast<size_t>(std::min<uint64_t>(ChunkBytes, room == 0 ? 1 : room));
    buffers.outUsed = 0;
    size_t inBefore = buffers.inUsed;
    DecodeStatus decoded = ops.feed(state, buffers);
    if (buffers.outUsed > room) {
      status = Status::DataCorrupt;
      break;
    }
    if (buffers.outUsed > 0 && !output.Take(out, buffers.outUsed)) {
      status = Status::Stopped;
      break;
    }
    if (decoded == DecodeStatus::Done) break;
    if (decoded == DecodeStatus::Corrupt) {
      status = Status::DataCorrupt;
      break;
    }
    if (decoded == DecodeStatus::NeedInput && buffers.inputEnd && buffers.inUsed == buffers.inSize) {
      status = Status::Truncated;
      break;
    }
    // Fresh input or room was given: a decoder that takes none and gives none would never end.
    if (buffers.outUsed == 0 && buffers.inUsed == inBefore) {
      status = Status::DataCorrupt;
      break;
    }
  }
  ops.end(state);
  return status;
}

Status FinishChecks(const Entry& entry, Decryption& crypt, const Output& output) {
  if (crypt.kind == Decryption::Kind::Aes) {
    uint8_t mac[AesMacBytes];
    AesFinish(crypt.aes, mac);
    if (std::memcmp(mac, crypt.storedMac, AesMacBytes) != 0) return Status::AuthError;
  }
  if (output.written != entry.uncompressedSize) return Status::SizeMismatch;
  bool crcStored = !(entry.aes && entry.aesField.version == 2);
  if (crcStored && output.crc != entry.crc) return Status::CrcError;
  return Status::Ok;
}

// What is not read here is said before the entry's headers are looked at.
Status Readable(const Entry& entry) {
  bool strong = entry.flags & (FlagStrongEncryption | FlagMaskedLocal);
  if (EntryEncrypted(entry) && (strong || (entry.method == MethodAes && !entry.aes)))
    return Status::UnsupportedEncryption;
  if (!EntryEncrypted(entry) && entry.method == MethodAes) return Status::UnsupportedEncryption;
  uint16_t method = EntryMethod(entry);
  return method == MethodStored || FindDecoder(method, entry.flags) ? Status::Ok : Status::UnsupportedMethod;
}

// A readable entry's place, found and claimed.
Status PlaceEntry(const Archive& archive, const Entry& entry, const ReadOptions& options, EntryPlace& place) {
  Status status = Readable(entry);
  if (status != Status::Ok) return status;
  status = LocateEntry(archive, entry, place);
  NoteBytesRead(archive, place.spanEnd - place.headerAt);
  if (status != Status::Ok) return status;
  return options.guard ? ClaimSpan(*options.guard, place.headerAt, place.spanEnd) : Status::Ok;
}

// The AES code covers every encrypted byte: those the decoder left unread are taken too.
void HashRest(InputStream& input) {
  while (input.crypt.kind == Decryption::Kind::Aes && input.done < input.crypt.dataLength) {
    size_t size;
    if (!input.Next(size)) return;
  }
}

Status ReadWith(const Archive& archive, const Entry& entry, const ReadOptions& options, Decryption& crypt) {
  uint16_t method = EntryMethod(entry);
  const DecoderOps* ops = method == MethodStored ? nullptr : FindDecoder(method, entry.flags);
  InputStream input{archive, crypt};
  Output output{options, entry.uncompressedSize};
  Status status = ops ? Decode(*ops, entry, input, output) : CopyStored(input, output);
  if (status == Status::Ok) {
    HashRest(input);
    status = FinishChecks(entry, crypt, output);
  }
  return status;
}

bool FailedItsData(Status status) {
  return status == Status::CrcError || status == Status::DataCorrupt || status == Status::SizeMismatch;
}

Status ReadPlaced(const Archive& archive, const Entry& entry, const ReadOptions& options,
                  const EntryPlace& place) {
  Decryption crypt;
  Status status = StartDecryption(archive, entry, place, options, crypt);
  // Where two forms of the password pass the header check, the data tells which is right: a
  // check without output first, so the sink only ever gets the data of the right one.
  while (status == Status::Ok && crypt.laterFormFits) {
    ReadOptions check = options;
    check.sink = nullptr;
    Decryption trial = crypt;
    if (!FailedItsData(ReadWith(archive, entry, check, trial))) break;
    status = StartDecryption(archive, entry, place, options, crypt, crypt.form + 1);
  }
  return status == Status::Ok ? ReadWith(archive, entry, options, crypt) : status;
}

struct BufferSink {
  uint8_t* out;
  size_t size, used = 0;
};

bool CopyToBuffer(void* context, const uint8_t* data, size_t size) {
  BufferSink& sink = *static_cast<BufferSink*>(context);
  if (size > sink.size - sink.used) return false;
  std::memcpy(sink.out + sink.used, data, size);
  sink.used += size;
  return true;
}

Status InflateInPlace(const Archive& archive, const Entry& entry, const EntryPlace& place, uint8_t* out) {
  if (!Inflater.inflater) Inflater.inflater = libdeflate_alloc_decompressor();
  if (!Inflater.inflater) return Status::OutOfMemory;
  size_t produced = 0;
  libdeflate_result result = libdeflate_deflate_decompress(
      Inflater.inflater, archive.source.bytes + place.dataAt, entry.compressedSize, out, entry.uncompressedSize, &produced);
  NoteBytesRead(archive, entry.compressedSize);
  if (result != LIBDEFLATE_SUCCESS) return Status::DataCorrupt;
  if (produced != entry.uncompressedSize) return Status::SizeMismatch;
  return libdeflate_crc32(0, out, produced) == entry.crc ? Status::Ok : Status::CrcError;
}

}  // namespace

Status ReadEntry(const Archive& archive, const Entry& entry, const ReadOptions& options) {
  EntryPlace place;
  Status status = PlaceEntry(archive, entry, options, place);
  return status == Status::Ok ? ReadPlaced(archive, entry, options, place) : status;
}

Status ReadEntryInto(const Archive& archive, const Entry& entry, const ReadOptions& options,
                     uint8_t* out, size_t outSize) {
  if (outSize < entry.uncompressedSize) return Status::Stopped;
  EntryPlace place;
  Status status = PlaceEntry(archive, entry, options, place);
  if (status != Status::Ok) return status;
  if (archive.source.bytes && !EntryEncrypted(entry) && entry.method == MethodDeflated)
    return InflateInPlace(archive, entry, place, out);
  BufferSink sink{out, static_cast<size_t>(entry.uncompressedSize)};
  ReadOptions into = options;
  into.sink = CopyToBuffer;
  into.sinkContext = &sink;
  return ReadPlaced(archive, entry, into, place);
}

int PasswordForms(std::string_view typed, std::string forms[2]) {
  forms[0].assign(typed);
  if (Utf8ToCodePage(OemCodePage(), typed, forms[1]) && forms[1] != forms[0]) return 2;
  return 1;
}

const char* EntryMethodWords(const Entry& entry) {
  const DecoderOps* ops = FindDecoder(EntryMethod(entry), entry.flags);
  return ops ? ops->plainName : MethodPlainName(EntryMethod(entry));
}

}  // namespace zip
