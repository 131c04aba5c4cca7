/*
 * Checks the byte layout and position rules of TVexilStream, a stream in memory holding
 * little-endian integers, length-prefixed strings and padding. Reads and writes share one
 * position, so each test that reads back what it wrote first sets the position to 0. Plain reads
 * past the end throw EReadError, while the big-endian word read fills up with zeros.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "VexilErrors.h"
#include "VexilStreamHelper.h"
#include "VexilTPU.h"
#include "VexilTestUtil.h"

using namespace vexil;

TEST(TVexilStream, EmptyStringIsFourZeroBytes) {
  TVexilStream s;
  s.WriteAnsiString("");
  EXPECT_EQ(s.Bytes(), std::string(4, '\0'));
  s.SetPosition(0);
  EXPECT_EQ(s.ReadString(), "");
  EXPECT_EQ(s.Position(), 4u);
}

TEST(TVexilStream, CheckPoint) {
  TVexilStream s;
  s.WriteCheckPoint();
  EXPECT_EQ(s.Size(), 20u);
  // The bytes 10 00 00 00 are the little-endian length 16 of the marker behind them, so the record
  // takes 4 + 16 = 20 bytes.
  EXPECT_EQ(s.Bytes(), std::string("\x10\0\0\0<*>Checkpoint<*>", 20));
  s.SetPosition(0);
  EXPECT_TRUE(s.ReadCheckPoint());
  EXPECT_EQ(s.Position(), 20u);

  TVexilStream wrong;
  wrong.WriteAnsiString("<*>checkpoint<*>");
  wrong.SetPosition(0);
  EXPECT_FALSE(wrong.ReadCheckPoint());
  // A marker that does not match is consumed all the same; a caller that wants to go back must
  // restore the position.
  EXPECT_EQ(wrong.Position(), 20u);
}

TEST(TVexilStream, BigEndianReads) {
  TVexilStream s(std::string("\xFF\xFF\xFF\xFE", 4));
  EXPECT_EQ(s.RevReadLongInt(), -2);
  s.SetPosition(0);
  EXPECT_EQ(s.ReadRevInt(), 4294967294u);
  s.SetPosition(0);
  EXPECT_EQ(s.RevReadLongword(), 4294967294u);
  TVexilStream w(std::string("\x01\x02", 2));
  EXPECT_EQ(w.RevReadWord(), 258);
  // Unchecked at the end: the missing byte counts as zero and nothing throws.
  TVexilStream one(std::string("\x07", 1));
  EXPECT_EQ(one.RevReadWord(), 0x0700);
  EXPECT_EQ(one.RevReadWord(), 0);
}

TEST(TVexilStream, LengthsOfZeroOrBelowReadNothing) {
  TVexilStream s(std::string("abcd"));
  EXPECT_EQ(s.ReadStringU(0), "");
  EXPECT_EQ(s.ReadString(-5), "");
  EXPECT_EQ(s.Position(), 0u);
  EXPECT_THROW(s.ReadString(10), EReadError);
}

TEST(TVexilStream, HugeLengthPrefixThrowsWithoutAllocating) {
  // The prefix reads as 2147483647 with three bytes behind it. The literal is split because the
  // hex escape would otherwise swallow the letters abc.
  TVexilStream s(
      std::string("\xFF\xFF\xFF\x7F"
                  "abc",
                  7));
  EXPECT_THROW(s.ReadString(), EReadError);
  // These bytes are -2. A negative length found in the stream throws, unlike one passed as an
  // argument, which reads nothing.
  TVexilStream neg(std::string("\xFE\xFF\xFF\xFF", 4));
  EXPECT_THROW(neg.ReadStringUnicode(), EReadError);
}

TEST(TVexilStream, PaddingAndIntegers) {
  TVexilStream s;
  s.WritePadding(0);
  EXPECT_EQ(s.Size(), 0u);
  s.WritePadding(3);
  EXPECT_EQ(s.Bytes(), std::string(3, '\0'));
  s.WriteInteger(-2);
  s.WriteCardinal(0x01020304);
  s.WriteDate(45000.25);
  s.SetPosition(0);
  s.ReadPadding(3);
  EXPECT_EQ(s.ReadInteger(), -2);
  EXPECT_EQ(s.ReadCardinal(), 0x01020304u);
  EXPECT_EQ(s.ReadDate(), 45000.25);
  EXPECT_THROW(s.ReadInteger(), EReadError);
}

TEST(TVexilStream, StringListsAndText) {
  TVexilStream s;
  s.WriteAnsiStringList({"one", "caf\xC3\xA9"});
  // The accented letter shrinks from two UTF-8 bytes to E9, so the length is 5 + 6 = 11, or 0B.
  EXPECT_EQ(s.Bytes(), std::string("\x0B\0\0\0one\r\ncaf\xE9\r\n", 15));
  s.SetPosition(0);
  const auto lines = s.ReadStringList();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "caf\xC3\xA9");

  TVexilStream t(std::string("a\0b\0c", 5));
  t.SetPosition(3);
  // The text is taken from the first byte, whatever the position, without the zero bytes.
  EXPECT_EQ(t.GetAsText(), "ab");
  EXPECT_EQ(t.Position(), 3u);
}

TEST(TVexilStream, WritesOverwriteInPlace) {
  TVexilStream s(std::string("abcdef"));
  s.SetPosition(4);
  s.Write("XYZ", 3);
  EXPECT_EQ(s.Bytes(), "abcdXYZ");
}

// A file of 2 GB or more is refused before its size is allocated; a sparse file claims
// gigabytes in no disk space at all.
TEST(TVexilStream, LoadFromFileRefusesFilesOf2GBBeforeAllocating) {
  vexil::testing::TempDir dir;
  const std::string big = dir / "big.scf";
  vexil::testing::WriteFileBytes(big, ".scf");
  std::filesystem::resize_file(big, 3ull << 30);
  vexil::testing::RecordingNotifier rec;
  TVexilStream s(std::string("old"));
  try {
    s.LoadFromFile(big);
    ADD_FAILURE() << "a 3 GB file was loaded";
  } catch (const EFileOpenError& e) {
    EXPECT_EQ(std::string(e.what()), FileTooLargeText(big));
  }
  ASSERT_EQ(rec.Messages.size(), 1u);
  EXPECT_EQ(rec.Messages[0].kind, TMsgKind::mkError);
  EXPECT_EQ(rec.Messages[0].text,
            "File is larger than 2GB! Only files below 2GB are supported.\r\n" + big);
  EXPECT_EQ(s.Bytes(), "old");

  // Cut to 100 bytes, the same file loads and replaces the old content: 100 bytes, not 103.
  std::filesystem::resize_file(big, 100);
  s.LoadFromFile(big);
  EXPECT_EQ(s.Size(), 100u);
}
