#include "ConsoleJobHost.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

namespace vexil {
namespace {

constexpr char kEsc = '\x1b';
// How long a poll waits for the rest of a key sequence that began with ESC.
constexpr int kSequenceWaitMs = 40;

// Everything the signal handlers touch is plain data of static storage.
volatile std::sig_atomic_t gAbort = 0;
volatile std::sig_atomic_t gTaken = 0;     // the terminal is in our mode right now
volatile std::sig_atomic_t gHostLive = 0;  // a host owns the handlers
struct termios gSaved;                     // the terminal's own settings
struct termios gOurs;                      // the mode a poll needs
bool gAtExitDone = false;

const int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
struct sigaction gOldInt, gOldTstp, gOldCont, gOldFatal[3];

bool InForeground() {
  const pid_t fg = tcgetpgrp(STDIN_FILENO);
  return fg != -1 && fg == getpgrp();
}

// Sets the terminal's attributes with SIGTTOU blocked, so that a process moved to the
// background meanwhile is not stopped on its way out. Async-signal-safe.
void SetTerminal(const struct termios& t) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void RestoreTerminal() {
  if (gTaken) {
    SetTerminal(gSaved);
    gTaken = 0;
  }
}

void TakeTerminal() {
  if (!gTaken && InForeground()) {
    SetTerminal(gOurs);
    gTaken = 1;
  }
}

void RestoreAtExit() {
  RestoreTerminal();
}

// Restores the terminal and lets the signal do what it does by default.
void DieBySignal(int sig) {
  RestoreTerminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnInterrupt(int sig) {
  if (gAbort) {
    DieBySignal(sig);  // a second Ctrl-C: the user means it
    return;
  }
  gAbort = 1;
}

void OnFatal(int sig) {
  DieBySignal(sig);
}

void OnStop(int) {
  const int saved = errno;
  const bool wasTaken = gTaken;
  RestoreTerminal();
  gTaken = wasTaken ? 2 : 0;  // 2: to be taken again on SIGCONT
  // Stop for real: the default action, with this handler back in place afterwards.
  signal(SIGTSTP, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(SIGTSTP);
  errno = saved;
}

void OnContinue(int) {
  const int saved = errno;
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
  if (gTaken == 2) {
    gTaken = 0;
    TakeTerminal();
  }
  errno = saved;
}

void Install(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, old);
}

// Every byte the terminal holds now; after an ESC at the end (or an unfinished sequence)
// waits a moment for the rest.
std::string ReadPending() {
  std::string bytes;
  char buf[256];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
    if (got > 0) {
      bytes.append(buf, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;  // 0: nothing pending (VMIN = 0); <0: nothing readable
  }
  return bytes;
}

bool EndsInsideSequence(const std::string& bytes) {
  const std::size_t esc = bytes.rfind(kEsc);
  if (esc == std::string::npos) return false;
  if (esc + 1 == bytes.size()) return true;
  const char intro = bytes[esc + 1];
  if (intro == 'O') return esc + 2 >= bytes.size();
  if (intro != '[') return false;
  for (std::size_t i = esc + 2; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x40 && c <= 0x7e) return false;
  }
  return true;
}

}  // namespace

bool TConsoleJobHost::HoldsLoneEscape(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != kEsc) {
      ++i;
      continue;
    }
    if (i + 1 >= bytes.size()) return true;
    const char intro = bytes[i + 1];
    if (intro == '[') {
      // CSI: parameter and intermediate bytes, then one final byte 0x40..0x7E.
      std::size_t j = i + 2;
      while (j < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[j]);
        ++j;
        if (c >= 0x40 && c <= 0x7e) break;
      }
      i = j;
    } else if (intro == 'O') {
      i += 3;  // SS3 and its one key byte (F1..F4, keypad)
    } else {
      return true;  // ESC, then another key: the Escape was pressed on its own
    }
  }
  return false;
}

TConsoleJobHost::TConsoleJobHost() {
  if (gHostLive) return;
  gHostLive = 1;
  FOwner = true;
  gAbort = 0;

  Install(SIGINT, OnInterrupt, &gOldInt);
  for (int k = 0; k < 3; ++k) Install(kFatalSignals[k], OnFatal, &gOldFatal[k]);

  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &gSaved) == 0) {
    gOurs = gSaved;
    gOurs.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    gOurs.c_cc[VMIN] = 0;
    gOurs.c_cc[VTIME] = 0;
    if (!gAtExitDone) {
      std::atexit(RestoreAtExit);
      gAtExitDone = true;
    }
    Install(SIGTSTP, OnStop, &gOldTstp);
    Install(SIGCONT, OnContinue, &gOldCont);
    TakeTerminal();
  }
}

TConsoleJobHost::~TConsoleJobHost() {
  if (!FOwner) return;
  RestoreTerminal();
  sigaction(SIGINT, &gOldInt, nullptr);
  for (int k = 0; k < 3; ++k) sigaction(kFatalSignals[k], &gOldFatal[k], nullptr);
  if (isatty(STDIN_FILENO)) {
    sigaction(SIGTSTP, &gOldTstp, nullptr);
    sigaction(SIGCONT, &gOldCont, nullptr);
  }
  gHostLive = 0;
}

bool TConsoleJobHost::TerminalTaken() const {
  return FOwner && gTaken == 1;
}

void TConsoleJobHost::ClearAbort() {
  if (FOwner) gAbort = 0;
}

void TConsoleJobHost::ProcessMessages() {
  if (!FOwner) return;
  // A job moved to the foreground after it started takes the terminal now; one in the
  // background never reads it.
  if (gTaken == 0) TakeTerminal();
  if (gTaken != 1 || !InForeground()) return;
  std::string bytes = ReadPending();
  if (EndsInsideSequence(bytes)) {
    struct pollfd p {
      STDIN_FILENO, POLLIN, 0
    };
    if (poll(&p, 1, kSequenceWaitMs) > 0) bytes += ReadPending();
  }
  if (HoldsLoneEscape(bytes)) gAbort = 1;
}

bool TConsoleJobHost::AbortRequested() {
  if (!FOwner) return false;
  if (!gAbort) ProcessMessages();
  return gAbort != 0;
}

}  // namespace vexil
