/*
 * Exercises the cached file streams against real files in a temporary folder. Reading tests write
 * a file with known bytes, move through it by seek, position or view window and compare each read
 * with the same slice of those bytes. Writing tests let the stream go out of scope, or flush it,
 * before they look at the file itself, since bytes may still wait in the cache. Small cache sizes
 * make short files cross many cache fills.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "StreamBuff.h"
#include "VexilErrors.h"
#include "VexilTestUtil.h"

using namespace vexil;
using vexil::testing::ReadFileBytes;
using vexil::testing::TempDir;
using vexil::testing::WriteFileBytes;

namespace {

// Byte i is (i * 7 + seed) & 0xFF, so seed 3 gives 3, 10, 17 and so on. As 7 is odd, the pattern
// repeats only after 256 bytes, and a read from a slightly wrong offset shows.
std::string Bytes(int n, int seed = 0) {
  std::string s(static_cast<std::size_t>(n), '\0');
  for (int i = 0; i < n; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<char>((i * 7 + seed) & 0xFF);
  return s;
}

// The result is cut to the count that Read returned, so a short read compares as a shorter string
// and not as one with a zero tail.
std::string ReadAll(TReadCachedStream& s, std::int64_t count) {
  std::string out(static_cast<std::size_t>(count), '\0');
  out.resize(static_cast<std::size_t>(s.Read(out.data(), count)));
  return out;
}

TEST(StreamBuff, CacheSize) {
  TempDir dir;
  WriteFileBytes(dir / "f", "abc");
  // Zero and negative sizes both select the default of 16384 bytes, while a positive size is kept
  // even when it is as small as 7.
  for (int size : {0, -5}) {
    TReadCachedStream s(dir / "f", size);
    EXPECT_EQ(s.CacheSize(), 16384);
  }
  TReadCachedStream s(dir / "f", 7);
  EXPECT_EQ(s.CacheSize(), 7);
}

TEST(StreamBuff, OpenErrors) {
  TempDir dir;
  const std::string missing = dir / "missing.sff";
  try {
    TReadCachedStream s(missing);
    ADD_FAILURE() << "opened a missing file";
  } catch (const EStreamError& e) {
    // 2 is ENOENT, the errno value for a missing file.
    EXPECT_EQ(std::string(e.what()), "Cannot open " + missing + ".  System error:2");
  }
  try {
    TReadCachedStream s(dir.str());
    ADD_FAILURE() << "opened a folder";
  } catch (const EStreamError& e) {
    // Only the start of the text is compared, which leaves the error number for a folder open.
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open " + dir.str() + ".  System error:", 0), 0u);
  }
  const std::string noFolder = dir / "no/such/out.sff";
  try {
    TWriteCachedStream s(noFolder);
    ADD_FAILURE() << "created a file in a missing folder";
  } catch (const EStreamError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create " + noFolder + ".  System error:2");
  }
  // A link at the name is not written through: the file it names keeps its bytes.
  WriteFileBytes(dir / "keep.sff", "keep");
  std::filesystem::create_symlink(dir / "keep.sff", dir / "link.sff");
  EXPECT_THROW(TWriteCachedStream s(dir / "link.sff"), EStreamError);
  EXPECT_EQ(ReadFileBytes(dir / "keep.sff"), "keep");
}

// Each cache size and alignment must give the same bytes for every read pattern.
TEST(StreamBuff, ReadsThroughTheCacheGiveTheFileBytes) {
  TempDir dir;
  const std::string data = Bytes(1000, 3);
  WriteFileBytes(dir / "f", data);
  // 1000 is not a multiple of 7 or 64, so the last fill of those caches is a partial one (1000 =
  // 142 * 7 + 6). Size 0 means the default cache, which holds the whole file at once.
  struct {
    int cache;
    bool aligned;
  } configs[] = {{7, false}, {7, true}, {64, false}, {64, true}, {0, false}, {1, true}};
  for (auto& c : configs) {
    SCOPED_TRACE(std::to_string(c.cache) + (c.aligned ? " aligned" : ""));
    TReadCachedStream s(dir / "f", c.cache);
    s.SetUseAlignedCache(c.aligned);
    EXPECT_EQ(s.Size(), 1000);
    EXPECT_EQ(ReadAll(s, 13), data.substr(0, 13));
    s.Seek(500, TSeekOrigin::soBeginning);
    EXPECT_EQ(ReadAll(s, 100), data.substr(500, 100));
    // The read before ended at 600, so 50 back is 550. This fails if the position follows what the
    // cache has fetched instead of what the caller has read.
    s.Seek(-50, TSeekOrigin::soCurrent);
    EXPECT_EQ(ReadAll(s, 3), data.substr(550, 3));
    s.Seek(-10, TSeekOrigin::soEnd);
    EXPECT_EQ(ReadAll(s, 10), data.substr(990));
    s.SetPosition(3);
    EXPECT_EQ(ReadAll(s, 1000 - 3), data.substr(3));
    EXPECT_EQ(s.Position(), 1000);
  }
}

TEST(StreamBuff, ReadingPastTheEnd) {
  TempDir dir;
  WriteFileBytes(dir / "f", "0123456789");
  for (bool aligned : {false, true}) {
    TReadCachedStream s(dir / "f", 4);
    s.SetUseAlignedCache(aligned);
    // Four bytes are left from position 6, so a read of ten returns those four and sets the
    // end-of-file error as well.
    s.SetPosition(6);
    EXPECT_EQ(ReadAll(s, 10), "6789");
    EXPECT_EQ(s.LastError(), kErrHandleEof);
    EXPECT_EQ(ReadAll(s, 1), "");
    // Moving beyond the end is accepted; it is the next read that returns nothing and reports the
    // error.
    s.SetPosition(50);
    EXPECT_EQ(ReadAll(s, 1), "");
    EXPECT_EQ(s.LastError(), kErrHandleEof);
    try {
      s.CheckLastError("Reading the file ");
      ADD_FAILURE();
    } catch (const EStreamError& e) {
      EXPECT_EQ(std::string(e.what()), "Reading the file  System error:38");
    }
    s.SetPosition(0);
    EXPECT_EQ(ReadAll(s, 2), "01");
    // A read that gets all its bytes clears the error an earlier one left, so CheckLastError
    // passes again.
    EXPECT_EQ(s.LastError(), 0u);
    EXPECT_NO_THROW(s.CheckLastError("x"));
  }
}

TEST(StreamBuff, NegativePositionIsASeekError) {
  TempDir dir;
  WriteFileBytes(dir / "f", "0123456789");
  TReadCachedStream s(dir / "f", 4);
  s.SetUseAlignedCache(true);
  // The seek itself does not throw; the bad position comes out as an exception at the next read.
  s.Seek(-3, TSeekOrigin::soBeginning);
  char b[2];
  EXPECT_THROW(s.Read(b, 2), EStreamError);
}

TEST(StreamBuff, ViewWindow) {
  TempDir dir;
  const std::string data = Bytes(300);
  WriteFileBytes(dir / "f", data);
  TReadCachedStream s(dir / "f", 16);
  // Inside a window, size and position count from its start: position 0 is byte 100 of the file,
  // and 5 before the end is position 45, byte 145.
  s.SetViewWindow(100, 50);
  EXPECT_EQ(s.Size(), 50);
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(ReadAll(s, 10), data.substr(100, 10));
  s.Seek(-5, TSeekOrigin::soEnd);
  // A read is cut at the window's end.
  EXPECT_EQ(ReadAll(s, 20), data.substr(145, 5));
  EXPECT_EQ(s.LastError(), kErrHandleEof);
  EXPECT_THROW(s.SetViewWindow(-1, 5), EAssertionFailed);
  // 290 + 11 is 301, one byte past the file's 300, while 290 + 10 below ends exactly at the end
  // and is accepted.
  EXPECT_THROW(s.SetViewWindow(290, 11), EAssertionFailed);
  EXPECT_THROW(s.SetViewWindow(0, -1), EAssertionFailed);
  EXPECT_NO_THROW(s.SetViewWindow(290, 10));

  // Direct reads (cache disabled) keep to the window too.
  s.SetViewWindow(10, 20);
  s.DisableStreamReadCache();
  s.SetPosition(15);
  EXPECT_EQ(ReadAll(s, 10), data.substr(25, 5));
  s.EnableStreamReadCache();
  s.SetPosition(0);
  EXPECT_EQ(ReadAll(s, 4), data.substr(10, 4));
}

TEST(StreamBuff, TypedReads) {
  TempDir dir;
  std::string file;
  file += std::string("\x05\x00\x00\x00", 4) + "hello";  // a length-prefixed string
  file += std::string("\x78\x56\x34\x12", 4);            // a cardinal
  file += "abc";
  // The prefix announces 2147483647 bytes, but only two follow.
  file += std::string("\xFF\xFF\xFF\x7F", 4);  // a length far beyond the file
  file += "zz";
  WriteFileBytes(dir / "f", file);
  // The cache is shorter than the first field (4 length bytes and 5 of text), so values are put
  // together from more than one fill.
  TReadCachedStream s(dir / "f", 5);
  EXPECT_EQ(s.ReadString(), "hello");
  EXPECT_EQ(s.ReadCardinal(), 0x12345678u);
  std::string chars;
  EXPECT_TRUE(s.ReadChars(chars, 0));
  EXPECT_EQ(chars, "");
  EXPECT_TRUE(s.ReadChars(chars, 3));
  EXPECT_EQ(chars, "abc");
  EXPECT_EQ(s.ReadString(), "zz");  // never allocates the announced 2 GB
  EXPECT_EQ(s.LastError(), kErrHandleEof);
  // With no length left to read, ReadString gives an empty text, where ReadCardinal throws.
  EXPECT_EQ(s.ReadString(), "");
  EXPECT_THROW(s.ReadCardinal(), EReadError);
  try {
    s.ReadCardinal();
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Cannot read from file");
  }

  s.SetPosition(file.size() - 2);
  EXPECT_EQ(s.ReadString(5), std::string("zz\0\0\0", 5));  // keeps its length, zero tail
  s.SetPosition(file.size() - 2);
  // On a short read ReadChars returns false but still hands over the bytes it got. The count is
  // above the range of a signed 32-bit integer.
  EXPECT_FALSE(s.ReadChars(chars, 4000000000LL));
  EXPECT_EQ(chars, "zz");
  EXPECT_EQ(s.ReadString(0), "");
  EXPECT_EQ(s.ReadString(-4), "");
}

TEST(StreamBuff, WriteThenReadBack) {
  TempDir dir;
  const std::string name = dir / "out.sff";
  WriteFileBytes(name, "previous content that is longer");
  {
    TWriteCachedStream w(name, 4, 3, true);
    EXPECT_EQ(w.Size(), 0);  // created anew
    const std::string ten = "0123456789";
    EXPECT_EQ(w.Write(ten.data(), 10), 10);
    EXPECT_EQ(w.Size(), 10);
    EXPECT_EQ(w.Position(), 10);
    w.SetPosition(0);
    char back[10];
    EXPECT_EQ(w.Read(back, 10), 10);
    EXPECT_EQ(std::string(back, 10), ten);
    EXPECT_EQ(w.Position(), 10);

    // Overwrite in the middle, then read across the changed bytes.
    w.SetPosition(3);
    EXPECT_TRUE(w.WriteChars("abc"));
    w.SetPosition(2);
    char mid[6];
    EXPECT_EQ(w.Read(mid, 6), 6);
    EXPECT_EQ(std::string(mid, 6), "2abc67");
    // The read before ended at 8 and the size is still 10, because the overwrite at 3 to 5 added
    // nothing.
    EXPECT_EQ(w.Read(mid, 6), 2);  // only up to the written size
  }
  // The stream is closed by now, and nothing of the longer old content is left behind the ten
  // bytes.
  EXPECT_EQ(ReadFileBytes(name), "012abc6789");
}

TEST(StreamBuff, WriteForms) {
  TempDir dir;
  const std::string name = dir / "typed";
  {
    TWriteCachedStream w(name, 3);
    w.WriteString("hey");
    w.WriteString("");
    w.WriteCardinal(0xA1B2C3D4u);
    EXPECT_TRUE(w.WriteChars(""));
    EXPECT_TRUE(w.WriteChars("xyz"));
    // The cache of 3 bytes went out piece by piece; the flush writes the rest.
    w.FlushCache();
    // 18 is 4 + 3 for "hey", 4 for the empty string's length, 4 for the cardinal and 3 for "xyz".
    // The file is read while the stream is still open, so the flush alone must have brought it up
    // to date.
    EXPECT_EQ(ReadFileBytes(name).size(), 18u);
  }
  EXPECT_EQ(ReadFileBytes(name),
            std::string("\x03\x00\x00\x00hey\x00\x00\x00\x00\xD4\xC3\xB2\xA1xyz", 18));
  TReadCachedStream r(name);
  EXPECT_EQ(r.ReadString(), "hey");
  EXPECT_EQ(r.ReadString(), "");
  EXPECT_EQ(r.ReadCardinal(), 0xA1B2C3D4u);
}

TEST(StreamBuff, PendingBytesStayInTheCacheUntilFlushed) {
  TempDir dir;
  const std::string name = dir / "f";
  TWriteCachedStream w(name, 100);
  w.WriteChars("abc");
  // Three bytes fit in the cache of 100, so the file exists but is still empty.
  EXPECT_EQ(ReadFileBytes(name), "");
  w.FlushCache();
  EXPECT_EQ(ReadFileBytes(name), "abc");
}

TEST(StreamBuff, WriteAfterSeekingPastTheEnd) {
  TempDir dir;
  const std::string name = dir / "f";
  {
    TWriteCachedStream w(name, 8);
    w.WriteChars("ab");
    w.SetPosition(5);  // beyond the cached bytes: the gap must not be filled from the cache
    w.WriteChars("cd");
    EXPECT_EQ(w.Size(), 7);
  }
  // The three skipped bytes, 2 to 4, read as zeros. The literal needs its length of 7 because of
  // them.
  EXPECT_EQ(ReadFileBytes(name), std::string("ab\0\0\0cd", 7));
}

TEST(StreamBuff, SetSize) {
  TempDir dir;
  const std::string name = dir / "f";
  {
    TWriteCachedStream w(name, 64);
    w.WriteChars("0123456789");
    w.SetSize(4);  // the pending bytes are written first, then the file is cut
    EXPECT_EQ(w.Size(), 4);
    // The cut also pulls the position back from 10 to the new end, so the X lands at 4 and leaves
    // no gap.
    EXPECT_EQ(w.Position(), 4);
    w.WriteChars("X");
    w.SetPosition(0);
    char b[10];
    EXPECT_EQ(w.Read(b, 10), 5);
    EXPECT_EQ(std::string(b, 5), "0123X");
  }
  EXPECT_EQ(ReadFileBytes(name), "0123X");

  TReadCachedStream r(name);
  EXPECT_THROW(r.SetSize(1), EStreamError);  // opened for reading only
}

TEST(StreamBuff, GivenHandleIsNotOwned) {
  TempDir dir;
  WriteFileBytes(dir / "f", "shared");
  const int fd = ::open((dir / "f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    TReadCachedStream s(dir / "f", 0, fd);
    EXPECT_EQ(ReadAll(s, 6), "shared");
  }
  char c;
  // pread takes its own offset, so this tests only that the descriptor is open, wherever the
  // stream left its position.
  EXPECT_EQ(::pread(fd, &c, 1, 0), 1);  // still open
  ::close(fd);
}

TEST(StreamBuff, BaseReadAndWriteAreMisuse) {
  TempDir dir;
  WriteFileBytes(dir / "f", "abc");
  TReadCachedStream s(dir / "f");
  TBaseCachedFileStream& base = s;
  // The qualified names reach the base class's own bodies without virtual dispatch, and those
  // refuse the call.
  EXPECT_THROW(base.TBaseCachedFileStream::Write("x", 1), EAssertionFailed);
  EXPECT_THROW(base.TBaseCachedFileStream::Read(nullptr, 1), EAssertionFailed);
}

TEST(StreamBuff, PositionsBeyondFourGigabytes) {
  TempDir dir;
  const std::string name = dir / "sparse";
  // 5 GiB is above 2^32, so an offset cut to 32 bits anywhere on the way would miss the tail. The
  // LL matters, since 5 << 30 does not fit an int.
  const std::int64_t big = 5LL << 30;
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  if (::ftruncate(fd, big) != 0) {
    ::close(fd);
    GTEST_SKIP() << "the file system cannot hold a sparse 5 GiB file";
  }
  ASSERT_EQ(::pwrite(fd, "tail", 4, big - 4), 4);
  ::close(fd);
  TReadCachedStream s(name, 0);
  s.SetUseAlignedCache(true);
  EXPECT_EQ(s.Size(), big);
  s.Seek(-4, TSeekOrigin::soEnd);
  EXPECT_EQ(ReadAll(s, 10), "tail");
  s.SetViewWindow(big - 6, 6);
  // The window begins two bytes before the tail, in the part that was never written, which reads
  // as zeros.
  EXPECT_EQ(ReadAll(s, 6), std::string("\0\0tail", 6));
}

}  // namespace
