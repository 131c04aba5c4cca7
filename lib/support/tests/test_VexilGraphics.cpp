/*
 * Checks the colour arithmetic and the text forms of colours. A colour holds red in its low byte,
 * then green, then blue, while a high byte of 0xFF marks system colours, which need ColorToRGB
 * before their channels mean anything. Scaling and splitting resolve them first, whereas blending
 * works on the raw bytes.
 */
#include <gtest/gtest.h>

#include "VexilGraphics.h"

using namespace vexil;

TEST(VexilGraphics, ScaleColorRoundsHalfToEven) {
  // Per channel, 0xE5 is 229 and 229 * 0.8 = 183.2 gives 0xB7; 0x3E is 62 and 49.6 gives 0x32.
  EXPECT_EQ(ScaleColor(0x3EE5E5, 80), 0x32B7B7u);
  EXPECT_EQ(ScaleColor(0x000005, 50), 0x000002u);  // 2.5 -> 2
  EXPECT_EQ(ScaleColor(0x000003, 50), 0x000002u);  // 1.5 -> 2
  EXPECT_EQ(ScaleColor(0x070000, 50), 0x040000u);  // 3.5 -> 4
  EXPECT_EQ(ScaleColor(0xFFFFFF, 100), 0xFFFFFFu);
  EXPECT_EQ(ScaleColor(0x12FFFFFF, 100), 0xFFFFFFu);  // the high byte is dropped
  EXPECT_EQ(ScaleColor(clBtnFace, 100), ColorToRGB(clBtnFace));
  EXPECT_EQ(ScaleColor(clBtnFace, 0), 0u);
}

TEST(VexilGraphics, SplitColorResolvesSystemColours) {
  std::int32_t r, g, b;
  SplitColor(0x123456, r, g, b);
  EXPECT_EQ(r, 0x56);
  EXPECT_EQ(g, 0x34);
  EXPECT_EQ(b, 0x12);
  SplitColor(clWindow, r, g, b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 255);
  EXPECT_EQ(b, 255);
}

TEST(VexilGraphics, BlendChannelDividesBy256) {
  for (int alpha = 0; alpha <= 255; ++alpha)
    EXPECT_EQ(BlendChannel(255, 255, static_cast<std::uint8_t>(alpha)), 254);
  EXPECT_EQ(BlendChannel(200, 0, 255), 199);
  EXPECT_EQ(BlendChannel(0, 200, 0), 199);
  EXPECT_EQ(BlendChannel(0, 0, 128), 0);
}

TEST(VexilGraphics, BlendColorsUsesRawBytes) {
  // Alpha weights the first colour. Low byte: (0 * 90 + 192 * 165) / 256 = 123.75, cut to 0x7B.
  EXPECT_EQ(BlendColors(0xFEF800, 0xC0C0C0, 90), 0xD5D27Bu);
  // A system colour is blended as its raw bytes, not its RGB value.
  EXPECT_EQ(BlendColors(clBtnFace, 0, 255), static_cast<TColor>(BlendChannel(0x0F, 0, 255)));
}

TEST(VexilGraphics, ColorToRGB) {
  EXPECT_EQ(ColorToRGB(0x00ABCDEF), 0x00ABCDEFu);
  EXPECT_EQ(ColorToRGB(clWindowText), 0u);
  EXPECT_EQ(ColorToRGB(clInfoBk), 0xE1FFFFu);
  EXPECT_EQ(ColorToRGB(0xFF0000FF), 0u);  // no such system colour
  EXPECT_EQ(ColorToRGB(clNone), clNone);
}

TEST(VexilGraphics, ColourTextForms) {
  struct Case {
    TColor color;
    const char* text;
  } cases[] = {{clRed, "clRed"},          {clBtnFace, "clBtnFace"},       {clNone, "clNone"},
               {clDefault, "clDefault"},  {clMoneyGreen, "clMoneyGreen"}, {0x00123456, "$00123456"},
               {0xFF00001F, "$FF00001F"}, {0x00ABCDEF, "$00ABCDEF"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ColorToString(c.color), c.text);
    // Preset to a value outside the table, so a parse that succeeds without setting the result is
    // noticed.
    TColor back = 0xDEADBEEF;
    ASSERT_TRUE(TryStringToColor(c.text, back)) << c.text;
    EXPECT_EQ(back, c.color) << c.text;
  }
  TColor c = 0;
  EXPECT_TRUE(TryStringToColor("  CLRED ", c));
  EXPECT_EQ(c, clRed);
  EXPECT_TRUE(TryStringToColor("255", c));
  EXPECT_EQ(c, clRed);
  // As an unsigned 32-bit value this is 0xFF00000F, the system colour itself.
  EXPECT_TRUE(TryStringToColor("-16777201", c));
  EXPECT_EQ(c, clBtnFace);
  EXPECT_TRUE(TryStringToColor("0xff", c));
  EXPECT_EQ(c, 0xFFu);
  // Decimal text must fit a signed 32-bit integer, so 2147483648 is already too large, and nine
  // hex digits exceed 32 bits.
  for (const char* bad :
       {"", "clPink", "$", "$123456789", "12x", "4294967296", "2147483648", "- 5"})
    EXPECT_FALSE(TryStringToColor(bad, c)) << bad;
}
