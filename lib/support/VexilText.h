#pragma once
// Text and number routines: UTF-8 text in std::string, 8-bit ("Ansi") text as bytes.
// Positions are 1-based, 0 = not found.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexil {

// The general float form (up to 15 significant digits, "." as separator, exponent as "1E-7"),
// then cut - never rounded - to at most `decimals` digits behind the point: 2.75 with 0 gives "2.".
std::string FloatToDotText(double value, std::uint8_t decimals);
std::string IntegerToText(std::int32_t value);
std::string Int64ToText(std::int64_t value);
// The value of unsigned digits in base 10 or 16 (hex letters in either case); false when the
// text is empty, holds any other character or the value grows beyond `limit`.
bool ParseDigits(std::string_view digits, int base, std::uint64_t limit, std::uint64_t& value);
// "CRLF" markers become CR LF; a blank right behind a marker is dropped.
std::string ExpandCrlfMarkers(std::string_view text);

void ReplaceCharInPlace(std::string& text, char oldChar, char newChar);
void ReplaceAnsiCharInPlace(std::string& text, char oldChar, char newChar);
std::string ReplaceCharCopy(std::string_view text, char oldChar, char newChar);
// Replaces every non-overlapping occurrence, case folded (ASCII and the Windows-1252 Latin
// letters); an empty newPattern deletes.
std::string ReplaceAllAnsi(std::string_view text, std::string_view oldPattern,
                           std::string_view newPattern);
// Every `ch` goes.
std::string RemoveChar(std::string_view text, char ch);
std::string RemoveBlanks(std::string_view text);
std::string RemoveBlanksAnsi(std::string_view text);
std::string RemoveLineBreaks(std::string_view text);
std::string RemoveLineBreaksAnsi(std::string_view text);
// Every LF, then every CR, becomes the replacement (CR LF gives it twice).
std::string ReplaceLineBreaks(std::string_view text, std::string_view replacement);
std::string RemoveDigitsAnsi(std::string_view text);
// Deletes characters below 32 except TAB, LF and CR.
std::string RemoveControlChars(std::string_view text);
// A lone LF (no CR on either side) becomes CR LF; everything else stays.
std::string LfToCrLf(std::string_view text);
// Deletes every CR LF pair, then turns every TAB into one blank.
std::string RemoveCrLfAndTabs(std::string_view text);
// CR LF and a lone CR become LF, the line end a POSIX console shows.
std::string CrLfToLf(std::string_view text);
// Every byte at or below the blank goes from both ends.
std::string TrimText(std::string_view text);
// Blanks and tabs go from both ends.
std::string_view TrimSpacesTabs(std::string_view text);
// Only the ASCII letters change case; every other byte stays as it is.
std::string LowerCaseAscii(std::string_view text);
std::string UpperCaseAscii(std::string_view text);
// Length in characters of UTF-8 text (continuation bytes are not counted).
std::size_t Utf8CharCount(std::string_view text);
// The first `count` characters of UTF-8 text; all of it when it is shorter.
std::string Utf8Prefix(std::string_view text, std::size_t count);

// CR LF after every rowLength characters (a full last row ends with CR LF too); rowLength 0
// or below breaks after every character. WrapEvery counts UTF-8 characters, the Ansi form bytes.
std::string WrapEvery(std::string_view text, std::int32_t rowLength);
std::string WrapEveryAnsi(std::string_view text, std::int32_t rowLength);
std::string PadZerosLeft(std::string_view text, int width);
// Pads to the width of IntegerToText(number): "7" with 120 gives "007".
std::string PadZerosToWidth(std::string_view text, std::int32_t number);
std::string RepeatChar(int count, char ch);

// The first occurrence of sub (ASCII folding); empty when sub or text is empty or sub is absent.
std::string TextAfter(std::string_view text, std::string_view sub);
std::string TextBefore(std::string_view text, std::string_view sub);
std::string TextFrom(std::string_view text, std::string_view sub);
std::string TextThrough(std::string_view text, std::string_view sub);
// Positions from..to, both included; cut at the end; empty when to < from.
std::string CopyRange(std::string_view text, int from, int to);
std::string CopyRangeAnsi(std::string_view text, int from, int to);
// Non-overlapping occurrences, left to right; ignoreCase folds ASCII and the Latin letters.
std::int32_t CountOccurrences(std::string_view sub, std::string_view text, bool ignoreCase);
// First occurrence at or after offset (an offset below 1 searches from 1); 0 when none.
int PosFrom(std::string_view sub, std::string_view text, int offset);
// Reversed by UTF-8 characters, so the result stays valid UTF-8.
std::string ReverseText(std::string_view text);
int LastPos(std::string_view sub, std::string_view text);
bool StartsWithChar(std::string_view text, char ch);

std::int32_t MinOfThree(std::int32_t a, std::int32_t b, std::int32_t c);
std::int32_t MaxOfThree(std::int32_t a, std::int32_t b, std::int32_t c);
double ApplyPercent(double value, double percent);
// part * 100 / total; throws EOverflowError when part * 100 leaves 64 bits; 0 for total 0
// (an empty sample has no percentage).
double PercentOfTotal(std::int64_t part, std::int64_t total);
void SwapWordBytes(std::uint16_t& value);
void SwapWordBytes(std::int16_t& value);
void SwapIntegerBytes(std::uint32_t& value);
void SwapIntegerBytes(std::int32_t& value);
void SwapLongIntBytes(std::int32_t& value);
void SwapLongIntBytes(std::uint32_t& value);
// n = 1 gives the most significant byte ... 4 the least; any other n gives 0.
std::uint8_t ByteOfLongword(std::uint8_t n, std::uint32_t value);

// Listing order: names compared without ASCII case, ties broken bytewise, so the same
// folder lists the same way on every machine.
bool NameLess(std::string_view a, std::string_view b);
// ASCII letter case ignored.
bool SameText(std::string_view a, std::string_view b);
// "*" and "?" wildcards, ASCII case ignored; "*.*" and "*" match every name.
bool MatchesMask(std::string_view name, std::string_view mask);

// Lines split at CR LF, lone CR or lone LF; a break at the very end opens no empty line.
std::vector<std::string> SplitTextLines(std::string_view text);

}  // namespace vexil
