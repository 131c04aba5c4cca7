#include "VexilTPUAsm.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "VexilErrors.h"
#include "VexilPlatform.h"
#include "VexilTPU.h"

namespace vexil {
namespace fs = std::filesystem;

namespace {

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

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

void AbortBeep() {
  PlayTones(kAbortBeepTones);
}

void ErrorBeep() {
  PlayTones(kErrorBeepTones);
}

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

std::string NumberedName(const std::string& Name, int k) {
  if (k <= 1) return Name;
  const std::size_t dot = Name.rfind('.');
  const bool hasExt = dot != std::string::npos && dot > 0;
  return (hasExt ? Name.substr(0, dot) : Name) + " (" + std::to_string(k) + ")" +
         (hasExt ? Name.substr(dot) : std::string());
}

// ---- TOpenFolder ------------------------------------------------------------------------

void TOpenFolder::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  FPath.clear();
}

TOpenFolder::TResult TOpenFolder::OpenOrMake(const std::string& Parent, const std::string& Name) {
  Close();
  FError.clear();
  const int parent =
      ::open(Parent.empty() ? "." : Parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) {
    FError = std::strerror(errno);
    return orFailed;
  }
  if (::mkdirat(parent, Name.c_str(), 0777) != 0 && errno != EEXIST) {
    FError = std::strerror(errno);
    ::close(parent);
    return orFailed;
  }
  // O_NOFOLLOW: a link at Name is never entered, whatever it points at.
  FFd = ::openat(parent, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int err = errno;
  struct stat st {};
  const bool described = FFd < 0 && ::fstatat(parent, Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  ::close(parent);
  if (FFd >= 0) {
    FPath = WithTrailingDelimiter(Parent) + Name + "/";
    return orOpen;
  }
  if (!described || S_ISDIR(st.st_mode)) {
    FError = std::strerror(err);
    return orFailed;
  }
  FError = S_ISLNK(st.st_mode)   ? "a symbolic link"
           : S_ISREG(st.st_mode) ? "a file"
                                 : "not a folder";
  return orTaken;
}

namespace {

// Copies the open file In into a new file Out: 0 or an errno value.
int CopyBytes(int in, int out) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno;
      done += w;
    }
  }
}

}  // namespace

TOpenFolder::TStaged& TOpenFolder::TStaged::operator=(TStaged&& Other) noexcept {
  if (this != &Other) {
    Drop();
    FDir = std::exchange(Other.FDir, -1);
    FTemp = std::move(Other.FTemp);
    FName = std::move(Other.FName);
    FError = std::move(Other.FError);
  }
  return *this;
}

void TOpenFolder::TStaged::Drop() noexcept {
  if (FDir >= 0) ::unlinkat(FDir, FTemp.c_str(), 0);
  FDir = -1;
}

TOpenFolder::TStaged TOpenFolder::Stage(const std::string& Source, const std::string& Name) const {
  TStaged copy;
  copy.FName = Name;
  if (FFd < 0) {
    copy.FError = std::strerror(EBADF);
    return copy;
  }
  const int in = ::open(Source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    copy.FError = in < 0 ? std::strerror(errno) : "Not a regular file.";
    if (in >= 0) ::close(in);
    return copy;
  }
  // The bytes go under a temporary name first, and take the read's name only whole and on the
  // disk: a copy cut short (a full disk, a kill) never stands there as a truncated read.
  int out = -1;
  for (int attempt = 0; out < 0 && attempt < 100; ++attempt) {
    copy.FTemp = TempFileNameFor(Name);
    // O_EXCL with O_NOFOLLOW: a name already taken, a link included, is never opened.
    out = ::openat(FFd, copy.FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   st.st_mode & 0777);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    copy.FError = std::strerror(errno);
    ::close(in);
    return copy;
  }
  int err = CopyBytes(in, out);
  if (err == 0) err = SyncDescriptor(out);
  if (::close(out) != 0 && err == 0) err = errno;
  ::close(in);
  if (err != 0) {
    ::unlinkat(FFd, copy.FTemp.c_str(), 0);
    copy.FError = std::strerror(err);
    return copy;
  }
  copy.FDir = FFd;
  return copy;
}

std::string TOpenFolder::Claim(TStaged& Copy) {
  FError.clear();
  if (!Copy.Made() || Copy.FDir != FFd) {
    FError = Copy.FError.empty() ? std::strerror(EBADF) : Copy.FError;
    return {};
  }
  std::string used;
  // Never replaces a file there, even one that another run put there meanwhile.
  const int err = ClaimFreeName(
      FFd, Copy.FTemp, [&Copy](int k) { return NumberedName(Copy.FName, k); }, used);
  if (err != 0) {
    FError = std::strerror(err);
    return {};  // the copy goes with Copy
  }
  Copy.FDir = -1;
  return FPath + used;
}

void TOpenFolder::SyncNames() {
  // A folder that cannot be synced keeps its names its own way.
  if (FFd >= 0) SyncDescriptor(FFd);
}

std::string TOpenFolder::CopyInto(const std::string& Source, const std::string& Name) {
  TStaged copy = Stage(Source, Name);
  const std::string used = Claim(copy);
  if (!used.empty()) SyncNames();  // the new name outlasts a power cut too
  return used;
}

std::string TOpenFolder::MoveInto(const std::string& Source, const std::string& Name) {
  FError.clear();
  if (FFd < 0) {
    FError = std::strerror(EBADF);
    return {};
  }
  for (int k = 1; k < 10000; ++k) {
    const std::string used = NumberedName(Name, k);
    if (::renameat2(AT_FDCWD, Source.c_str(), FFd, used.c_str(), RENAME_NOREPLACE) == 0)
      return FPath + used;
    if (errno == EEXIST) continue;
    if (errno != EXDEV && errno != EINVAL) {
      FError = std::strerror(errno);
      return {};
    }
    // Another file system (or one without an exclusive rename): as MoveFileTo, the copy and
    // its name are on the disk before Source is removed, so a power cut leaves both files,
    // never neither.
    const std::string copy = CopyInto(Source, Name);
    if (copy.empty()) return {};
    if (::unlink(Source.c_str()) != 0) {
      FError = std::strerror(errno);
      ::unlinkat(FFd, copy.substr(FPath.size()).c_str(), 0);
      return {};
    }
    SyncFolderOf(Source);
    return copy;
  }
  FError = std::strerror(EEXIST);
  return {};
}

}  // namespace vexil
