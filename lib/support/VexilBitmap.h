#pragma once
// A small RGB raster for the library's diagnostic pictures, drawn without any GUI toolkit and
// saved as an uncompressed 24-bit BMP file. Coordinates are pixels, (0, 0) top left; drawing
// outside the raster is clipped, never written out of range.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VexilGraphics.h"

namespace vexil {

class TRgbImage {
 public:
  TRgbImage() = default;
  // Width and height below 0 count as 0; every pixel gets Background.
  TRgbImage(std::int32_t Width, std::int32_t Height, TColor Background = clBlack);

  std::int32_t Width() const { return FWidth; }
  std::int32_t Height() const { return FHeight; }
  // Resizes and fills every pixel with Background.
  void Reset(std::int32_t Width, std::int32_t Height, TColor Background = clBlack);
  void Fill(TColor Color);

  // TColor values ($00BBGGRR; system colours resolved). Outside the raster a read gives
  // black and a write does nothing.
  TColor Pixel(std::int32_t X, std::int32_t Y) const;
  void SetPixel(std::int32_t X, std::int32_t Y, TColor Color);

  // Both end points included.
  void Line(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, TColor Color);
  // Left, top included; right, bottom excluded.
  void FillRect(std::int32_t Left, std::int32_t Top, std::int32_t Right, std::int32_t Bottom,
                TColor Color);
  // A built-in 5x7 font, 6 pixels per character; (X, Y) is the top left of the first cell.
  // Lower-case letters are drawn as capitals; a character without a glyph as a small box.
  void TextOut(std::int32_t X, std::int32_t Y, std::string_view Text, TColor Color);
  static constexpr std::int32_t kCharWidth = 6;
  static constexpr std::int32_t kCharHeight = 7;

  // The whole picture as a 24-bit BMP file (bottom-up rows, each padded to 4 bytes).
  std::string ToBmp() const;
  // Writes ToBmp over the file; false when it was not written completely.
  bool SaveToFile(const std::string& FileName) const;

 private:
  std::int32_t FWidth = 0;
  std::int32_t FHeight = 0;
  std::vector<TColor> FPixels;  // row-major, top row first
};

}  // namespace vexil
