#include "VexilTPU.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "VexilErrors.h"
#include "VexilPlatform.h"

namespace vexil {
namespace {

std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view with) {
  std::string out;
  if (pattern.empty()) return std::string(text);
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(pattern, from);
    if (at == std::string_view::npos) break;
    out.append(text.substr(from, at - from));
    out.append(with);
    from = at + pattern.size();
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace

// ---- Text and number utilities --------------------------------------------------------

std::string ExpandCrlfMarkers(std::string_view text) {
  std::string s = ReplaceAll(text, "CRLF ", "CRLF");
  s = ReplaceAll(s, " CRLF ", "CRLF");
  return ReplaceAll(s, "CRLF", "\r\n");
}

std::string ReplaceLineBreaks(std::string_view text, std::string_view replacement) {
  return ReplaceAll(ReplaceAll(text, "\n", replacement), "\r", replacement);
}

std::string RepeatChar(int count, char ch) {
  return count > 0 ? std::string(static_cast<std::size_t>(count), ch) : std::string();
}

// ---- File and folder utilities --------------------------------------------------------

bool SaveStringToFileEx(const std::string& fileName, std::string_view data, bool overwrite,
                        bool showErrors) {
  std::FILE* f = std::fopen(fileName.c_str(), overwrite ? "wb" : "ab");
  if (!f) {
    if (showErrors) ShowErrorBox("Cannot write file " + fileName);
    return false;
  }
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  const bool closed = std::fclose(f) == 0;
  if (!(ok && closed) && showErrors) ShowErrorBox("Cannot write file " + fileName);
  return ok && closed;
}

bool SaveStringToFile(const std::string& fileName, std::string_view data, bool overwrite) {
  return SaveStringToFileEx(fileName, data, overwrite, false);
}

// ---- Clipboard and message boxes ------------------------------------------------------

void PutTextOnClipboard(const std::string& text) {
  for (int attempt = 1; attempt <= 5; ++attempt) {
    if (DesktopServices().SetClipboardText(text)) return;
    if (attempt == 5) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  throw EClipboardError("Cannot set clipboard");
}

void ShowPlainMessage(const std::string& text) {
  if (!text.empty()) Notifier().Show(TMsgKind::mkPlain, ApplicationTitle(), ExpandCrlfMarkers(text));
}
void ShowErrorBox(const std::string& text) {
  if (!text.empty()) Notifier().Show(TMsgKind::mkError, "Error", ExpandCrlfMarkers(text));
}
void ShowWarningBox(const std::string& text) {
  if (!text.empty()) Notifier().Show(TMsgKind::mkWarning, "Warning", ExpandCrlfMarkers(text));
}
void ShowInfoBox(const std::string& text) {
  if (!text.empty()) Notifier().Show(TMsgKind::mkInfo, "Info", ExpandCrlfMarkers(text));
}
void ShowBugReport(const std::string& where, const std::string& msg) {
  Notifier().Show(TMsgKind::mkBugReport, "Error in " + where,
                  ExpandCrlfMarkers(msg) +
                      "\r\n\r\nPlease report this error to us and the exact steps to reproduce it "
                      "and we will fix it.\r\nHint: press Control+C to copy this message to "
                      "clipboard.");
}

}  // namespace vexil
