/*
 * Draws lines, rectangles and text into an in-memory raster and turns it into an uncompressed
 * 24-bit BMP. FPixels holds one colour per pixel, row after row from the top, with red in the low
 * byte. The drawing methods all end in SetPixel, which drops points outside the raster, so shapes
 * may lie partly or wholly off the image. Text uses the built-in glyph table and needs no font.
 * ToBmp reads the pixels back, and SaveToFile hands its result on to be written.
 */
#include "VexilBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ByteOrder.h"
#include "VexilTPU.h"

namespace vexil {

namespace {

// 5x7 glyphs: seven rows of five bits each, the top row first, bit 4 the leftmost pixel.
struct Glyph {
  char ch;
  // The top row of 'A' is 0E, binary 01110: the three middle pixels are set.
  std::uint8_t rows[7];
};

constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'*', {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};

// A hollow box, so a character without a glyph still shows and keeps its place in the text.
constexpr std::uint8_t kUnknownGlyph[7] = {0x00, 0x1F, 0x11, 0x11, 0x11, 0x1F, 0x00};

// Lower case is folded to capitals because the table has no small letters. The rows returned are
// static data, so the pointer stays valid.
const std::uint8_t* GlyphFor(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : kGlyphs)
    if (g.ch == c) return g.rows;
  return kUnknownGlyph;
}

}  // namespace

TRgbImage::TRgbImage(std::int32_t Width, std::int32_t Height, TColor Background) {
  Reset(Width, Height, Background);
}

// Negative sizes become 0, which leaves an empty raster that drawing does not change. Both factors
// are widened before the product, since it can exceed 32 bits. Earlier pixels are lost.
void TRgbImage::Reset(std::int32_t Width, std::int32_t Height, TColor Background) {
  FWidth = std::max(Width, 0);
  FHeight = std::max(Height, 0);
  FPixels.assign(static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FHeight),
                 ColorToRGB(Background));
}

void TRgbImage::Fill(TColor Color) {
  std::fill(FPixels.begin(), FPixels.end(), ColorToRGB(Color));
}

// Outside the raster the answer is black, which a caller cannot tell from a black pixel.
TColor TRgbImage::Pixel(std::int32_t X, std::int32_t Y) const {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return clBlack;
  return FPixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(FWidth) +
                 static_cast<std::size_t>(X)];
}

void TRgbImage::SetPixel(std::int32_t X, std::int32_t Y, TColor Color) {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  FPixels[static_cast<std::size_t>(Y) * static_cast<std::size_t>(FWidth) +
          static_cast<std::size_t>(X)] = ColorToRGB(Color) & 0xFFFFFF;
}

void TRgbImage::Line(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2,
                     TColor Color) {
  if (FWidth == 0 || FHeight == 0) return;
  // 64-bit copies, because the difference of two far-apart 32-bit coordinates would overflow.
  std::int64_t x1 = X1, y1 = Y1, x2 = X2, y2 = Y2;
  auto inside = [this](std::int64_t x, std::int64_t y) {
    return x >= 0 && y >= 0 && x < FWidth && y < FHeight;
  };
  if (!inside(x1, y1) || !inside(x2, y2)) {
    // Cut to the raster first (Liang-Barsky), so a line running far outside costs nothing.
    const double dx = double(x2 - x1), dy = double(y2 - y1);
    double t0 = 0.0, t1 = 1.0;
    // One entry per edge: left, right, top, bottom. A negative p means the line enters across that
    // edge, a positive one that it leaves, at fraction q / p of its length. In a raster 10 wide, a
    // line from x -5 to 5 has p = -10 and q = -5 at the left edge, so t0 = 0.5 and it starts at x
    // = 0.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {double(x1), double(FWidth - 1 - x1), double(y1), double(FHeight - 1 - y1)};
    for (int k = 0; k < 4; ++k) {
      if (p[k] == 0) {
        // The line runs parallel to this edge and lies outside it, so no part can show.
        if (q[k] < 0) return;
        continue;
      }
      const double r = q[k] / p[k];
      if (p[k] < 0)
        t0 = std::max(t0, r);
      else
        t1 = std::min(t1, r);
      // It would enter after it has left, so it misses the raster.
      if (t0 > t1) return;
    }
    const std::int64_t nx1 = std::llround(double(x1) + t0 * dx),
                       ny1 = std::llround(double(y1) + t0 * dy);
    const std::int64_t nx2 = std::llround(double(x1) + t1 * dx),
                       ny2 = std::llround(double(y1) + t1 * dy);
    x1 = nx1, y1 = ny1, x2 = nx2, y2 = ny2;
  }
  // Bresenham with dy kept negative, so one error term serves all slopes. From (0,0) to (3,1), dx
  // = 3, dy = -1 and err starts at 2; the pixels are (0,0), (1,0), (2,1), (3,1).
  const std::int64_t dx = std::llabs(x2 - x1), dy = -std::llabs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  std::int64_t err = dx + dy;
  const TColor c = ColorToRGB(Color);
  for (;;) {
    SetPixel(static_cast<std::int32_t>(x1), static_cast<std::int32_t>(y1), c);
    // Tested after drawing, so both ends are included and a line of zero length sets one pixel.
    if (x1 == x2 && y1 == y2) break;
    const std::int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

// Right and Bottom are excluded: Left 2 and Right 5 fill columns 2, 3 and 4. Cutting to the raster
// first bounds the loops, and a reversed rectangle draws nothing.
void TRgbImage::FillRect(std::int32_t Left, std::int32_t Top, std::int32_t Right,
                         std::int32_t Bottom, TColor Color) {
  const std::int32_t l = std::max(Left, 0), t = std::max(Top, 0);
  const std::int32_t r = std::min(Right, FWidth), b = std::min(Bottom, FHeight);
  for (std::int32_t y = t; y < b; ++y)
    for (std::int32_t x = l; x < r; ++x) SetPixel(x, y, Color);
}

// Sets only the glyph's own pixels and leaves the background as it was. It goes byte by byte, so a
// two-byte UTF-8 character shows as two boxes. There is no wrapping, and a line break is drawn as
// a box too.
void TRgbImage::TextOut(std::int32_t X, std::int32_t Y, std::string_view Text, TColor Color) {
  std::int64_t cx = X;
  for (char ch : Text) {
    // cx only grows, so nothing further can be visible.
    if (cx >= FWidth) break;
    const std::uint8_t* rows = GlyphFor(ch);
    for (int r = 0; r < kCharHeight; ++r)
      for (int col = 0; col < 5; ++col)
        if (rows[r] & (0x10 >> col))
          SetPixel(static_cast<std::int32_t>(cx + col),
                   static_cast<std::int32_t>(std::int64_t(Y) + r), Color);
    cx += kCharWidth;
  }
}

std::string TRgbImage::ToBmp() const {
  // BMP rows are padded to a multiple of 4 bytes. Width 5 needs 15 bytes: (15 + 3) & ~3 = 16, so
  // one zero byte follows each row.
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(FWidth) * 3 + 3) & ~3u;
  const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(FHeight);
  const std::uint32_t offset = 14 + 40;
  std::string out;
  out.reserve(offset + imageBytes);
  out += "BM";
  AppendLE32(out, offset + imageBytes);
  AppendLE32(out, 0);  // reserved
  AppendLE32(out, offset);
  AppendLE32(out, 40);  // BITMAPINFOHEADER
  AppendLE32(out, static_cast<std::uint32_t>(FWidth));
  AppendLE32(out, static_cast<std::uint32_t>(FHeight));  // positive: bottom-up rows
  AppendLE16(out, 1);                                    // planes
  AppendLE16(out, 24);                                   // bits per pixel
  AppendLE32(out, 0);                                    // no compression
  AppendLE32(out, imageBytes);
  AppendLE32(out, 2835);  // 72 dpi
  AppendLE32(out, 2835);
  // Both palette counts are zero, as 24-bit pixels carry their colours directly.
  AppendLE32(out, 0);
  AppendLE32(out, 0);
  for (std::int32_t y = FHeight - 1; y >= 0; --y) {
    for (std::int32_t x = 0; x < FWidth; ++x) {
      const TColor c = Pixel(x, y);
      out += static_cast<char>((c >> 16) & 0xFF);  // blue
      out += static_cast<char>((c >> 8) & 0xFF);   // green
      out += static_cast<char>(c & 0xFF);          // red
    }
    out.append(rowBytes - static_cast<std::uint32_t>(FWidth) * 3, '\0');
  }
  return out;
}

// The whole BMP is built in memory before the write, and the result is what SaveStringToFile
// reports.
bool TRgbImage::SaveToFile(const std::string& FileName) const {
  return SaveStringToFile(FileName, ToBmp(), true);
}

}  // namespace vexil
