#include "VexilGraphics.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "VexilTPU.h"

namespace vexil {
namespace {

struct TColorName {
  TColor color;
  const char* name;
};

// The named colours in the order the names are looked for.
constexpr TColorName kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};

constexpr TColor Rgb(unsigned r, unsigned g, unsigned b) {
  return r | (g << 8) | (b << 16);
}

// The system colours of a light desktop theme, by index (the low byte of the system colour).
constexpr TColor kSystemColors[] = {
    Rgb(200, 200, 200),  // scroll bar
    Rgb(0, 0, 0),        // desktop background
    Rgb(153, 180, 209),  // active caption
    Rgb(191, 205, 219),  // inactive caption
    Rgb(240, 240, 240),  // menu
    Rgb(255, 255, 255),  // window
    Rgb(100, 100, 100),  // window frame
    Rgb(0, 0, 0),        // menu text
    Rgb(0, 0, 0),        // window text
    Rgb(0, 0, 0),        // caption text
    Rgb(180, 180, 180),  // active border
    Rgb(244, 247, 252),  // inactive border
    Rgb(171, 171, 171),  // application work space
    Rgb(51, 153, 255),   // highlight
    Rgb(255, 255, 255),  // highlight text
    Rgb(240, 240, 240),  // button face
    Rgb(160, 160, 160),  // button shadow
    Rgb(109, 109, 109),  // grey text
    Rgb(0, 0, 0),        // button text
    Rgb(67, 78, 84),     // inactive caption text
    Rgb(255, 255, 255),  // button highlight
    Rgb(105, 105, 105),  // 3D dark shadow
    Rgb(227, 227, 227),  // 3D light
    Rgb(0, 0, 0),        // tool tip text
    Rgb(255, 255, 225),  // tool tip background
    Rgb(0, 0, 0),        // (unused index)
    Rgb(0, 102, 204),    // hot-tracked item
    Rgb(185, 209, 234),  // gradient of the active caption
    Rgb(215, 228, 242),  // gradient of the inactive caption
    Rgb(51, 153, 255),   // menu highlight
    Rgb(240, 240, 240),  // menu bar
};

}  // namespace

TColor ColorToRGB(TColor color) {
  if ((color & 0xFF000000u) != clSystemColor) return color;
  const std::size_t index = color & 0xFFu;
  return index < std::size(kSystemColors) ? kSystemColors[index] : clBlack;
}

std::string ColorToString(TColor color) {
  for (const auto& entry : kColorNames)
    if (entry.color == color) return entry.name;
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%.8X", static_cast<unsigned>(color));
  return buf;
}

bool TryStringToColor(std::string_view text, TColor& color) {
  text = TrimSpacesTabs(text);
  for (const auto& entry : kColorNames)
    if (SameText(text, entry.name)) {
      color = entry.color;
      return true;
    }
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::uint64_t value;
  if (!text.empty() && text.front() == '$') {
    if (!ParseDigits(text.substr(1), 16, 0xFFFFFFFFu, value)) return false;
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (!ParseDigits(text.substr(2), 16, 0xFFFFFFFFu, value)) return false;
  } else {
    // A decimal number is a signed 32-bit value; its bit pattern is the colour.
    if (!ParseDigits(text, 10, negative ? 0x80000000u : 0x7FFFFFFFu, value)) return false;
  }
  color = static_cast<TColor>(negative ? (0u - static_cast<std::uint32_t>(value))
                                       : static_cast<std::uint32_t>(value));
  return true;
}

TColor ScaleColor(TColor color, std::uint8_t percent) {
  const TColor rgb = ColorToRGB(color);
  TColor out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const unsigned channel = (rgb >> shift) & 0xFFu;
    // nearbyint rounds half to even in the default rounding mode.
    const double scaled = std::nearbyint(static_cast<double>(channel * percent) / 100.0);
    const unsigned c = scaled > 255 ? 255u : static_cast<unsigned>(scaled);
    out |= c << shift;
  }
  return out;
}

void SplitColor(TColor color, std::int32_t& r, std::int32_t& g, std::int32_t& b) {
  const TColor rgb = ColorToRGB(color);
  r = static_cast<std::int32_t>(rgb & 0xFFu);
  g = static_cast<std::int32_t>((rgb >> 8) & 0xFFu);
  b = static_cast<std::int32_t>((rgb >> 16) & 0xFFu);
}

std::uint8_t BlendChannel(std::uint8_t a, std::uint8_t b, std::uint8_t alpha) {
  const unsigned sum = static_cast<unsigned>(alpha) * a + (255u - alpha) * b;
  return static_cast<std::uint8_t>((sum & 0xFFFFu) >> 8);
}

TColor BlendColors(TColor a, TColor b, std::uint8_t alpha) {
  TColor out = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    out |= static_cast<TColor>(BlendChannel(static_cast<std::uint8_t>(a >> shift),
                                            static_cast<std::uint8_t>(b >> shift), alpha))
           << shift;
  return out;
}

}  // namespace vexil
