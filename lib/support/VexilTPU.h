#pragma once
// Classless text, number, file, shell and message routines of the support library.
// Text is UTF-8 in std::string; 8-bit ("Ansi") text is bytes. Positions are 1-based, 0 = not found.
#include <cstdint>
#include <string>
#include <string_view>

namespace vexil {

// ---- Text and number utilities --------------------------------------------------------

std::string ExpandCrlfMarkers(std::string_view text);
std::string ReplaceLineBreaks(std::string_view text, std::string_view replacement);
std::string RepeatChar(int count, char ch);

// ---- File and folder utilities --------------------------------------------------------

bool SaveStringToFileEx(const std::string& fileName, std::string_view data, bool overwrite,
                        bool showErrors);
bool SaveStringToFile(const std::string& fileName, std::string_view data, bool overwrite);

// ---- Clipboard and message boxes ------------------------------------------------------

// Up to five tries 15 ms apart; throws EClipboardError("Cannot set clipboard") after the fifth.
void PutTextOnClipboard(const std::string& text);

void ShowPlainMessage(const std::string& text);
void ShowErrorBox(const std::string& text);
void ShowWarningBox(const std::string& text);
void ShowInfoBox(const std::string& text);
void ShowBugReport(const std::string& where, const std::string& msg);

}  // namespace vexil
