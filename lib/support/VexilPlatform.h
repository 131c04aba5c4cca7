#pragma once
// What only a desktop offers sits behind these interfaces. The library ships console
// defaults; a windowed program installs its Qt implementations in main, tests install
// recording doubles. Nothing here owns what it is given.
#include <string>
#include <vector>

namespace vexil {

enum class TMsgKind { mkPlain, mkError, mkWarning, mkInfo, mkBugReport };

// Message boxes and confirmations. Texts arrive with their "CRLF" markers already expanded.
class INotifier {
 public:
  virtual ~INotifier() = default;
  virtual void Show(TMsgKind kind, const std::string& caption, const std::string& text) = 0;
  // true for Yes.
  virtual bool Confirm(const std::string& caption, const std::string& text) = 0;
  virtual void Beep(int frequencyHz, int durationMs) = 0;
};

// Console default: one line to stderr ("Error: ...", "Warning: ...", "Info: ...", or
// "<caption>: ..." for a bug report), line breaks as LF; never waits; confirmations answer No;
// a beep is BEL when stderr is a terminal.
class TConsoleNotifier : public INotifier {
 public:
  void Show(TMsgKind kind, const std::string& caption, const std::string& text) override;
  bool Confirm(const std::string& caption, const std::string& text) override;
  void Beep(int frequencyHz, int durationMs) override;
};

// Shell verbs, programs, trash and clipboard.
class IDesktopServices {
 public:
  virtual ~IDesktopServices() = default;
  // Opens a file, folder or URL with the user's preferred application.
  virtual bool OpenTarget(const std::string& target) = 0;
  // Starts a program with an argument vector, never through a shell; does not wait.
  virtual bool StartProgram(const std::string& program, const std::vector<std::string>& args) = 0;
  // Moves a file or folder to the freedesktop trash; false when the trash cannot take it.
  virtual bool MoveToTrash(const std::string& path) = 0;
  virtual bool SetClipboardText(const std::string& text) = 0;
  virtual std::string GetClipboardText() = 0;
  // The file's properties; by default the folder that holds it opens in the file manager.
  virtual bool ShowFileProperties(const std::string& fileName);
};

// Console default: xdg-open and posix_spawnp for the verbs, the freedesktop trash folder
// under $XDG_DATA_HOME for deletions; no clipboard (setting it fails).
class TConsoleDesktopServices : public IDesktopServices {
 public:
  bool OpenTarget(const std::string& target) override;
  bool StartProgram(const std::string& program, const std::vector<std::string>& args) override;
  bool MoveToTrash(const std::string& path) override;
  bool SetClipboardText(const std::string& text) override;
  std::string GetClipboardText() override;
};

// The message pump and the Escape poll of long jobs.
class IJobHost {
 public:
  virtual ~IJobHost() = default;
  virtual void ProcessMessages() = 0;
  // true once the user asked to abort (Escape, or Ctrl-C on a console).
  virtual bool AbortRequested() = 0;
};

// Default: nothing to pump and nobody to ask.
class TNullJobHost : public IJobHost {
 public:
  void ProcessMessages() override {}
  bool AbortRequested() override { return false; }
};

// The installed implementations; passing nullptr restores the default.
INotifier& Notifier();
void SetNotifier(INotifier* notifier);
IDesktopServices& DesktopServices();
void SetDesktopServices(IDesktopServices* services);
IJobHost& JobHost();
void SetJobHost(IJobHost* host);

// While it lives, what this thread shows through Notifier() goes to Own instead of the
// installed notifier; other threads are not affected. Work done ahead of its turn on a helper
// thread keeps its messages this way, to show them in its turn on the thread that owns the
// output.
class TThreadNotifierScope {
 public:
  explicit TThreadNotifierScope(INotifier& Own);
  ~TThreadNotifierScope();
  TThreadNotifierScope(const TThreadNotifierScope&) = delete;
  TThreadNotifierScope& operator=(const TThreadNotifierScope&) = delete;

 private:
  INotifier* FOuter;
};

// Keeps what is shown, to be shown later (Replay); confirmations answer No, as on a console,
// and beeps are dropped.
class TKeptMessages : public INotifier {
 public:
  void Show(TMsgKind kind, const std::string& caption, const std::string& text) override;
  bool Confirm(const std::string& caption, const std::string& text) override;
  void Beep(int frequencyHz, int durationMs) override;
  // Shows the kept messages through Notifier(), in the order they came, and forgets them.
  void Replay();
  bool Empty() const { return FShown.empty(); }

 private:
  struct RShown {
    TMsgKind Kind;
    std::string Caption, Text;
  };
  std::vector<RShown> FShown;
};

// The caption of plain messages: the application's title (the program name on a console).
const std::string& ApplicationTitle();
void SetApplicationTitle(const std::string& title);

}  // namespace vexil
