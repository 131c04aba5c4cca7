/*
 * Draws on small in-memory images and reads single pixels back, then checks the BMP bytes made
 * from them. Drawing that falls outside an image is expected to be clipped without an error, so
 * many cases use coordinates near the int limits. Reading outside gives black, which is why the
 * drawn colours differ from black wherever a hit must be told from a miss.
 */
#include <gtest/gtest.h>

#include "ByteOrder.h"
#include "VexilBitmap.h"
#include "VexilTestUtil.h"

namespace vexil {
namespace {

TEST(VexilBitmap, PixelsAreClippedAndSystemColoursResolved) {
  TRgbImage img(4, 3, clWhite);
  EXPECT_EQ(img.Width(), 4);
  EXPECT_EQ(img.Height(), 3);
  EXPECT_EQ(img.Pixel(3, 2), clWhite);
  img.SetPixel(1, 2, clRed);
  EXPECT_EQ(img.Pixel(1, 2), clRed);
  // The last pair is the smallest and the largest int; the smallest is written as a subtraction
  // because 2147483648 does not fit an int.
  for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {-2147483647 - 1, 2147483647}}) {
    img.SetPixel(x, y, clBlue);  // nothing written
    EXPECT_EQ(img.Pixel(x, y), clBlack);
  }
  img.SetPixel(0, 0, clBtnFace);
  EXPECT_EQ(img.Pixel(0, 0), ColorToRGB(clBtnFace));
  // A negative size counts as zero, leaving an image with no pixel to write.
  TRgbImage none(-5, 10);
  EXPECT_EQ(none.Width(), 0);
  none.SetPixel(0, 0, clRed);
  EXPECT_EQ(none.Pixel(0, 0), clBlack);
}

TEST(VexilBitmap, LinesIncludeBothEndsAndStayInside) {
  TRgbImage img(10, 10);
  img.Line(1, 1, 8, 4, clLime);
  EXPECT_EQ(img.Pixel(1, 1), clLime);
  EXPECT_EQ(img.Pixel(8, 4), clLime);
  int lit = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) lit += img.Pixel(x, y) == clLime;
  // Columns 1 to 8 are 8 pixels, although the line climbs only 3 rows.
  EXPECT_EQ(lit, 8);            // one pixel per column of a flat line
  img.Line(5, 9, 5, 9, clRed);  // a point
  EXPECT_EQ(img.Pixel(5, 9), clRed);
  // Far outside: clipped, and it ends quickly.
  img.Line(-2000000000, 5, 2000000000, 5, clAqua);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(img.Pixel(x, 5), clAqua);
  // The slope is exactly 1, so the clipped line must still pass through (9,9), its last point
  // inside.
  img.Line(3, 3, 2000000000, 2000000000, clYellow);
  EXPECT_EQ(img.Pixel(9, 9), clYellow);
}

TEST(VexilBitmap, RectanglesAndText) {
  TRgbImage img(20, 10);
  // The right edge is exclusive: after clipping, columns 0 to 2 and rows 2 to 9 are filled, and
  // column 3 stays black.
  img.FillRect(-5, 2, 3, 100, clRed);
  EXPECT_EQ(img.Pixel(0, 2), clRed);
  EXPECT_EQ(img.Pixel(2, 9), clRed);
  EXPECT_EQ(img.Pixel(3, 2), clBlack);
  EXPECT_EQ(img.Pixel(0, 1), clBlack);

  TRgbImage t(20, 10);
  t.TextOut(1, 1, "T", clWhite);  // the top bar of a T, then its stem
  // The glyph spans 5 columns and 7 rows from the given top left corner, so the stem is at column
  // 3.
  for (int x = 1; x <= 5; ++x) EXPECT_EQ(t.Pixel(x, 1), clWhite) << x;
  for (int y = 2; y <= 7; ++y) EXPECT_EQ(t.Pixel(3, y), clWhite) << y;
  EXPECT_EQ(t.Pixel(1, 2), clBlack);
  TRgbImage lower(20, 10), upper(20, 10);
  lower.TextOut(0, 0, "acgt:", clWhite);
  upper.TextOut(0, 0, "ACGT:", clWhite);
  // Comparing whole files covers every pixel: lower case letters are drawn with the upper case
  // glyphs.
  EXPECT_EQ(lower.ToBmp(), upper.ToBmp());
  TRgbImage edge(8, 8);
  edge.TextOut(-3, -3, "88888888", clWhite);  // partly outside: clipped, no fault
  // The start is 7 below the largest int, so stepping along the text comes close to the int limit.
  edge.TextOut(2147483640, 0, "AB", clWhite);
  edge.TextOut(0, 0, std::string("\0\xff", 2), clWhite);  // no glyph: a small box
  EXPECT_EQ(edge.Pixel(0, 1), clWhite);
}

TEST(VexilBitmap, Bmp24Layout) {
  TRgbImage img(3, 2, clBlack);
  img.SetPixel(0, 0, 0x00332211);  // top left: red 0x11, green 0x22, blue 0x33
  img.SetPixel(2, 1, clWhite);     // bottom right
  const std::string b = img.ToBmp();
  // BMP rows are padded to a multiple of 4 bytes.
  const std::uint32_t rowBytes = 12;  // 9 bytes padded to 12
  ASSERT_EQ(b.size(), 54u + 2 * rowBytes);
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(LoadLE32(b.data() + 2), b.size());
  EXPECT_EQ(LoadLE32(b.data() + 6), 0u);
  // Pixels start after a 14-byte file header and a 40-byte info header: 14 + 40 = 54.
  EXPECT_EQ(LoadLE32(b.data() + 10), 54u);
  EXPECT_EQ(LoadLE32(b.data() + 14), 40u);
  EXPECT_EQ(LoadLE32(b.data() + 18), 3u);
  EXPECT_EQ(LoadLE32(b.data() + 22), 2u);
  EXPECT_EQ(LoadLE16(b.data() + 26), 1u);
  EXPECT_EQ(LoadLE16(b.data() + 28), 24u);
  EXPECT_EQ(LoadLE32(b.data() + 30), 0u);
  EXPECT_EQ(LoadLE32(b.data() + 34), 2 * rowBytes);
  // Rows bottom-up, pixels blue-green-red, rows padded with zeros.
  const std::string bottom = b.substr(54, rowBytes);
  const std::string top = b.substr(54 + rowBytes, rowBytes);
  // The white pixel at x = 2 takes bytes 6 to 8, and the last 3 bytes are padding. The length is
  // passed because the literal holds zero bytes.
  EXPECT_EQ(bottom, std::string("\0\0\0\0\0\0\xff\xff\xff\0\0\0", 12));
  EXPECT_EQ(top, std::string("\x33\x22\x11\0\0\0\0\0\0\0\0\0", 12));

  testing::TempDir dir;
  ASSERT_TRUE(img.SaveToFile(dir / "x.bmp"));
  EXPECT_EQ(testing::ReadFileBytes(dir.path() / "x.bmp"), b);
  // Saving does not create a missing folder; it returns false.
  EXPECT_FALSE(img.SaveToFile(dir / "missing/x.bmp"));
  EXPECT_EQ(TRgbImage(0, 0).ToBmp().size(), 54u);
}

}  // namespace
}  // namespace vexil
