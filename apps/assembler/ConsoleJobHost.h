#pragma once
// The job host of the console assembler: lets the user abort a long job with Escape (or
// Ctrl-C) without ever blocking and without touching standard input that is not a terminal.
//
// While a TConsoleJobHost lives, a terminal on standard input is put into non-canonical,
// no-echo mode with VMIN = 0 and VTIME = 0, so that each poll reads just the bytes already
// typed. The terminal's own settings come back on every way out: the destructor (normal end
// and stack unwinding), exit() (an atexit handler), SIGTERM, SIGHUP, SIGQUIT and a second
// Ctrl-C (restored, then the signal's default action), and Ctrl-Z (restored while stopped,
// taken again on SIGCONT). The first Ctrl-C only asks the job to abort.
//
// A process that is not in the terminal's foreground group leaves the terminal alone (a
// background job would otherwise be stopped by SIGTTOU/SIGTTIN).
#include <string_view>

#include "VexilPlatform.h"

namespace vexil {

class TConsoleJobHost : public IJobHost {
 public:
  // Takes the terminal (when stdin is one) and installs the signal handlers. Only one host
  // may live at a time; a second one stays inert.
  TConsoleJobHost();
  ~TConsoleJobHost() override;
  TConsoleJobHost(const TConsoleJobHost&) = delete;
  TConsoleJobHost& operator=(const TConsoleJobHost&) = delete;

  // Reads the pending bytes of the terminal; a lone Escape sets the abort flag.
  void ProcessMessages() override;
  // Polls as ProcessMessages does, then tells whether Escape or Ctrl-C asked to abort.
  bool AbortRequested() override;

  // Whether this host changed the terminal's mode (stdin is a terminal in the foreground).
  bool TerminalTaken() const;
  // Clears the abort flag, for a program that goes on after an aborted job.
  void ClearAbort();

  // Whether the bytes read from a terminal hold an Escape press of its own: an ESC that
  // does not open a cursor or function key sequence (ESC "[" ... final byte, ESC "O" x).
  // An ESC at the very end counts as a press; the caller waits briefly for the rest of a
  // sequence before deciding.
  static bool HoldsLoneEscape(std::string_view bytes);

 private:
  bool FOwner = false;
};

}  // namespace vexil
