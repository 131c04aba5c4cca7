#include "VexilTPUAsm.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "VexilErrors.h"
#include "VexilPlatform.h"
#include "VexilTPU.h"

namespace vexil {
namespace fs = std::filesystem;

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

template <std::size_t N>
void PlayTones(const TTone (&tones)[N]) {
  for (const TTone& t : tones) {
    Notifier().Beep(t.FrequencyHz, t.DurationMs);
    SleepMs(t.PauseAfterMs);
  }
}

}  // namespace

std::string PadWithFiller(std::string_view Text, std::string_view Filler, int Count) {
  if (Filler.empty()) throw EAssertionFailed("PadWithFiller: the filler is empty");
  if (Count <= 0) return {};
  const std::size_t count = static_cast<std::size_t>(Count);
  std::string out(Text);
  out.reserve(std::max(out.size(), count) + Filler.size());
  while (out.size() < count) out += Filler;
  out.resize(count);
  return out;
}

int PosExAnsi(std::string_view SubStr, std::string_view S, int Offset) {
  if (SubStr.empty()) throw EAssertionFailed("PosExAnsi: the searched text is empty");
  if (Offset < 1) throw EAssertionFailed("PosExAnsi: offset below 1");
  const std::size_t start = static_cast<std::size_t>(Offset - 1);
  if (start >= S.size() || SubStr.size() > S.size() - start) return 0;
  const std::size_t at = S.find(SubStr, start);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

bool OccursMoreThan(std::string_view SubStr, std::string_view Text, int N) {
  int count = 0;
  int from = 1;
  while (count <= N) {
    const int at = PosFrom(SubStr, Text, from);
    if (at == 0) break;
    ++count;
    from = at + 1;
  }
  return count > N;
}

std::int32_t MaxOf3(std::int32_t a, std::int32_t b, std::int32_t c) {
  return std::max(a, std::max(b, c));
}

std::string AddSuffixBeforeExt(std::string_view FileName, std::string_view Suffix) {
  const std::size_t slash = FileName.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = FileName.rfind('.');
  if (dot == std::string_view::npos || dot < nameStart)
    return std::string(FileName) + std::string(Suffix);
  return std::string(FileName.substr(0, dot)) + std::string(Suffix) +
         std::string(FileName.substr(dot));
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = a.size(); i > 0; --i)
    if (LowerAscii(a[i - 1]) != LowerAscii(b[i - 1])) return false;
  return true;
}

void SleepMs(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint32_t GetTickCountMs() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<std::uint32_t>(ms.count());
}

void AbortBeep() { PlayTones(kAbortBeepTones); }

void ErrorBeep() { PlayTones(kErrorBeepTones); }

bool CopyFileToFolder(const std::string& FileName, const std::string& Folder, bool Overwrite) {
  const std::string name = fs::path(FileName).filename().string();
  if (name.empty()) return false;
  return CopyFileTo(FileName, WithTrailingDelimiter(Folder) + name, Overwrite);
}

bool CopyFileTo(const std::string& Source, const std::string& Dest, bool Overwrite) {
  std::error_code ec;
  if (!fs::is_regular_file(Source, ec)) return false;
  if (fs::exists(Dest, ec) && fs::equivalent(Source, Dest, ec)) return false;
  // Without Overwrite any name taken at Dest, a link included, refuses the copy. With it, a
  // file there is replaced only by a whole copy that is on the disk before the rename.
  return CopyWholeFile(Source, Dest, Overwrite ? TFileReplace::frReplace : TFileReplace::frNever,
                       Overwrite)
             .Error == 0;
}

bool MoveFileTo(const std::string& Source, const std::string& Dest) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(Source, ec))) return false;
  if (std::rename(Source.c_str(), Dest.c_str()) == 0) {
    // The move is done; the syncs only make it outlast a power cut.
    SyncFolderOf(Dest);
    if (fs::path(Source).parent_path() != fs::path(Dest).parent_path()) SyncFolderOf(Source);
    return true;
  }
  if (errno != EXDEV) return false;

  // Another file system: the copy replaces Dest whole and reaches the disk before the source
  // goes, so a power cut in between leaves both files, never neither.
  if (!fs::is_regular_file(Source, ec)) return false;
  // A moved file keeps its own permissions, not those of a file it replaces.
  if (CopyWholeFile(Source, Dest, TFileReplace::frReplace, true, true).Error != 0) return false;
  if (::unlink(Source.c_str()) != 0) return false;
  SyncFolderOf(Source);
  return true;
}

}  // namespace vexil
