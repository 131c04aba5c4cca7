#pragma once
// Helpers shared by the test programs: temporary folders, the shared test data, a notifier
// that records what would have been shown, a desktop that records what it was asked.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "VexilGccBugs.h"
#include "VexilPlatform.h"

namespace vexil::testing {

// A fresh folder under the system temp folder, removed with everything in it at scope exit.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return FPath; }
  std::string str() const { return FPath.string(); }
  std::string operator/(const std::string& name) const { return (FPath / name).string(); }

 private:
  std::filesystem::path FPath;
};

// A fresh folder on another file system than the system temp folder (in /dev/shm), removed
// with everything in it at scope exit; path() is empty where the machine has no such place.
class OtherFileSystemDir {
 public:
  OtherFileSystemDir();
  ~OtherFileSystemDir();
  OtherFileSystemDir(const OtherFileSystemDir&) = delete;
  OtherFileSystemDir& operator=(const OtherFileSystemDir&) = delete;
  const std::filesystem::path& path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

// An AddressSanitizer build: its shadow memory takes far more address space than any limit a
// test would set on a process.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// A Debug or sanitizer build, in which alignments run many times slower: tests of big jobs
// leave them to the optimised build, and time limits are wider.
#ifdef NDEBUG
constexpr bool kSlowBuild = kAddressSanitizer;
#else
constexpr bool kSlowBuild = true;
#endif

// The shared test data folder (VEXIL_TESTDATA, else the configured default), or an empty
// path when it is not there.
std::filesystem::path TestDataDir();

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);
// Count bytes of seeded noise, every value 0..255 likely (NULs included): the same bytes for
// the same seed on every machine.
std::string RandomBytes(std::size_t count, std::uint32_t seed);

// While it lives, no file of this process may grow beyond `bytes`: a write past the limit
// fails (EFBIG) as on a full disk, and the signal such a write raises is ignored.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  unsigned long long FOldSoft;
  void (*FOldHandler)(int);
};

// Runs Body in a child process as a user without privileges: the superuser's child becomes
// "nobody" (its groups dropped first); anyone else's child keeps its own user, who already
// has none. Permission checks then hold for root as for everyone else. Body returns what went
// wrong, one line per fault, or "" when all was well; gtest assertions made inside the child
// do not reach the parent, so the body reports through its text. std::nullopt when the child
// could not become such a user (a test then skips and says so). The child may only reach what
// that user can: OpenToEveryone gives it a way into a test's folder, ReachableCopy a program it
// may run wherever the build lies, and CloseToWrites a folder it may not write, whoever runs
// the tests.
std::optional<std::string> RunAsUnprivileged(const std::function<std::string()>& Body);
// Lets every user walk into Path and each folder above it that the test made (read and search
// rights for all), so an unprivileged child reaches the files a test prepared there.
void OpenToEveryone(const std::filesystem::path& Path);
// Takes every write right off Path, so that the user RunAsUnprivileged's child runs as may not
// add, remove or change anything there: "nobody" is no owner, and a normal user who owns Path
// loses the owner's right too. The superuser's own writes still pass.
void CloseToWrites(const std::filesystem::path& Path);
// A copy of Program in Folder/bin, which every user may reach and run (OpenToEveryone), for an
// unprivileged child when the build lies where only its owner may go (a 0700 home, /root).
std::filesystem::path ReachableCopy(const std::filesystem::path& Program,
                                    const std::filesystem::path& Folder);

// A process id that no process has: that of a child that has ended and been waited for.
long DeadProcessId();

// What a program started by RunCapturing did.
struct RunResult {
  int exitCode = -1;  // -1: it did not end by itself (a signal, an abort) or did not start
  std::string out;    // its standard output
  std::string err;    // its standard error; why it did not start, when it did not
};
// Runs Program with Args (an argument vector, no shell) in exactly the Environment given
// ("NAME=value" entries), in Folder when one is named, with /dev/null as its input, waits for
// it and keeps what it wrote.
RunResult RunCapturing(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment,
                       const std::filesystem::path& folder = {});
// This process's environment without the entries that begin with one of Prefixes ("DISPLAY=",
// "XDG_").
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& prefixes);

// What a body run by RunAsUnprivileged reports: each check that fails adds a line.
class TFaults {
 public:
  bool Expect(bool ok, const std::string& what) {
    if (!ok) FText += what + "\n";
    return ok;
  }
  bool ExpectEq(const std::string& got, const std::string& want, const std::string& what) {
    return Expect(got == want, what + ": got " + Shown(got) + ", want " + Shown(want));
  }
  const std::string& str() const { return FText; }

 private:
  static std::string Shown(const std::string& text) {
    if (text.size() <= 120) return "\"" + text + "\"";
    VEXIL_GCC_BUG_105651_BEGIN
    return "\"" + text.substr(0, 60) + "\"... (" + std::to_string(text.size()) + " bytes)";
    VEXIL_GCC_BUG_105651_END
  }

  std::string FText;
};

struct RecordedMessage {
  TMsgKind kind;
  std::string caption;
  std::string text;
};

// Installs itself as the notifier for its lifetime; confirmations answer ConfirmAnswer.
class RecordingNotifier : public INotifier {
 public:
  RecordingNotifier() { SetNotifier(this); }
  ~RecordingNotifier() override { SetNotifier(nullptr); }
  void Show(TMsgKind kind, const std::string& caption, const std::string& text) override {
    Messages.push_back({kind, caption, text});
  }
  bool Confirm(const std::string& caption, const std::string& text) override {
    Confirmations.push_back({TMsgKind::mkPlain, caption, text});
    return ConfirmAnswer;
  }
  void Beep(int frequencyHz, int durationMs) override {
    Beeps.push_back({frequencyHz, durationMs});
  }

  bool ConfirmAnswer = false;
  std::vector<RecordedMessage> Messages;
  std::vector<RecordedMessage> Confirmations;
  std::vector<std::pair<int, int>> Beeps;
};

// Installs itself as the desktop for its lifetime and records what is asked of it instead of
// opening or starting anything. A path given to the trash is removed (the trash takes it
// away), unless TrashRefuses, as a mount without a trash does.
class RecordingDesktop : public IDesktopServices {
 public:
  RecordingDesktop() { SetDesktopServices(this); }
  ~RecordingDesktop() override { SetDesktopServices(nullptr); }
  bool OpenTarget(const std::string& target) override {
    Opened.push_back(target);
    return true;
  }
  bool StartProgram(const std::string& program, const std::vector<std::string>& args) override {
    Started.emplace_back(program, args);
    return true;
  }
  bool MoveToTrash(const std::string& path) override {
    if (TrashRefuses) return false;
    Trashed.push_back(path);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return !ec;
  }
  bool SetClipboardText(const std::string& text) override {
    Clipboard = text;
    return true;
  }
  std::string GetClipboardText() override { return Clipboard; }

  bool TrashRefuses = false;
  std::vector<std::string> Opened, Trashed;
  std::vector<std::pair<std::string, std::vector<std::string>>> Started;
  std::string Clipboard;
};

}  // namespace vexil::testing

// Runs Body (a callable returning std::string, see RunAsUnprivileged) as an unprivileged user;
// every line it returns is a failure of the current test, and a test that cannot drop its
// privileges here is skipped with the reason.
#define VEXIL_AS_UNPRIVILEGED(Body)                                                       \
  do {                                                                                    \
    const std::optional<std::string> faults_ = ::vexil::testing::RunAsUnprivileged(Body); \
    if (!faults_) GTEST_SKIP() << "cannot run a child as an unprivileged user here";      \
    EXPECT_EQ(*faults_, "") << "as an unprivileged user";                                 \
  } while (0)

// Skips the current test with a clear message when the shared test data is missing.
#define VEXIL_REQUIRE_TESTDATA(dirVar)                                  \
  const std::filesystem::path dirVar = ::vexil::testing::TestDataDir(); \
  if (dirVar.empty()) GTEST_SKIP() << "shared test data not found (set VEXIL_TESTDATA)"
