/*
 * Builds integers from single bytes with shifts, so the result depends neither on the host's byte
 * order nor on the alignment of the pointer. The loads and stores check no length: the caller must
 * provide 2, 4 or 8 accessible bytes. The appending forms store into a local array and then append
 * it with an explicit length, so zero bytes are kept.
 */
#pragma once
// Explicit little- and big-endian loads and stores: every binary reader and writer goes
// through these, never through a cast of a raw buffer to a struct.
#include <cstdint>
#include <cstring>
#include <string>

namespace vexil {

inline std::uint16_t LoadBE16(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  // Bytes 12 34 (hex) give 0x1234. The shift is done in int, where the largest value, 0xFFFF,
  // fits.
  return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}
inline std::uint32_t LoadBE32(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  // Each byte is widened to unsigned before shifting; as a plain int, a top byte of 0x80 or more
  // would reach the sign bit.
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) |
         b[3];
}
inline std::uint16_t LoadLE16(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
inline std::uint32_t LoadLE32(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return b[0] | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
         (std::uint32_t(b[3]) << 24);
}
inline std::uint64_t LoadLE64(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  // The high half must become 64 bits wide before the shift, because shifting a 32-bit value by 32
  // is undefined.
  return LoadLE32(b) | (std::uint64_t(LoadLE32(b + 4)) << 32);
}

inline void StoreBE16(void* p, std::uint16_t v) {
  auto* b = static_cast<std::uint8_t*>(p);
  // The narrowing cast keeps the low 8 bits, so 0x1234 is stored as 12 34.
  b[0] = std::uint8_t(v >> 8);
  b[1] = std::uint8_t(v);
}
inline void StoreBE32(void* p, std::uint32_t v) {
  auto* b = static_cast<std::uint8_t*>(p);
  b[0] = std::uint8_t(v >> 24);
  b[1] = std::uint8_t(v >> 16);
  b[2] = std::uint8_t(v >> 8);
  b[3] = std::uint8_t(v);
}
inline void StoreLE16(void* p, std::uint16_t v) {
  auto* b = static_cast<std::uint8_t*>(p);
  b[0] = std::uint8_t(v);
  b[1] = std::uint8_t(v >> 8);
}
inline void StoreLE32(void* p, std::uint32_t v) {
  auto* b = static_cast<std::uint8_t*>(p);
  b[0] = std::uint8_t(v);
  b[1] = std::uint8_t(v >> 8);
  b[2] = std::uint8_t(v >> 16);
  b[3] = std::uint8_t(v >> 24);
}
inline void StoreLE64(void* p, std::uint64_t v) {
  auto* b = static_cast<std::uint8_t*>(p);
  // The low half goes first and the cast drops the upper 32 bits, mirroring LoadLE64.
  StoreLE32(b, std::uint32_t(v));
  StoreLE32(b + 4, std::uint32_t(v >> 32));
}

// Appending forms, for writers that build a file in a std::string.
inline void AppendBE16(std::string& s, std::uint16_t v) {
  char b[2];
  StoreBE16(b, v);
  s.append(b, 2);
}
inline void AppendBE32(std::string& s, std::uint32_t v) {
  char b[4];
  StoreBE32(b, v);
  s.append(b, 4);
}
inline void AppendLE16(std::string& s, std::uint16_t v) {
  char b[2];
  StoreLE16(b, v);
  s.append(b, 2);
}
inline void AppendLE32(std::string& s, std::uint32_t v) {
  char b[4];
  StoreLE32(b, v);
  s.append(b, 4);
}
inline void AppendLE64(std::string& s, std::uint64_t v) {
  char b[8];
  StoreLE64(b, v);
  s.append(b, 8);
}

// IEEE doubles travel as their bit pattern, little-endian.
inline double LoadLEDouble(const void* p) {
  const std::uint64_t bits = LoadLE64(p);
  double d;
  // Copying the bytes avoids the aliasing violation of a pointer cast and converts no value: 1.0
  // is the pattern 0x3FF0000000000000, stored as six zero bytes, then F0 3F.
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline void AppendLEDouble(std::string& s, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  AppendLE64(s, bits);
}

}  // namespace vexil
