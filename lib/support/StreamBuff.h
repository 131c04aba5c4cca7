#pragma once
// File streams with a cache of their own and 64-bit positions, directly over a POSIX file
// descriptor: a cached reader that shows a window of the file, and a write-back cached
// writer that can read back what it wrote through a reader on the same descriptor.
//
// Errors: opening, sizing, seeking and flushing failures throw EStreamError with the message,
// two blanks and "System error:" followed by the errno value. Short reads throw nothing;
// the reason stays in LastError() for CheckLastError. Misuse throws EAssertionFailed("Failed").
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexil {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// The code a refill leaves in LastError() when it found no more bytes (the end of the file).
inline constexpr std::uint32_t kErrHandleEof = 38;
inline constexpr int kDefaultStreamCacheSize = 16384;
// "No descriptor given": the stream opens the file itself and owns the descriptor.
inline constexpr int kNoFileHandle = -1;
inline constexpr std::uint32_t kFileAttributeNormal = 128;

class IStreamErrorHandler {
 public:
  virtual void CheckLastError(const std::string& Msg) = 0;

 protected:
  ~IStreamErrorHandler() = default;
};

class IDisableStreamReadCache {
 public:
  virtual void DisableStreamReadCache() = 0;
  virtual void EnableStreamReadCache() = 0;

 protected:
  ~IDisableStreamReadCache() = default;
};

class TBaseCachedFileStream : public IStreamErrorHandler {
 public:
  virtual ~TBaseCachedFileStream();
  TBaseCachedFileStream(const TBaseCachedFileStream&) = delete;
  TBaseCachedFileStream& operator=(const TBaseCachedFileStream&) = delete;

  std::int64_t Size() { return QueryFileSize(); }
  std::int64_t Position() const { return FPosition; }
  void SetPosition(std::int64_t value) { Seek(value, TSeekOrigin::soBeginning); }
  // Moves the position only; no file operation.
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin);
  // Position := NewSize, and the file ends there.
  virtual void SetSize(std::int64_t NewSize);
  // The number of bytes copied into / taken from Buffer.
  virtual std::int64_t Read(void* Buffer, std::int64_t Count);
  virtual std::int64_t Write(const void* Buffer, std::int64_t Count);

  void CheckLastError(const std::string& Msg) override;

  int CacheSize() const { return FCacheSize; }
  int Handle() const { return FHandle; }
  const std::string& FileName() const { return FFileName; }
  std::uint32_t LastError() const { return FLastError; }

 protected:
  TBaseCachedFileStream(const std::string& FileName, int CacheSize);
  // Opens the file through CreateFileHandle when Handle is kNoFileHandle (and then owns it);
  // otherwise uses Handle without owning it. Called by each descendant's constructor.
  void OpenHandle(int Handle);
  virtual int CreateFileHandle(std::uint32_t FlagsAndAttributes) = 0;
  virtual std::int64_t QueryFileSize();
  // The size of the file behind the descriptor.
  std::int64_t HandleFileSize();

  [[noreturn]] void RaiseSystemError(const std::string& Msg, std::uint32_t Code) const;
  [[noreturn]] void RaiseLastSystemErrorFmt(const std::string& Fmt) const;
  std::int64_t ReadFromHandle(void* Buffer, std::int64_t Count);
  std::int64_t WriteToHandle(const void* Buffer, std::int64_t Count);
  void SeekHandle(std::int64_t Offset);

  int FHandle = kNoFileHandle;
  bool FOwnsHandle = false;
  std::vector<std::uint8_t> FCache;
  int FCacheSize;
  std::int64_t FPosition = 0;
  std::int64_t FCacheStart = 0;
  std::int64_t FCacheEnd = 0;
  std::string FFileName;
  std::uint32_t FLastError = 0;
};

class TReadCachedStream : public TBaseCachedFileStream, public IDisableStreamReadCache {
 public:
  explicit TReadCachedStream(const std::string& FileName, int CacheSize = 0,
                             int Handle = kNoFileHandle);

  // Reads at most to the end of the view; a read cut there leaves kErrHandleEof.
  std::int64_t Read(void* Buffer, std::int64_t Count) override;

  // The part of the file the stream shows; position 0 is ViewStart.
  void SetViewWindow(std::int64_t ViewStart, std::int64_t ViewLength);
  std::int64_t ViewStart() const { return FViewStart; }
  std::int64_t ViewLength() const { return FViewLength; }
  bool UseAlignedCache() const { return FUseAlignedCache; }
  void SetUseAlignedCache(bool value) { FUseAlignedCache = value; }

  // 4 bytes, little-endian; throws EReadError("Cannot read from file") when fewer arrive.
  std::uint32_t ReadCardinal();
  // Lungime bytes (empty for 0 or less). A short read keeps the length, zero-filled.
  std::string ReadString(std::int32_t Lungime);
  // A 4-byte little-endian length, then that many bytes. A short length gives an empty
  // string; a length beyond the bytes left in the view gives the bytes that are there.
  std::string ReadString();
  // S := Count bytes; true when all arrived (true at once for 0). Never allocates more than
  // the view still holds.
  bool ReadChars(std::string& S, std::int64_t Count);

  void DisableStreamReadCache() override { ++FDisableStreamReadCacheRefCount; }
  void EnableStreamReadCache() override { --FDisableStreamReadCacheRefCount; }
  // Drops the cached bytes (the file changed under them).
  void InvalidateCache() { FCacheStart = FCacheEnd = 0; }

 protected:
  int CreateFileHandle(std::uint32_t FlagsAndAttributes) override;
  std::int64_t QueryFileSize() override { return FViewLength; }

 private:
  bool FUseAlignedCache = false;
  std::int64_t FViewStart = 0;
  std::int64_t FViewLength = 0;
  int FDisableStreamReadCacheRefCount = 0;
};

class TWriteCachedStream : public TBaseCachedFileStream, public IDisableStreamReadCache {
 public:
  // Creates the file, replacing an existing one.
  explicit TWriteCachedStream(const std::string& FileName, int CacheSize = 0,
                              int ReadStreamCacheSize = 0, bool ReadStreamUseAlignedCache = false);
  // Flushes; a flush failure cannot be reported here, so call FlushCache first to learn it.
  ~TWriteCachedStream() override;

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  // Writes what is pending before the file is cut, and the stream's size follows.
  void SetSize(std::int64_t NewSize) override;
  // Writes the pending cache bytes; throws EStreamError when they did not all reach the file.
  void FlushCache();

  void WriteString(const std::string& S);
  bool WriteChars(const std::string& S);
  void WriteCardinal(std::uint32_t C);

  void DisableStreamReadCache() override;
  void EnableStreamReadCache() override;

 protected:
  int CreateFileHandle(std::uint32_t FlagsAndAttributes) override;
  std::int64_t QueryFileSize() override { return FFileSize; }

 private:
  void CreateReadStream();

  std::int64_t FFileSize = 0;
  std::unique_ptr<TReadCachedStream> FReadStream;
  int FReadStreamCacheSize;
  bool FReadStreamUseAlignedCache;
};

}  // namespace vexil
