#include "defaults/text_file.h"

#include "defaults/defaults.h"
#include "platform/platform.h"

using platform::Host;

TextFile SharedTextFile;

namespace {
constexpr int CtrlZ = 26;
constexpr int CarriageReturn = 13;
constexpr int LineFeed = 10;
constexpr size_t ReadChunk = 4096;

// The next byte of the file without taking it, or -1 when there is none.
int PeekByte() {
  TextFile& f = SharedTextFile;
  if (!f.reading || f.handle < 0) return -1;
  if (f.position >= f.buffer.size() && !f.atEnd) {
    f.buffer.resize(ReadChunk);
    int64_t got = Host().files->Read(f.handle, f.buffer.data(), ReadChunk);
    f.buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
    f.position = 0;
    if (got <= 0) f.atEnd = true;  // a read error ends the data, and the file counts as failed
    if (got < 0) f.failed = true;
  }
  if (f.position >= f.buffer.size()) return -1;
  return static_cast<unsigned char>(f.buffer[f.position]);
}

void TakeByte() { ++SharedTextFile.position; }
}  // namespace

bool OpenTextFile(const std::string& name, char mode, unsigned permissions) {
  if (SharedTextFile.handle >= 0) CloseTextFile();
  TextFile fresh;
  fresh.name = Cut(name, TextFileNameLength);
  fresh.reading = mode == 'L';
  // Only a plain file is read: a directory would read as an empty file, a pipe would wait forever.
  platform::FileServices& files = *Host().files;
  if (mode == 'N') {
    fresh.handle = files.CreateNewFile(fresh.name, permissions);
  } else if (!fresh.reading) {
    fresh.handle = files.CreateFile(fresh.name, permissions);
  } else {
    platform::FileInfo info = files.Stat(fresh.name);
    fresh.missing = platform::Missing(info) || (info.exists && !info.isRegular);
    if (info.isRegular) fresh.handle = files.OpenRead(fresh.name);
  }
  SharedTextFile = fresh;
  return SharedTextFile.handle >= 0;
}

bool TextFileAtEnd() {
  int c = PeekByte();
  return c < 0 || c == CtrlZ;
}

std::string ReadTextLine(size_t maxLength) {
  std::string line;
  for (;;) {
    int c = PeekByte();
    if (c < 0 || c == CtrlZ) break;  // Ctrl-Z stays in place: the data ends there for good
    TakeByte();
    if (c == CarriageReturn) {
      if (PeekByte() == LineFeed) TakeByte();
      break;
    }
    if (line.size() < maxLength) line += static_cast<char>(c);
  }
  return line;
}

bool WriteTextLine(const std::string& line) {
  TextFile& f = SharedTextFile;
  if (f.reading || f.handle < 0) return false;
  std::string bytes = line + "\r\n";
  int64_t written = Host().files->Write(f.handle, bytes.data(), bytes.size());
  if (written != static_cast<int64_t>(bytes.size())) f.failed = true;
  return !f.failed;
}

bool SyncTextFile() {
  TextFile& f = SharedTextFile;
  if (f.handle < 0) return false;
  if (!Host().files->Sync(f.handle)) f.failed = true;
  return !f.failed;
}

bool CloseTextFile() {
  TextFile& f = SharedTextFile;
  if (f.handle < 0) return false;
  if (!Host().files->Close(f.handle)) f.failed = true;
  bool ok = !f.failed;
  SharedTextFile = TextFile();
  return ok;
}
