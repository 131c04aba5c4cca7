/*
 * Routes messages, the beep and clipboard text to whichever notifier and desktop services are in
 * force at the moment of the call. The box routines drop empty texts and expand the CR LF markers
 * before showing the rest.
 */
#include "VexilMessages.h"

#include <chrono>
#include <thread>

#include "VexilErrors.h"
#include "VexilPlatform.h"
#include "VexilText.h"

namespace vexil {

void ShortBeep() {
  Notifier().Beep(800, 5);
}

void PutTextOnClipboard(const std::string& text) {
  for (int attempt = 1; attempt <= 5; ++attempt) {
    if (DesktopServices().SetClipboardText(text)) return;
    // Leaves before a pointless last wait: five tries have four pauses, 60 ms at most, during
    // which the calling thread is blocked.
    if (attempt == 5) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  throw EClipboardError("Cannot set clipboard");
}

void ShowPlainMessage(const std::string& text) {
  if (!text.empty())
    Notifier().Show(TMsgKind::mkPlain, ApplicationTitle(), ExpandCrlfMarkers(text));
}
void ShowErrorBox(const std::string& text) {
  if (!text.empty()) Notifier().Show(TMsgKind::mkError, "Error", ExpandCrlfMarkers(text));
}
void ShowErrorOnConsole(const std::string& text) {
  // A temporary console notifier is used directly, which bypasses both the installed notifier and
  // a thread's own one.
  if (!text.empty()) TConsoleNotifier().Show(TMsgKind::mkError, "Error", ExpandCrlfMarkers(text));
}
void ShowWarningBox(const std::string& text) {
  if (!text.empty()) Notifier().Show(TMsgKind::mkWarning, "Warning", ExpandCrlfMarkers(text));
}
void ShowInfoBox(const std::string& text) {
  if (!text.empty()) Notifier().Show(TMsgKind::mkInfo, "Info", ExpandCrlfMarkers(text));
}
void ShowBugReport(const std::string& where, const std::string& msg) {
  // Unlike the other boxes this one appears even for an empty message, since the caption still
  // tells where the error arose.
  Notifier().Show(TMsgKind::mkBugReport, "Error in " + where,
                  ExpandCrlfMarkers(msg) +
                      "\r\n\r\nPlease report this error to us and the exact steps to reproduce it "
                      "and we will fix it.\r\nHint: press Control+C to copy this message to "
                      "clipboard.");
}

}  // namespace vexil
