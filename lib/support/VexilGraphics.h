#pragma once
// Colours as the settings files and the viewers keep them: TColor is $00BBGGRR; a value whose
// high byte is $FF names a system colour, resolved through a fixed table where a channel is needed.
#include <cstdint>
#include <string>
#include <string_view>

namespace vexil {

using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000,
                        clOlive = 0x008080, clNavy = 0x800000, clPurple = 0x800080,
                        clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF,
                        clLime = 0x00FF00, clYellow = 0x00FFFF, clBlue = 0xFF0000,
                        clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                        clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF,
                        clMedGray = 0xA4A0A0;
inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr TColor clScrollBar = 0xFF000000, clBackground = 0xFF000001,
                        clActiveCaption = 0xFF000002, clInactiveCaption = 0xFF000003,
                        clMenu = 0xFF000004, clWindow = 0xFF000005, clWindowFrame = 0xFF000006,
                        clMenuText = 0xFF000007, clWindowText = 0xFF000008,
                        clCaptionText = 0xFF000009, clActiveBorder = 0xFF00000A,
                        clInactiveBorder = 0xFF00000B, clAppWorkSpace = 0xFF00000C,
                        clHighlight = 0xFF00000D, clHighlightText = 0xFF00000E,
                        clBtnFace = 0xFF00000F, clBtnShadow = 0xFF000010, clGrayText = 0xFF000011,
                        clBtnText = 0xFF000012, clInactiveCaptionText = 0xFF000013,
                        clBtnHighlight = 0xFF000014, cl3DDkShadow = 0xFF000015,
                        cl3DLight = 0xFF000016, clInfoText = 0xFF000017, clInfoBk = 0xFF000018,
                        clHotLight = 0xFF00001A, clGradientActiveCaption = 0xFF00001B,
                        clGradientInactiveCaption = 0xFF00001C, clMenuHighlight = 0xFF00001D,
                        clMenuBar = 0xFF00001E;
inline constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;

// A system colour becomes its RGB value from the fixed table (an unknown index gives black);
// every other value is returned as it is.
TColor ColorToRGB(TColor color);

// The colour's name ("clRed", "clBtnFace", "clNone") where it has one, otherwise "$" and eight
// upper-case hex digits.
std::string ColorToString(TColor color);
// Accepts a colour name (any case), "$" or "0x" hex and decimal numbers (a negative decimal is
// taken as its 32-bit pattern); blanks around the text are ignored. False for anything else.
bool TryStringToColor(std::string_view text, TColor& color);

// Each channel of the resolved colour times percent / 100, rounded half to even.
TColor ScaleColor(TColor color, std::uint8_t percent);
// The resolved colour's red, green and blue, 0..255.
void SplitColor(TColor color, std::int32_t& r, std::int32_t& g, std::int32_t& b);
// (alpha * a + (255 - alpha) * b) >> 8: alpha weights a; at most 254.
std::uint8_t BlendChannel(std::uint8_t a, std::uint8_t b, std::uint8_t alpha);
// BlendChannel on each channel of the raw values (system colours are not resolved).
TColor BlendColors(TColor a, TColor b, std::uint8_t alpha);

}  // namespace vexil
