#pragma once
// A memory stream with checked, typed reads and writes. Reads past the end throw EReadError
// and leave the position where the partial read ended.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexil {

class TVexilStream {
 public:
  TVexilStream() = default;
  explicit TVexilStream(std::string bytes) : FData(std::move(bytes)) {}

  // ---- the memory stream ----
  std::size_t Size() const { return FData.size(); }
  std::size_t Position() const { return FPos; }
  void SetPosition(std::size_t pos) { FPos = pos; }
  std::size_t Remaining() const { return FPos < FData.size() ? FData.size() - FPos : 0; }
  const std::string& Bytes() const { return FData; }
  void SetBytes(std::string bytes) {
    FData = std::move(bytes);
    FPos = 0;
  }
  void Clear() {
    FData.clear();
    FPos = 0;
  }
  // Reads the whole file and rewinds; throws EFileOpenError when it cannot be read.
  void LoadFromFile(const std::string& path);
  // Reads up to n bytes; returns how many were read.
  std::size_t Read(void* buffer, std::size_t n);
  // Reads exactly n bytes or throws EReadError.
  void ReadBuffer(void* buffer, std::size_t n);
  void Write(const void* buffer, std::size_t n);

  // ---- length-prefixed and fixed-length strings ----
  std::string ReadStringU(int lungime);  // Windows-1252 bytes widened to text
  std::string ReadStringU();
  std::string ReadString(int lungime);  // raw bytes
  std::string ReadString();
  std::string ReadStringUnicode();  // UTF-8 bytes
  std::vector<std::string> ReadStringList();
  void WriteAnsiString(std::string_view s);
  void WriteAnsiStringUNICODE(std::string_view text);
  void WriteAnsiStringList(const std::vector<std::string>& lines);

  void WritePadding(int bytes);
  void ReadPadding(int bytes);

  // ---- numbers ----
  std::uint32_t ReadRevInt();
  std::uint32_t RevReadLongword();
  std::int32_t RevReadLongInt();
  // Unchecked: at the end of the stream the missing bytes count as 0.
  std::uint16_t RevReadWord();
  std::int32_t ReadInteger();
  std::uint32_t ReadCardinal();
  void WriteInteger(std::int32_t i);
  void WriteCardinal(std::uint32_t c);
  void WriteDate(double aDate);
  double ReadDate();

  void WriteCheckPoint();
  bool ReadCheckPoint();

  // The whole memory as UTF-16LE text (Size div 2 units); the position does not move.
  std::string GetAsText() const;

 private:
  std::string FData;
  std::size_t FPos = 0;
};

}  // namespace vexil
