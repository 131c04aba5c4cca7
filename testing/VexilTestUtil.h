#pragma once
// Helpers shared by the test programs: temporary folders, the shared test data, a notifier
// that records what would have been shown.
#include <filesystem>
#include <string>
#include <vector>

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

// A Debug or sanitizer build, in which alignments run many times slower: tests of big jobs
// leave them to the optimised build, and time limits are wider.
constexpr bool kSlowBuild =
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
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

// The shared test data folder (VEXIL_TESTDATA, else the configured default), or an empty
// path when it is not there.
std::filesystem::path TestDataDir();

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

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
  void Beep(int frequencyHz, int durationMs) override { Beeps.push_back({frequencyHz, durationMs}); }

  bool ConfirmAnswer = false;
  std::vector<RecordedMessage> Messages;
  std::vector<RecordedMessage> Confirmations;
  std::vector<std::pair<int, int>> Beeps;
};

}  // namespace vexil::testing

// Skips the current test with a clear message when the shared test data is missing.
#define VEXIL_REQUIRE_TESTDATA(dirVar)                                                    \
  const std::filesystem::path dirVar = ::vexil::testing::TestDataDir();                  \
  if (dirVar.empty()) GTEST_SKIP() << "shared test data not found (set VEXIL_TESTDATA)"
