/*
 * Checks the byte order of the load, store and append helpers against literal bytes, so that a
 * store and a load that are wrong in the same way still fail.
 */
#include <gtest/gtest.h>

#include "ByteOrder.h"

using namespace vexil;

TEST(ByteOrder, LoadsAssembleBytesExplicitly) {
  const unsigned char b[8] = {0x01, 0x02, 0x03, 0x04, 0xF5, 0xF6, 0xF7, 0xF8};
  EXPECT_EQ(LoadBE16(b), 0x0102);
  EXPECT_EQ(LoadLE16(b), 0x0201);
  EXPECT_EQ(LoadBE32(b), 0x01020304u);
  EXPECT_EQ(LoadLE32(b), 0x04030201u);
  EXPECT_EQ(LoadBE32(b + 4), 0xF5F6F7F8u);  // high bits do not sign-extend
  EXPECT_EQ(LoadLE64(b), 0xF8F7F6F504030201ull);
}

TEST(ByteOrder, StoresAndAppendsRoundTrip) {
  unsigned char b[8] = {};
  StoreBE32(b, 0xA1B2C3D4u);
  EXPECT_EQ(b[0], 0xA1);
  EXPECT_EQ(b[3], 0xD4);
  EXPECT_EQ(LoadBE32(b), 0xA1B2C3D4u);
  StoreLE64(b, 0x0102030405060708ull);
  EXPECT_EQ(b[0], 0x08);
  EXPECT_EQ(b[7], 0x01);
  EXPECT_EQ(LoadLE64(b), 0x0102030405060708ull);
  std::string s;
  AppendBE16(s, 0x1234);
  AppendLE16(s, 0x1234);
  AppendBE32(s, 0x01020304u);
  AppendLE32(s, 0x01020304u);
  EXPECT_EQ(s, std::string("\x12\x34\x34\x12\x01\x02\x03\x04\x04\x03\x02\x01", 12));
}

TEST(ByteOrder, DoublesTravelAsLittleEndianBits) {
  std::string s;
  AppendLEDouble(s, 1.0);
  // The bits of 1.0 are 0x3FF0000000000000, so F0 and 3F come last. The length 8 is needed because
  // the literal starts with a zero byte, which would otherwise end it.
  EXPECT_EQ(s, std::string("\0\0\0\0\0\0\xF0\x3F", 8));
  EXPECT_EQ(LoadLEDouble(s.data()), 1.0);
  s.clear();
  AppendLEDouble(s, -45678.25);
  EXPECT_EQ(LoadLEDouble(s.data()), -45678.25);
}
