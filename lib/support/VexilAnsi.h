#pragma once
// Text is UTF-8 in std::string; formats that store 8-bit text use Windows-1252.
#include <string>
#include <string_view>

namespace vexil {

// Windows-1252 bytes to UTF-8. The five unassigned bytes (81 8D 8F 90 9D) map to the
// C1 control of the same value, so every byte string survives a round trip.
std::string AnsiToText(std::string_view ansi);

// UTF-8 to Windows-1252. Characters the code page lacks, and malformed UTF-8, become '?'.
std::string TextToAnsi(std::string_view text);

// The text with every malformed UTF-8 sequence replaced by U+FFFD: bytes that claim to be
// UTF-8 (a file with the UTF-8 mark) hold only UTF-8 once taken in.
std::string ValidUtf8(std::string_view text);
bool IsValidUtf8(std::string_view text);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t cp);

// UTF-16LE bytes (an odd last byte left out) to UTF-8; lone surrogates become U+FFFD.
std::string Utf16LeToText(std::string_view bytes);

}  // namespace vexil
