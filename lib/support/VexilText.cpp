/*
 * Searches, replaces, folds, trims, wraps and converts text, and adds a few number, byte-order and
 * name-matching helpers. The functions share no state, so they can be called in any order; results
 * come back by value, through a reference argument or, from TrimSpacesTabs, as a view into the
 * caller's text. Replacement runs through ReplaceAllFolded and the text-around-a-match functions
 * through FindFolded: both search a folded copy and cut the original at the position found. That
 * works only because each folding here keeps the length and place of every character. Functions
 * that must not split UTF-8 characters rely on IsUtf8Continuation, often by way of Utf8CharLength.
 */
#include "VexilText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "VexilErrors.h"

namespace vexil {
namespace {

// Replace-all on `text`, matching in `folded` (same length, same positions).
std::string ReplaceAllFolded(std::string_view text, std::string_view folded,
                             std::string_view pattern, std::string_view with) {
  // An empty pattern would be found at every position without moving `from`, so the loop below
  // would never end.
  if (pattern.empty()) return std::string(text);
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = folded.find(pattern, from);
    if (at == std::string_view::npos) break;
    // The kept pieces come from `text`, not from `folded`, so whatever is not replaced keeps its
    // case.
    out.append(text.substr(from, at - from));
    out.append(with);
    // Resumes behind the match in the source; the inserted text is never searched, so a
    // replacement containing the pattern cannot repeat itself.
    from = at + pattern.size();
  }
  out.append(text.substr(from));
  return out;
}

// Exact matching: the text serves as its own folded copy.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view with) {
  return ReplaceAllFolded(text, text, pattern, with);
}

// Case folding that keeps every byte position: ASCII letters and the Windows-1252 Latin
// letters (which come in same-length pairs) map to their lower-case form.
std::string FoldAnsi(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const unsigned char b = static_cast<unsigned char>(c);
    // The byte is compared unsigned because plain char may be negative above 0x7F. 0xD7 is the
    // multiplication sign, which has no lower-case form. Example: 0xC4 becomes 0xE4, 0x8A becomes
    // 0x9A.
    if (b >= 'A' && b <= 'Z')
      c = static_cast<char>(b + 32);
    else if (b >= 0xC0 && b <= 0xDE && b != 0xD7)
      c = static_cast<char>(b + 32);
    else if (b == 0x8A || b == 0x8C || b == 0x8E)
      c = static_cast<char>(b + 16);
    else if (b == 0x9F)
      c = static_cast<char>(0xFF);
  }
  return out;
}

// The same letters in UTF-8; each pair has the same encoded length.
std::string FoldText(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(out[i]);
    if (b >= 'A' && b <= 'Z') {
      out[i] = static_cast<char>(b + 32);
    } else if (i + 1 < out.size()) {
      const unsigned char n = static_cast<unsigned char>(out[i + 1]);
      // Behind the lead byte 0xC3 the capitals lie 32 below their small letters: C3 84 becomes C3
      // A4. 0x97 is the multiplication sign again. The `++i` steps over the second byte, which is
      // already done.
      if (b == 0xC3 && n >= 0x80 && n <= 0x9E && n != 0x97) {
        out[++i] = static_cast<char>(n + 32);
      } else if (b == 0xC5 && (n == 0xA0 || n == 0x92 || n == 0xBD)) {
        out[++i] = static_cast<char>(n + 1);  // S, OE, Z with caron or ligature
      } else if (b == 0xC5 && n == 0xB8) {
        // The one pair whose lead byte differs too: C5 B8 becomes C3 BF, still two bytes.
        out[i] = static_cast<char>(0xC3);  // Y with diaeresis
        out[++i] = static_cast<char>(0xBF);
      }
    }
  }
  return out;
}

bool IsUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Length of the UTF-8 character starting at i (1 for a stray byte).
std::size_t Utf8CharLength(std::string_view text, std::size_t i) {
  // The lead byte is not decoded: the character is the byte at i plus at most three continuation
  // bytes behind it. The result is at least 1, so loops that step by it always advance, even on
  // malformed text.
  std::size_t n = 1;
  while (i + n < text.size() && IsUtf8Continuation(text[i + n]) && n < 4) ++n;
  return n;
}

// Puts CR LF behind each full row, including a last row that is exactly full: "ABCD" in rows of 2
// gives "AB", break, "CD", break, while "ABC" ends with "C" and no break. Line breaks already in
// the text count as ordinary units.
std::string WrapUnits(std::string_view text, std::int32_t rowLength, bool utf8) {
  std::string out;
  if (text.empty()) return out;
  const std::int64_t row = rowLength < 1 ? 1 : rowLength;
  // Room for the text and two bytes per break. Rows are counted in bytes here, so for UTF-8 this
  // is an upper bound.
  out.reserve(text.size() + 2 * (text.size() / static_cast<std::size_t>(row) + 1));
  std::int64_t inRow = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8 ? Utf8CharLength(text, i) : 1;
    out.append(text.substr(i, n));
    i += n;
    if (++inRow == row) {
      out += "\r\n";
      inRow = 0;
    }
  }
  return out;
}

// Characters from..to of UTF-8 text, stepping as WrapEvery does (a stray byte is one character).
std::string CopyRangeChars(std::string_view text, int from, int to) {
  if (from < 1) from = 1;
  if (to < from) return {};
  // Stays at the end of the text when `from` lies beyond the last character, which makes the
  // result empty. A `to` beyond the end copies through the last character.
  std::size_t begin = text.size();
  int position = 0;
  for (std::size_t i = 0; i < text.size();) {
    ++position;
    if (position == from) begin = i;
    i += Utf8CharLength(text, i);
    if (position == to)
      return begin < i ? std::string(text.substr(begin, i - begin)) : std::string();
  }
  return begin < text.size() ? std::string(text.substr(begin)) : std::string();
}

std::string CopyRangeBytes(std::string_view text, int from, int to) {
  if (from < 1) from = 1;
  if (to < from || static_cast<std::size_t>(from) > text.size()) return {};
  // The 1 is added after the cast, so a `to` at the top of the int range does not overflow.
  // Example: 2..4 of "ABCDE" takes min(3, 4) = 3 bytes, "BCD".
  const std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(to - from) + 1,
                                                text.size() - static_cast<std::size_t>(from - 1));
  return std::string(text.substr(static_cast<std::size_t>(from - 1), len));
}

// npos when sub or text is empty or sub does not occur (ASCII folding).
std::size_t FindFolded(std::string_view text, std::string_view sub) {
  // Without this test an empty `sub` would be found at 0, and TextAfter would return the whole
  // text instead of nothing.
  if (sub.empty() || text.empty()) return std::string_view::npos;
  return LowerCaseAscii(text).find(LowerCaseAscii(sub));
}

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// Accepts bare digits only: no sign, blank or prefix, and letters only in base 16. The limit is
// tested after each digit, so the arithmetic cannot wrap as long as limit * base + base - 1 fits
// in 64 bits. On false, `value` may hold a partial number and must not be used.
bool ParseDigits(std::string_view digits, int base, std::uint64_t limit, std::uint64_t& value) {
  if (digits.empty()) return false;
  value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    if (value > limit) return false;
  }
  return true;
}

// Surplus decimals are cut, not rounded, and missing ones are not filled up: 1234.5678 with 2
// decimals gives "1234.56", and 1.5 with 4 stays "1.5".
std::string FloatToDotText(double value, std::uint8_t decimals) {
  std::string s;
  if (std::isnan(value)) {
    s = "NAN";
  } else if (std::isinf(value)) {
    s = value < 0 ? "-INF" : "INF";
  } else if (value == 0) {
    s = "0";
  } else {
    // 15 significant digits, then the shortest form: fixed while the exponent lies in
    // -5..14, otherwise d.dddE[-]x with no plus sign and no leading exponent zeros.
    char buf[64];
    // One digit before the point and 14 behind it. Rounding happens here, so a carry is already
    // reflected in the exponent that is read next.
    std::snprintf(buf, sizeof buf, "%.14E", value);
    std::string m(buf);
    const std::size_t e = m.find('E');
    const int exponent = std::atoi(m.c_str() + e + 1);
    const bool negative = m[0] == '-';
    std::string digits;
    // Digits only, so the locale's decimal separator never matters.
    for (std::size_t i = 0; i < e; ++i)
      if (m[i] >= '0' && m[i] <= '9') digits += m[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    if (negative) s = "-";
    if (exponent >= 15 || exponent < -5) {
      s += digits.substr(0, 1);
      if (digits.size() > 1) s += "." + digits.substr(1);
      s += "E" + std::to_string(exponent);
    } else if (exponent < 0) {
      // Example: 0.00123 has exponent -3 and digits "123", so two zeros follow the point.
      s += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
      const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
      // Zeros stripped above are put back when they belong to the integer part: 1500 has digits
      // "15" and exponent 3, so it needs four digits and gets two zeros.
      if (digits.size() <= intDigits) {
        s += digits + std::string(intDigits - digits.size(), '0');
      } else {
        s += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
      }
    }
  }
  ReplaceCharInPlace(s, ',', '.');
  const std::size_t point = s.find('.');
  if (point == std::string::npos) return s;
  // Only the digits behind the point are cut; an exponent stays whole.
  const std::size_t exp = s.find('E');
  const std::size_t digitsEnd = exp == std::string::npos ? s.size() : exp;
  const std::size_t keep = std::min(digitsEnd, point + 1 + decimals);
  // Joins the shortened decimals to the untouched exponent: "1.23456E-7" with 2 decimals gives
  // "1.23E-7".
  return s.substr(0, keep) + s.substr(digitsEnd);
}

std::string IntegerToText(std::int32_t value) {
  return std::to_string(value);
}
std::string Int64ToText(std::int64_t value) {
  return std::to_string(value);
}

std::string ExpandCrlfMarkers(std::string_view text) {
  // A blank directly behind a marker goes with it, so "aCRLF b" becomes a, a line break and b.
  std::string s = ReplaceAll(text, "CRLF ", "CRLF");
  s = ReplaceAll(s, " CRLF ", "CRLF");
  return ReplaceAll(s, "CRLF", "\r\n");
}

void ReplaceCharInPlace(std::string& text, char oldChar, char newChar) {
  std::replace(text.begin(), text.end(), oldChar, newChar);
}

void ReplaceAnsiCharInPlace(std::string& text, char oldChar, char newChar) {
  std::replace(text.begin(), text.end(), oldChar, newChar);
}

std::string ReplaceCharCopy(std::string_view text, char oldChar, char newChar) {
  std::string out(text);
  ReplaceCharInPlace(out, oldChar, newChar);
  return out;
}

std::string ReplaceAllAnsi(std::string_view text, std::string_view oldPattern,
                           std::string_view newPattern) {
  // Text and pattern are folded alike, while `newPattern` goes in exactly as given. The folded
  // temporaries live until the call returns, so the views passed on stay valid.
  return ReplaceAllFolded(text, FoldAnsi(text), FoldAnsi(oldPattern), newPattern);
}

std::string RemoveChar(std::string_view text, char ch) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ch) out += c;
  return out;
}

std::string RemoveBlanks(std::string_view text) {
  return RemoveChar(text, ' ');
}
std::string RemoveBlanksAnsi(std::string_view text) {
  return RemoveChar(text, ' ');
}
std::string RemoveLineBreaks(std::string_view text) {
  return RemoveChar(RemoveChar(text, '\n'), '\r');
}
std::string RemoveLineBreaksAnsi(std::string_view text) {
  return RemoveLineBreaks(text);
}

std::string ReplaceLineBreaks(std::string_view text, std::string_view replacement) {
  // CR and LF are replaced separately, so a CR LF pair yields the replacement twice. The second
  // pass also sees what the first one inserted.
  return ReplaceAll(ReplaceAll(text, "\n", replacement), "\r", replacement);
}

std::string RemoveDigitsAnsi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c < '0' || c > '9') out += c;
  return out;
}

std::string RemoveControlChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Tested unsigned, so bytes of 0x80 and above, and with them all multi-byte UTF-8 characters,
    // are kept.
    if (b >= 32 || b == '\t' || b == '\n' || b == '\r') out += c;
  }
  return out;
}

std::string LfToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool crBefore = i > 0 && text[i - 1] == '\r';
    const bool crAfter = i + 1 < text.size() && text[i + 1] == '\r';
    // Only an LF with no CR on either side is expanded, so existing CR LF pairs stay as they are
    // and are not doubled.
    if (text[i] == '\n' && !crBefore && !crAfter)
      out += "\r\n";
    else
      out += text[i];
  }
  return out;
}

std::string RemoveCrLfAndTabs(std::string_view text) {
  // Only complete CR LF pairs disappear; a lone CR or LF stays. Tabs turn into blanks rather than
  // being dropped.
  return ReplaceCharCopy(ReplaceAll(text, "\r\n", ""), '\t', ' ');
}

std::string CrLfToLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Skips the LF of a pair so that it gives one LF. A lone CR becomes an LF as well.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Strips every byte up to 32 at both ends, control characters included; TrimSpacesTabs takes only
// blanks and tabs.
std::string TrimText(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return std::string(text.substr(b, e - b));
}

// The result points into the caller's text and is valid only as long as that text.
std::string_view TrimSpacesTabs(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Only A..Z change, byte for byte, so a position found in the result is also valid in the
// original; FindFolded depends on this.
std::string LowerCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string UpperCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// Counts the bytes that start a character. In malformed text a stray continuation byte is not
// counted here, although WrapEvery may treat it as a character.
std::size_t Utf8CharCount(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if (!IsUtf8Continuation(c)) ++n;
  return n;
}

std::string Utf8Prefix(std::string_view text, std::size_t count) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsUtf8Continuation(text[i])) {
      // Stops at the first byte of character count + 1, so no character is cut in half. A shorter
      // text is returned whole.
      if (chars == count) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

std::string WrapEvery(std::string_view text, std::int32_t rowLength) {
  return WrapUnits(text, rowLength, true);
}
std::string WrapEveryAnsi(std::string_view text, std::int32_t rowLength) {
  return WrapUnits(text, rowLength, false);
}

std::string PadZerosLeft(std::string_view text, int width) {
  std::string out(text);
  if (width > 0 && out.size() < static_cast<std::size_t>(width))
    out.insert(0, static_cast<std::size_t>(width) - out.size(), '0');
  return out;
}

std::string PadZerosToWidth(std::string_view text, std::int32_t number) {
  // The width is that of `number` written out: "7" with 120 gives "007".
  return PadZerosLeft(text, static_cast<int>(IntegerToText(number).size()));
}

std::string RepeatChar(int count, char ch) {
  return count > 0 ? std::string(static_cast<std::size_t>(count), ch) : std::string();
}

// The match ignores ASCII case and is the first one. For "key=Value" and "=", TextAfter gives
// "Value", TextBefore "key", TextFrom "=Value" and TextThrough "key=". An empty result from
// TextAfter or TextBefore can also mean that `sub` stands at the very end or start.
std::string TextAfter(std::string_view text, std::string_view sub) {
  const std::size_t at = FindFolded(text, sub);
  return at == std::string_view::npos ? std::string() : std::string(text.substr(at + sub.size()));
}
std::string TextBefore(std::string_view text, std::string_view sub) {
  const std::size_t at = FindFolded(text, sub);
  return at == std::string_view::npos ? std::string() : std::string(text.substr(0, at));
}
std::string TextFrom(std::string_view text, std::string_view sub) {
  const std::size_t at = FindFolded(text, sub);
  return at == std::string_view::npos ? std::string() : std::string(text.substr(at));
}
std::string TextThrough(std::string_view text, std::string_view sub) {
  const std::size_t at = FindFolded(text, sub);
  return at == std::string_view::npos ? std::string()
                                      : std::string(text.substr(0, at + sub.size()));
}

std::string CopyRange(std::string_view text, int from, int to) {
  return CopyRangeChars(text, from, to);
}
std::string CopyRangeAnsi(std::string_view text, int from, int to) {
  return CopyRangeBytes(text, from, to);
}

std::int32_t CountOccurrences(std::string_view sub, std::string_view text, bool ignoreCase) {
  if (sub.empty() || text.empty()) return 0;
  const std::string s = ignoreCase ? FoldText(sub) : std::string(sub);
  const std::string t = ignoreCase ? FoldText(text) : std::string(text);
  std::int32_t count = 0;
  // Continues behind the whole match, so overlapping occurrences count once: "aa" occurs once in
  // "aaa", whereas OccursMoreThan counts two.
  for (std::size_t at = t.find(s); at != std::string::npos; at = t.find(s, at + s.size())) ++count;
  return count;
}

// The result counts from the start of the text, not from `offset`, so a caller continues with the
// result + 1 as OccursMoreThan does. An offset below 1 searches from the start, and an empty `sub`
// gives 0 where PosExAnsi throws.
int PosFrom(std::string_view sub, std::string_view text, int offset) {
  if (sub.empty()) return 0;
  const std::size_t start = offset < 1 ? 0 : static_cast<std::size_t>(offset - 1);
  if (start >= text.size()) return 0;
  const std::size_t at = text.find(sub, start);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// Reverses the order of characters but keeps the bytes inside each one: 61 C3 A9 becomes C3 A9 61.
std::string ReverseText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t begin = end - 1;
    while (begin > 0 && IsUtf8Continuation(text[begin]) && end - begin < 4) --begin;
    // Measuring forward from `begin` must end exactly at `end`. If it runs on into bytes already
    // written out, the last byte is moved alone.
    if (Utf8CharLength(text, begin) != end - begin) begin = end - 1;  // stray byte
    out.append(text.substr(begin, end - begin));
    end = begin;
  }
  return out;
}

int LastPos(std::string_view sub, std::string_view text) {
  if (sub.empty() || sub.size() > text.size()) return 0;
  const std::size_t at = text.rfind(sub);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

bool StartsWithChar(std::string_view text, char ch) {
  return !text.empty() && text[0] == ch;
}

std::int32_t MinOfThree(std::int32_t a, std::int32_t b, std::int32_t c) {
  return std::min({a, b, c});
}
std::int32_t MaxOfThree(std::int32_t a, std::int32_t b, std::int32_t c) {
  return std::max({a, b, c});
}

double ApplyPercent(double value, double percent) {
  return value * percent / 100;
}

double PercentOfTotal(std::int64_t part, std::int64_t total) {
  std::int64_t scaled;
  // The overflow test comes first, so too large a `part` throws even when `total` is 0. Otherwise
  // a zero total gives 0 instead of a division by zero. Example: 1 of 8 is 100 / 8 = 12.5.
  if (__builtin_mul_overflow(part, std::int64_t{100}, &scaled))
    throw EOverflowError("Integer overflow");
  if (total == 0) return 0;
  return static_cast<double>(scaled) / static_cast<double>(total);
}

void SwapWordBytes(std::uint16_t& value) {
  // The cast drops the bits shifted above 16: 0x1234 becomes 0x3412.
  value = static_cast<std::uint16_t>((value >> 8) | (value << 8));
}
void SwapWordBytes(std::int16_t& value) {
  // Works on the unsigned form, since shifting a negative value right would bring in copies of the
  // sign bit.
  std::uint16_t u = static_cast<std::uint16_t>(value);
  SwapWordBytes(u);
  value = static_cast<std::int16_t>(u);
}
void SwapIntegerBytes(std::uint32_t& value) {
  // Mirrors all four bytes: 0x11223344 becomes 0x44332211.
  value = (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}
void SwapIntegerBytes(std::int32_t& value) {
  std::uint32_t u = static_cast<std::uint32_t>(value);
  SwapIntegerBytes(u);
  value = static_cast<std::int32_t>(u);
}
void SwapLongIntBytes(std::int32_t& value) {
  SwapIntegerBytes(value);
}
void SwapLongIntBytes(std::uint32_t& value) {
  SwapIntegerBytes(value);
}

std::uint8_t ByteOfLongword(std::uint8_t n, std::uint32_t value) {
  // Byte 1 is the most significant: for 0x11223344, n = 1 gives 0x11 and n = 4 gives 0x44. Other
  // values of n are refused because they would shift by 32 bits or more, or by a negative count.
  if (n < 1 || n > 4) return 0;
  return static_cast<std::uint8_t>(value >> (8 * (4 - n)));
}

bool NameLess(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(FoldAscii(a[i]));
    const auto y = static_cast<unsigned char>(FoldAscii(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  // Names equal but for case are ordered by their exact bytes, "Map" before "map". Only identical
  // names therefore compare as equivalent, which keeps a sort's result definite.
  return a < b;
}

// Only ASCII letters are folded; all other bytes must be identical, so accented letters differing
// in case do not match.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  // "*.*" matches names without a dot too.
  if (mask == "*.*" || mask == "*") return true;
  // Iterative match with one back-track point for the last "*": linear in practice and
  // never exponential, whatever the mask.
  std::size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    // "?" stands for one byte, so a two-byte UTF-8 letter needs two of them.
    if (m < mask.size() && (mask[m] == '?' || FoldAscii(mask[m]) == FoldAscii(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      // The star first matches nothing; its place in the mask and in the name are kept for a
      // retry.
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      // On a mismatch the last star takes one more byte and matching resumes behind it. For "abcb"
      // and "*b" the star grows to "a", fails at "c", grows to "abc" and then matches the final
      // "b".
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// CR, LF and CR LF each end a line. Blank lines are kept, but a break at the very end adds no
// empty line, and empty text gives no lines: "a", LF, LF, "b", LF yields "a", "" and "b".
std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0, i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

}  // namespace vexil
