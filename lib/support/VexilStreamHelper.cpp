/*
 * Reads and writes typed values in a byte buffer held in memory, with one position shared by
 * reading and writing. LoadFromFile fills the buffer from a regular file; the typed methods then
 * go through Read, ReadBuffer, ReadString or Write, which move the position. Numbers are stored
 * little-endian unless a method's name says Rev, and strings usually follow a 32-bit byte count.
 * Nothing in the data describes its type, so values must be read in the order and with the kinds
 * they were written.
 */
#include "VexilStreamHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ByteOrder.h"
#include "VexilAnsi.h"
#include "VexilErrors.h"
#include "VexilTPU.h"

namespace vexil {
namespace {

constexpr std::string_view kCheckPoint = "<*>Checkpoint<*>";

}  // namespace

void TVexilStream::LoadFromFile(const std::string& path) {
  // O_NONBLOCK: a FIFO put at the name must not make the open wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw EFileOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
  // Closes the descriptor on each way out from here, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Only regular files: a FIFO or device would block or never end.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    throw EFileOpenError("Cannot open file \"" + path + "\". Not a regular file.");
  // The size is checked before anything is allocated: a sparse file may claim gigabytes.
  if (FileTooLargeMsg(static_cast<std::uint64_t>(st.st_size), path))
    throw EFileOpenError(FileTooLargeText(path));
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  // One read may deliver less than asked for, and a signal may interrupt it, so the loop goes on
  // until the buffer is full or the file ends.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EFileOpenError("Cannot read file \"" + path + "\". " + std::strerror(errno));
    if (n == 0) break;  // the file shrank meanwhile
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  // Reached only after reading has succeeded, so a failed load leaves the earlier contents in
  // place.
  SetBytes(std::move(bytes));
}

std::size_t TVexilStream::Read(void* buffer, std::size_t n) {
  const std::size_t take = std::min(n, Remaining());
  if (take) std::memcpy(buffer, FData.data() + FPos, take);
  FPos += take;
  return take;
}

// On a short read the remaining bytes are already consumed, so the position stands at the end when
// this throws.
void TVexilStream::ReadBuffer(void* buffer, std::size_t n) {
  if (Read(buffer, n) != n) throw EReadError("Stream read error");
}

void TVexilStream::Write(const void* buffer, std::size_t n) {
  if (!n) return;
  // A position beyond the end leaves a gap, which is filled with zeros. The write then overwrites
  // what overlaps and appends the rest: with 10 bytes, position 8 and n 5, two bytes are replaced,
  // three are added, and size and position become 13.
  if (FPos > FData.size()) FData.resize(FPos, '\0');
  const std::size_t overlap = std::min(n, FData.size() - FPos);
  std::memcpy(FData.data() + FPos, buffer, overlap);
  FData.append(static_cast<const char*>(buffer) + overlap, n - overlap);
  FPos += n;
}

std::string TVexilStream::ReadString(int lungime) {
  if (lungime <= 0) return {};
  const auto n = static_cast<std::size_t>(lungime);
  // Checked before allocating: a length read from a damaged file can be anything.
  if (n > Remaining()) {
    // Leaves the position where a failed ReadBuffer would leave it.
    FPos = FData.size();
    throw EReadError("Stream read error");
  }
  std::string s(FData, FPos, n);
  FPos += n;
  return s;
}

std::string TVexilStream::ReadString() {
  return ReadString(ReadInteger());
}
std::string TVexilStream::ReadStringU(int lungime) {
  return AnsiToText(ReadString(lungime));
}
std::string TVexilStream::ReadStringU() {
  return ReadStringU(ReadInteger());
}

std::string TVexilStream::ReadStringUnicode() {
  const std::int32_t n = ReadInteger();
  // A negative length is an error here, whereas ReadString() takes it as an empty string.
  if (n < 0) throw EReadError("Stream read error");
  return ReadString(n);
}

std::vector<std::string> TVexilStream::ReadStringList() {
  return SplitTextLines(AnsiToText(ReadString()));
}

// "abc" is stored as 03 00 00 00 61 62 63, without a terminator.
void TVexilStream::WriteAnsiString(std::string_view s) {
  WriteInteger(static_cast<std::int32_t>(s.size()));
  Write(s.data(), s.size());
}

void TVexilStream::WriteAnsiStringUNICODE(std::string_view text) {
  WriteAnsiString(text);
}

// Each line, the last included, ends in CR LF. The text is converted before its length is taken,
// so the count matches the bytes stored.
void TVexilStream::WriteAnsiStringList(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) {
    text += l;
    text += "\r\n";
  }
  WriteAnsiString(TextToAnsi(text));
}

void TVexilStream::WritePadding(int bytes) {
  if (bytes > 0) {
    const std::string zeros(static_cast<std::size_t>(bytes), '\0');
    Write(zeros.data(), zeros.size());
  }
}

void TVexilStream::ReadPadding(int bytes) {
  // The bytes are read and dropped without checking that they are zero; padding that runs past the
  // end throws.
  if (bytes > 0) ReadString(bytes);
}

std::uint32_t TVexilStream::ReadRevInt() {
  unsigned char b[4];
  ReadBuffer(b, 4);
  return LoadBE32(b);
}
std::uint32_t TVexilStream::RevReadLongword() {
  return ReadRevInt();
}
std::int32_t TVexilStream::RevReadLongInt() {
  return static_cast<std::int32_t>(ReadRevInt());
}

std::uint16_t TVexilStream::RevReadWord() {
  unsigned char b[2] = {0, 0};
  // Read is used instead of ReadBuffer, so a short stream does not throw: with one byte 12 left,
  // the zeroed second byte gives 0x1200.
  Read(b, 2);
  return LoadBE16(b);
}

std::int32_t TVexilStream::ReadInteger() {
  return static_cast<std::int32_t>(ReadCardinal());
}
std::uint32_t TVexilStream::ReadCardinal() {
  unsigned char b[4];
  ReadBuffer(b, 4);
  return LoadLE32(b);
}

void TVexilStream::WriteInteger(std::int32_t i) {
  WriteCardinal(static_cast<std::uint32_t>(i));
}
void TVexilStream::WriteCardinal(std::uint32_t c) {
  unsigned char b[4];
  StoreLE32(b, c);
  Write(b, 4);
}

void TVexilStream::WriteDate(double aDate) {
  unsigned char b[8];
  std::uint64_t bits;
  // The bits are copied unchanged and stored in a fixed byte order, so the file does not depend on
  // the host's.
  std::memcpy(&bits, &aDate, 8);
  StoreLE64(b, bits);
  Write(b, 8);
}

double TVexilStream::ReadDate() {
  unsigned char b[8];
  ReadBuffer(b, 8);
  return LoadLEDouble(b);
}

void TVexilStream::WriteCheckPoint() {
  WriteAnsiString(kCheckPoint);
}
bool TVexilStream::ReadCheckPoint() {
  // The marker is consumed even when it differs. A damaged length can throw here instead of giving
  // false.
  return ReadString() == kCheckPoint;
}

std::string TVexilStream::GetAsText() const {
  // Converts the whole buffer from its start, wherever the position stands, and does not move it.
  return Utf16LeToText(FData);
}

}  // namespace vexil
