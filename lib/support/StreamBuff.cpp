/*
 * Puts a one-block cache between callers and a POSIX file descriptor. The base class keeps a
 * logical position and the block's range, from FCacheStart up to but not including FCacheEnd; Seek
 * changes only the logical position, and the descriptor is moved just before real input or output.
 * The reader shows a window of the file and refills the block when the position leaves it. The
 * writer gathers bytes until FlushCache, and its own Read flushes first, then goes through a
 * reader borrowing the same descriptor. Failed opens and seeks throw, while a failed read leaves a
 * code in FLastError and a short count.
 */
#include "StreamBuff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ByteOrder.h"
#include "VexilErrors.h"

namespace vexil {
namespace {

[[noreturn]] void AssertionFailed() {
  throw EAssertionFailed("Failed");
}

// Strips spaces and control characters at both ends; the unsigned cast keeps bytes of 0x80 and
// above, as in UTF-8 names, from counting as negative and being stripped.
std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Fills in only the first %s; a text without one is returned unchanged.
std::string Format(const std::string& fmt, const std::string& arg) {
  std::string out = fmt;
  const std::size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, arg);
  return out;
}

}  // namespace

// ---- TBaseCachedFileStream ----------------------------------------------------------------

TBaseCachedFileStream::TBaseCachedFileStream(const std::string& FileName, int CacheSize)
    : FCacheSize(CacheSize <= 0 ? kDefaultStreamCacheSize : CacheSize), FFileName(FileName) {
  FCache.resize(static_cast<std::size_t>(FCacheSize));
}

TBaseCachedFileStream::~TBaseCachedFileStream() {
  if (FOwnsHandle && FHandle >= 0) ::close(FHandle);
}

// Called from the derived constructors, not the base one, so that CreateFileHandle reaches the
// derived override. A handle passed in stays the caller's: the destructor closes only one opened
// here.
void TBaseCachedFileStream::OpenHandle(int Handle) {
  if (Handle == kNoFileHandle) {
    FHandle = CreateFileHandle(kFileAttributeNormal);
    FOwnsHandle = true;
  } else {
    FHandle = Handle;
    FOwnsHandle = false;
  }
}

void TBaseCachedFileStream::RaiseSystemError(const std::string& Msg, std::uint32_t Code) const {
  // A missing a.txt on Linux reads "Cannot open a.txt.  System error:2".
  throw EStreamError(Trimmed(Msg) + "  System error:" + std::to_string(Code));
}

// Takes its code from errno, so it belongs directly after the failing system call.
void TBaseCachedFileStream::RaiseLastSystemErrorFmt(const std::string& Fmt) const {
  RaiseSystemError(Format(Fmt, FFileName), static_cast<std::uint32_t>(errno));
}

std::int64_t TBaseCachedFileStream::HandleFileSize() {
  struct stat st {};
  if (::fstat(FHandle, &st) != 0) RaiseLastSystemErrorFmt("GetFileSizeEx failed for %s.");
  return static_cast<std::int64_t>(st.st_size);
}

std::int64_t TBaseCachedFileStream::QueryFileSize() {
  return HandleFileSize();
}

std::int64_t TBaseCachedFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case TSeekOrigin::soBeginning: FPosition = Offset; break;
    case TSeekOrigin::soCurrent: FPosition += Offset; break;
    case TSeekOrigin::soEnd: FPosition = QueryFileSize() + Offset; break;
    default: AssertionFailed();
  }
  return FPosition;
}

// Leaves the position at the new end of the file, whether it grew or shrank.
void TBaseCachedFileStream::SetSize(std::int64_t NewSize) {
  FPosition = NewSize;
  SeekHandle(NewSize);
  if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
    RaiseLastSystemErrorFmt("SetEndOfFile for %s.");
}

std::int64_t TBaseCachedFileStream::Read(void*, std::int64_t) {
  AssertionFailed();
}

std::int64_t TBaseCachedFileStream::Write(const void*, std::int64_t) {
  AssertionFailed();
}

void TBaseCachedFileStream::CheckLastError(const std::string& Msg) {
  if (FLastError != 0) RaiseSystemError(Msg, FLastError);
}

// Repeats short reads until Count bytes or the end of the file, so a smaller result means the end
// was reached. An error gives -1 even if some bytes had already arrived.
std::int64_t TBaseCachedFileStream::ReadFromHandle(void* Buffer, std::int64_t Count) {
  auto* p = static_cast<std::uint8_t*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    const ssize_t n = ::read(FHandle, p + done, static_cast<std::size_t>(Count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      FLastError = static_cast<std::uint32_t>(errno);
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  FLastError = 0;
  return done;
}

std::int64_t TBaseCachedFileStream::WriteToHandle(const void* Buffer, std::int64_t Count) {
  const auto* p = static_cast<const std::uint8_t*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    const ssize_t n = ::write(FHandle, p + done, static_cast<std::size_t>(Count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      FLastError = static_cast<std::uint32_t>(errno);
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  FLastError = 0;
  return done;
}

void TBaseCachedFileStream::SeekHandle(std::int64_t Offset) {
  if (::lseek(FHandle, static_cast<off_t>(Offset), SEEK_SET) < 0)
    RaiseLastSystemErrorFmt("SetFilePointerEx failed for %s.");
}

// ---- TReadCachedStream --------------------------------------------------------------------

TReadCachedStream::TReadCachedStream(const std::string& FileName, int CacheSize, int Handle)
    : TBaseCachedFileStream(FileName, CacheSize) {
  OpenHandle(Handle);
  SetViewWindow(0, HandleFileSize());
}

int TReadCachedStream::CreateFileHandle(std::uint32_t) {
  const int fd = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseLastSystemErrorFmt("Cannot open %s.");
  struct stat st {};
  // Opening a directory read-only succeeds on POSIX systems, so it is refused here. The descriptor
  // is closed by hand because FHandle does not hold it yet.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    RaiseSystemError(Format("Cannot open %s.", FFileName), EISDIR);
  }
  return fd;
}

void TReadCachedStream::SetViewWindow(std::int64_t ViewStart, std::int64_t ViewLength) {
  // Subtracting the length, instead of adding it to the start, avoids overflow with huge
  // arguments.
  if (ViewStart < 0 || ViewLength < 0 || ViewStart > HandleFileSize() - ViewLength)
    AssertionFailed();
  FViewStart = ViewStart;
  FViewLength = ViewLength;
  // Positions count from the start of the window, so a new window makes both the old position and
  // the cached range meaningless.
  FPosition = 0;
  FCacheStart = FCacheEnd = 0;
}

std::int64_t TReadCachedStream::Read(void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  // A window shows nothing beyond its end.
  const std::int64_t left = FPosition < FViewLength ? FViewLength - FPosition : 0;
  const std::int64_t wanted = std::min(Count, left);
  // Remembered so that a request shortened by the window's end is reported as end of file below,
  // even though all available bytes were copied.
  const bool cut = wanted < Count;

  // A position before the start of the file cannot be read from.
  if (FPosition < 0) RaiseSystemError(Format("SetFilePointerEx failed for %s.", FFileName), EINVAL);
  auto* out = static_cast<std::uint8_t*>(Buffer);
  std::int64_t copied = 0;
  // With caching disabled, bytes go straight into the caller's buffer and the block is left
  // untouched.
  if (FDisableStreamReadCacheRefCount > 0) {
    if (wanted > 0) {
      SeekHandle(FViewStart + FPosition);
      const std::int64_t n = ReadFromHandle(out, wanted);
      if (n > 0) {
        copied = n;
        FPosition += n;
      }
    }
  } else {
    while (copied < wanted) {
      if (FPosition < FCacheStart || FPosition >= FCacheEnd) {
        std::int64_t start = FPosition;
        // Rounds down to a multiple of the cache size: with 4096, position 5000 loads from 4096.
        // The position may then lie past the bytes actually read, hence the second end check
        // below.
        if (FUseAlignedCache) start -= start % FCacheSize;
        // Empty first, so a failed refill never leaves old bytes under new positions.
        FCacheStart = FCacheEnd = start;
        // The block is kept in window positions; FViewStart is added only for the descriptor.
        SeekHandle(FViewStart + start);
        const std::int64_t n = ReadFromHandle(FCache.data(), FCacheSize);
        if (n < 0) break;
        if (n == 0) {
          FLastError = kErrHandleEof;
          break;
        }
        FCacheEnd = start + n;
        if (FPosition >= FCacheEnd) {  // the file ends before the position
          FLastError = kErrHandleEof;
          break;
        }
      }
      const std::int64_t chunk = std::min(wanted - copied, FCacheEnd - FPosition);
      std::memcpy(out + copied, FCache.data() + (FPosition - FCacheStart),
                  static_cast<std::size_t>(chunk));
      copied += chunk;
      FPosition += chunk;
    }
  }
  if (cut && copied == wanted) FLastError = kErrHandleEof;
  return copied;
}

std::uint32_t TReadCachedStream::ReadCardinal() {
  std::uint8_t b[4];
  if (Read(b, 4) != 4) throw EReadError("Cannot read from file");
  return LoadLE32(b);
}

std::string TReadCachedStream::ReadString(std::int32_t Lungime) {
  if (Lungime <= 0) return {};
  std::string s(static_cast<std::size_t>(Lungime), '\0');
  Read(s.data(), Lungime);
  return s;
}

// Reads a 4-byte little-endian length and then that many bytes, the layout WriteString produces. A
// zero or negative length, or a truncated prefix, gives an empty string.
std::string TReadCachedStream::ReadString() {
  std::uint8_t b[4];
  if (Read(b, 4) != 4) return {};
  const std::int32_t length = static_cast<std::int32_t>(LoadLE32(b));
  if (length <= 0) return {};
  const std::int64_t left = FPosition < FViewLength ? FViewLength - FPosition : 0;
  // The buffer is sized by what is left, not by the claimed length: a prefix of 1000000 with 10
  // bytes remaining allocates 10, returns them and sets the end-of-file code.
  if (length > left) {
    std::string s(static_cast<std::size_t>(left), '\0');
    s.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, Read(s.data(), left))));
    FLastError = kErrHandleEof;
    return s;
  }
  return ReadString(length);
}

// True only when all Count characters arrived; otherwise S holds the shorter part that could be
// read.
bool TReadCachedStream::ReadChars(std::string& S, std::int64_t Count) {
  S.clear();
  if (Count <= 0) return true;
  const std::int64_t left = FPosition >= 0 && FPosition < FViewLength ? FViewLength - FPosition : 0;
  const std::int64_t size = std::min(Count, left);
  S.resize(static_cast<std::size_t>(size));
  const std::int64_t n = size > 0 ? Read(S.data(), size) : 0;
  S.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, n)));
  if (size < Count) FLastError = kErrHandleEof;
  return n == Count;
}

// ---- TWriteCachedStream -------------------------------------------------------------------

TWriteCachedStream::TWriteCachedStream(const std::string& FileName, int CacheSize,
                                       int ReadStreamCacheSize, bool ReadStreamUseAlignedCache)
    : TBaseCachedFileStream(FileName, CacheSize),
      FReadStreamCacheSize(ReadStreamCacheSize),
      FReadStreamUseAlignedCache(ReadStreamUseAlignedCache) {
  OpenHandle(kNoFileHandle);
}

TWriteCachedStream::~TWriteCachedStream() {
  try {
    // Must happen here, while the descriptor is open: the base destructor closes it afterwards.
    FlushCache();
  } catch (...) {
    // A destructor cannot report; FlushCache is public for callers that must know.
  }
  FReadStream.reset();
}

int TWriteCachedStream::CreateFileHandle(std::uint32_t) {
  FFileSize = 0;
  // A symbolic link at the name is not written through: the open fails instead.
  const int fd =
      ::open(FFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) RaiseLastSystemErrorFmt("Cannot create %s.");
  return fd;
}

void TWriteCachedStream::FlushCache() {
  if (FCacheEnd > FCacheStart) {
    SeekHandle(FCacheStart);
    const std::int64_t pending = FCacheEnd - FCacheStart;
    const std::int64_t n = WriteToHandle(FCache.data(), pending);
    if (n != pending) {
      // A short write sets no errno, so it is reported as a full disk.
      if (n >= 0) errno = ENOSPC;
      RaiseLastSystemErrorFmt("FileWrite failed for %s.");
    }
    // The reader may hold old bytes for the range just written.
    if (FReadStream) FReadStream->InvalidateCache();
  }
  // The empty block restarts at the current position, which may be far from the old one after a
  // seek.
  FCacheStart = FCacheEnd = FPosition;
}

std::int64_t TWriteCachedStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  const auto* in = static_cast<const std::uint8_t*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    // The block can take a write anywhere from its start to its end, overwriting or extending it.
    // A position beyond the end would leave a gap, and a full block has no room. With a cache of
    // 8, writing 10 bytes at 0 copies 8, flushes, then keeps 2 pending at position 8.
    if (FPosition < FCacheStart || FPosition > FCacheEnd || FPosition == FCacheStart + FCacheSize)
      FlushCache();
    const std::int64_t room = FCacheStart + FCacheSize - FPosition;
    const std::int64_t chunk = std::min(room, Count - done);
    std::memcpy(FCache.data() + (FPosition - FCacheStart), in + done,
                static_cast<std::size_t>(chunk));
    done += chunk;
    FPosition += chunk;
    if (FPosition > FCacheEnd) FCacheEnd = FPosition;
  }
  FFileSize = std::max(FFileSize, FPosition);
  return Count;
}

void TWriteCachedStream::SetSize(std::int64_t NewSize) {
  // Pending bytes go out before the resize; flushed later, they could lengthen a file that had
  // just been cut.
  FlushCache();
  TBaseCachedFileStream::SetSize(NewSize);
  FCacheStart = FCacheEnd = FPosition;
  FFileSize = NewSize;
  if (FReadStream) FReadStream->InvalidateCache();
}

void TWriteCachedStream::CreateReadStream() {
  // Passing FHandle makes the reader a borrower, so destroying it leaves the descriptor open. Both
  // share one file offset, which is why each seeks before its transfers.
  FReadStream = std::make_unique<TReadCachedStream>(FFileName, FReadStreamCacheSize, FHandle);
  FReadStream->SetUseAlignedCache(FReadStreamUseAlignedCache);
}

std::int64_t TWriteCachedStream::Read(void* Buffer, std::int64_t Count) {
  FlushCache();
  if (!FReadStream) CreateReadStream();
  // The reader's window does not follow the file's growth, so it is reset whenever the size
  // differs; this also empties its cache.
  if (FReadStream->ViewLength() != FFileSize) FReadStream->SetViewWindow(0, FFileSize);
  FReadStream->SetPosition(FPosition);
  const std::int64_t n = FReadStream->Read(Buffer, Count);
  FLastError = FReadStream->LastError();
  if (n > 0) FPosition += n;
  return n;
}

void TWriteCachedStream::WriteString(const std::string& S) {
  WriteCardinal(static_cast<std::uint32_t>(S.size()));
  if (!S.empty()) Write(S.data(), static_cast<std::int64_t>(S.size()));
}

bool TWriteCachedStream::WriteChars(const std::string& S) {
  if (S.empty()) return true;
  return Write(S.data(), static_cast<std::int64_t>(S.size())) ==
         static_cast<std::int64_t>(S.size());
}

void TWriteCachedStream::WriteCardinal(std::uint32_t C) {
  std::uint8_t b[4];
  StoreLE32(b, C);
  Write(b, 4);
}

void TWriteCachedStream::DisableStreamReadCache() {
  // The reader is created now if needed, because the setting is kept there and not in the writer.
  if (!FReadStream) CreateReadStream();
  FReadStream->DisableStreamReadCache();
}

void TWriteCachedStream::EnableStreamReadCache() {
  if (FReadStream) FReadStream->EnableStreamReadCache();
}

}  // namespace vexil
