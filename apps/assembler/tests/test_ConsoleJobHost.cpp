#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "ConsoleJobHost.h"

using vexil::TConsoleJobHost;

TEST(ConsoleJobHost, TellsALoneEscapeFromKeySequences) {
  struct Case {
    const char* bytes;
    bool lone;
  };
  const Case cases[] = {
      {"", false},
      {"abc", false},
      {"\x1b", true},                 // Escape on its own
      {"ab\x1b", true},               // after other keys
      {"\x1b[A", false},              // cursor up
      {"\x1b[1;5C", false},           // Ctrl+Right
      {"\x1b[15~", false},            // F5
      {"\x1bOP", false},              // F1 (SS3)
      {"\x1b[A\x1b[B\x1b[C", false},  // three arrows in one read
      {"\x1b[A\x1b", true},           // an arrow, then Escape
      {"\x1b\x1b[A", true},           // Escape, then an arrow
      {"\x1bx", true},                // Escape, then a letter
      {"\x1b[", false},               // an unfinished sequence is not a press
  };
  for (const Case& c : cases)
    EXPECT_EQ(TConsoleJobHost::HoldsLoneEscape(c.bytes), c.lone) << "case " << (&c - cases);
}

// Standard input of a test is not a terminal: the host never reads it, and Ctrl-C only asks
// the job to abort. The handlers are gone with the host.
TEST(ConsoleJobHost, CtrlCAsksToAbortAndHandlersGoWithTheHost) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  {
    TConsoleJobHost host;
    EXPECT_FALSE(host.AbortRequested());
    std::raise(SIGINT);
    EXPECT_TRUE(host.AbortRequested());
    host.ClearAbort();
    EXPECT_FALSE(host.AbortRequested());

    TConsoleJobHost second;  // only one host at a time; the second stays inert
    std::raise(SIGINT);
    EXPECT_FALSE(second.AbortRequested());
    EXPECT_TRUE(host.AbortRequested());
  }
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}
