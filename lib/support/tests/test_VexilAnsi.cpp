/*
 * Checks the conversions between Windows-1252 bytes, UTF-8 and UTF-16LE, with expected text
 * spelled as raw bytes so that the source file's encoding plays no part.
 */
#include <gtest/gtest.h>

#include "VexilAnsi.h"

using namespace vexil;

TEST(Windows1252, EveryByteRoundTrips) {
  std::string all;
  // Byte 0 and bytes that Windows-1252 leaves unassigned, such as 0x81, must survive as well.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(TextToAnsi(AnsiToText(all)), all);
}

TEST(Windows1252, KnownMappings) {
  EXPECT_EQ(AnsiToText("\x80"), "\xE2\x82\xAC");  // euro sign
  EXPECT_EQ(AnsiToText("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(TextToAnsi("\xE2\x80\x9C"
                       "q"
                       "\xE2\x80\x9D"),
            "\x93q\x94");
  EXPECT_EQ(TextToAnsi("\xE4\xB8\xAD"), "?");    // not in the code page
  EXPECT_EQ(TextToAnsi("a\xC3"), "a?");          // cut sequence
  EXPECT_EQ(TextToAnsi("\xED\xA0\x80"), "???");  // surrogate
}

TEST(Utf16, DecodesPairsAndDropsOddByte) {
  // The explicit length keeps the zero bytes; the fifth byte is half a unit and is dropped.
  EXPECT_EQ(Utf16LeToText(std::string("h\0i\0!", 5)), "hi");
  // Units D83D and DE00 combine as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
  EXPECT_EQ(Utf16LeToText(std::string("\x3D\xD8\x00\xDE", 4)), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16LeToText(std::string("\x00\xD8", 2)), "\xEF\xBF\xBD");
}

TEST(Utf8, MalformedSequencesBecomeReplacementCharacters) {
  const std::string valid = "caf\xC3\xA9 \xF0\x9F\x98\x80";
  EXPECT_TRUE(IsValidUtf8(valid));
  EXPECT_EQ(ValidUtf8(valid), valid);
  const std::string fffd = "\xEF\xBF\xBD";
  // The literal is split because b is a hex digit and would extend the \xFD escape.
  EXPECT_FALSE(
      IsValidUtf8("a\xFD"
                  "b"));
  EXPECT_EQ(ValidUtf8("a\xFD"
                      "b"),
            "a" + fffd + "b");
  EXPECT_EQ(ValidUtf8("\xED\xA0\x80"), fffd + fffd + fffd);  // surrogate
  EXPECT_EQ(ValidUtf8("x\xE2\x82"), "x" + fffd + fffd);      // cut at the end
  // What is valid afterwards saves to the code page and back as '?'.
  EXPECT_EQ(AnsiToText(TextToAnsi(ValidUtf8("\xFD"))), "?");
}
