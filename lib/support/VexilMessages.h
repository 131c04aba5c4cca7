#pragma once
// Message boxes, the acknowledgement tone and the clipboard, through the installed notifier
// and desktop services.
#include <string>

namespace vexil {

// The short acknowledgement tone (800 Hz, 5 ms) through the notifier.
void ShortBeep();

// Up to five tries 15 ms apart; throws EClipboardError("Cannot set clipboard") after the fifth.
void PutTextOnClipboard(const std::string& text);

void ShowPlainMessage(const std::string& text);
void ShowErrorBox(const std::string& text);
// ShowErrorBox's text as the console shows it, on standard error, whatever notifier is
// installed: for paths where nobody may be there to close a box (the end of the session, a
// termination signal, a window's destruction).
void ShowErrorOnConsole(const std::string& text);
void ShowWarningBox(const std::string& text);
void ShowInfoBox(const std::string& text);
void ShowBugReport(const std::string& where, const std::string& msg);

}  // namespace vexil
