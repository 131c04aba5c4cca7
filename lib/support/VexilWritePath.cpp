#include "VexilWritePath.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "VexilErrors.h"
#include "VexilFolders.h"
#include "VexilMessages.h"
#include "VexilTPUDetail.h"
#include "VexilText.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// All of data to fd; 0 or the errno of the failed write.
int WriteAll(int fd, std::string_view data) {
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Eight letters that make a temporary name unlikely to be taken.
std::string RandomLetters() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x =
      (static_cast<std::uint64_t>(::getpid()) << 32) ^ ++counter ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string out;
  for (int i = 0; i < 8; ++i) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 29;
    out += "abcdefghijklmnopqrstuvwxyz0123456789"[x % 36];
  }
  return out;
}

std::function<int(int)>& FsyncHook() {
  static std::function<int(int)> hook;
  return hook;
}

// An existing regular file this user may write (a link at the name followed). Asked of the system
// rather than tried, so that no file watcher sees the file opened for writing; errno tells why not.
bool FileMayBeWritten(const std::string& fileName) {
  return ::access(fileName.c_str(), W_OK) == 0;
}

// The errors of a folder that refuses a new file or a rename in it, while the file itself
// may still be writable.
bool FolderRefused(int err) {
  return err == EACCES || err == EPERM || err == EROFS;
}

// Rewrites the regular file seen as `seen` in place: from its start, cut to the new length.
// Used only where the folder refuses a file beside it, so the old bytes are read first and
// put back when the write fails halfway (a full disk); a file that may be written but not read
// cannot get them back.
TFileWriteResult WriteInPlace(const std::string& fileName, const struct stat& seen,
                              const TFileContent& content) {
  TFileWriteResult r;
  bool readable = true;
  int fd = ::open(fileName.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) {
    readable = false;
    fd = ::open(fileName.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) {
    r.Error = errno;
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino != seen.st_ino ||
      st.st_dev != seen.st_dev) {
    // Something else took the name meanwhile: not the file that was asked for.
    ::close(fd);
    r.Error = ENOTSUP;
    return r;
  }
  r.Opened = true;
  std::string old;
  if (readable && static_cast<std::uint64_t>(st.st_size) < kMaxFileSize) {
    old.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < old.size()) {
      const ssize_t n = ::pread(fd, old.data() + got, old.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    readable = got == old.size();
  } else {
    readable = false;
  }
  int err = content(fd);
  if (err == 0) {
    const off_t length = ::lseek(fd, 0, SEEK_CUR);
    if (length < 0 || ::ftruncate(fd, length) != 0) err = errno;
  }
  if (err == 0) err = SyncDescriptor(fd);
  if (err != 0 && readable) {
    // Best effort: the old length was the file's before, so its blocks are there to take it.
    const bool back = ::pwrite(fd, old.data(), old.size(), 0) == static_cast<ssize_t>(old.size());
    if (back && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0) SyncDescriptor(fd);
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  r.Error = err;
  if (err == 0) r.Name = fileName;
  return r;
}

// Publishes the finished temporary file under the name without replacing anything there:
// whatever took the name meanwhile, another run's file included, gives EEXIST.
int LinkNoReplace(int dirfd, const std::string& temp, const std::string& target) {
  if (::renameat2(dirfd, temp.c_str(), dirfd, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without that rename: a hard link refuses a taken name just as well.
  if (::linkat(dirfd, temp.c_str(), dirfd, target.c_str(), 0) == 0) {
    ::unlinkat(dirfd, temp.c_str(), 0);
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP) return errno;
  // Nor hard links (a memory card): a look first, then the rename.
  struct stat st {};
  if (::fstatat(dirfd, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(dirfd, temp.c_str(), dirfd, target.c_str()) == 0 ? 0 : errno;
}

// Appends data to the regular file (made when create and missing); a link put there meanwhile
// is not followed. 0 or an errno value; opened tells whether the file could be opened.
int AppendToFile(const std::string& fileName, std::string_view data, bool& opened,
                 bool create = false) {
  const int fd = ::open(
      fileName.c_str(),
      O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  opened = fd >= 0;
  if (fd < 0) return errno;
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : ENOTSUP);
  if (err != 0) opened = false;
  if (err == 0 && !data.empty()) {
    // One write of an appending descriptor: entries of runs at once never interleave, and a
    // write cut short (a full disk) is cut back off, so no fragment of an entry stays.
    ssize_t n;
    do {
      n = ::write(fd, data.data(), data.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0)
      err = errno;
    else if (static_cast<std::size_t>(n) < data.size()) {
      err = ENOSPC;
      const off_t end = ::lseek(fd, 0, SEEK_CUR);
      if (end >= n && ::ftruncate(fd, end - n) != 0) {
        // Nothing more can be done; the error is reported all the same.
      }
    }
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace

TFileContent BytesContent(std::string_view data) {
  return [data](int fd) { return WriteAll(fd, data); };
}

TFileWriteResult WriteWholeFile(const std::string& fileName, const TFileContent& content,
                                TFileReplace replace, bool durable, unsigned newMode) {
  TFileWriteResult r;
  struct stat old {};
  const bool taken = ::lstat(fileName.c_str(), &old) == 0;
  if (!taken && errno != ENOENT) {
    r.Error = errno;
    return r;
  }
  const bool regular = taken && S_ISREG(old.st_mode);
  if (taken && replace == TFileReplace::frNever)
    r.Error = EEXIST;
  else if (taken && S_ISDIR(old.st_mode))
    r.Error = EISDIR;
  else if (taken && !regular && !S_ISLNK(old.st_mode))
    r.Error = ENOTSUP;  // device, FIFO, socket
  // A read-only file stays read-only: its folder may let a rename replace it, but the user
  // said no to writing it.
  else if (regular && !FileMayBeWritten(fileName))
    r.Error = errno;
  if (r.Error != 0) return r;

  const std::string folder(FolderPart(fileName));
  // A long name is cut in the temporary one, which must stay within the name limit too.
  const std::string name(NamePart(fileName).substr(0, 200));
  if (name.empty()) {
    r.Error = EISDIR;
    return r;
  }
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = folder + TempFileNameFor(name);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                regular ? 0600 : newMode);
    if (fd >= 0) break;
    if (errno == EEXIST && attempt < 100) continue;
    r.Error = errno;
    // The folder takes no new file, but the user may write the file itself.
    if (regular && FolderRefused(r.Error)) return WriteInPlace(fileName, old, content);
    return r;
  }
  r.Opened = true;
  if (regular) {
    // The owner first: a change of owner clears set-id bits, which the mode then restores.
    // Both are best effort, the save does not depend on them.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only the superuser may give a file away; the saver then owns the new file.
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
      // A file system without modes (a memory card, say) keeps none.
    }
  }
  int err = content(fd);
  // A file that claims a new name is on the disk before it takes it, so that the name never
  // shows a file a power cut could leave empty.
  if (err == 0 && (durable || replace == TFileReplace::frNever)) err = SyncDescriptor(fd);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) {
    if (replace == TFileReplace::frReplace)
      err = std::rename(temp.c_str(), fileName.c_str()) == 0 ? 0 : errno;
    else
      err = LinkNoReplace(AT_FDCWD, temp, fileName);
    if (err != 0 && regular && FolderRefused(err)) {
      // A sticky folder (/tmp) lets only the owner replace a file that others may write.
      ::unlink(temp.c_str());
      return WriteInPlace(fileName, old, content);
    }
  }
  if (err != 0) {
    ::unlink(temp.c_str());
    r.Error = err;
    return r;
  }
  r.Name = fileName;
  if (durable) r.Error = SyncFolderOf(fileName);
  return r;
}

TFileWriteResult CopyWholeFile(const std::string& source, const std::string& dest,
                               TFileReplace replace, bool durable, bool sourceMode) {
  TFileWriteResult r;
  const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    r.Error = in < 0 ? errno : ENOTSUP;
    if (in >= 0) ::close(in);
    return r;
  }
  const TFileContent content = [in, sourceMode, mode = st.st_mode & 07777](int fd) {
    if (sourceMode && ::fchmod(fd, mode) != 0) {
      // Another user's file, written in place, keeps its own permissions.
    }
    char buf[65536];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(in, buf, sizeof buf, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;
      if (const int err = WriteAll(fd, std::string_view(buf, static_cast<std::size_t>(n))))
        return err;
      at += n;
    }
  };
  r = WriteWholeFile(dest, content, replace, durable, st.st_mode & 0777);
  ::close(in);
  return r;
}

int SyncDescriptor(int fd) {
  const std::function<int(int)>& hook = FsyncHook();
  if ((hook ? hook(fd) : ::fsync(fd)) == 0) return 0;
  return errno != 0 ? errno : EIO;
}

int SyncFolderOf(const std::string& path) {
  const std::string_view folder = FolderPart(path);
  const std::string name = folder.empty() ? std::string(".") : std::string(folder);
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder this user may write but not read (mode -wx) cannot be opened to sync it: like a
  // file system that refuses a folder sync, it keeps what the rename did.
  if (fd < 0) return errno == EACCES ? 0 : errno;
  int err = SyncDescriptor(fd);
  ::close(fd);
  // Some file systems cannot sync a folder; what they keep is then up to them.
  if (err == EINVAL || err == ENOTSUP) err = 0;
  return err;
}

void SetFsyncHook(std::function<int(int fd)> hook) {
  FsyncHook() = std::move(hook);
}

std::string TempFileNameFor(std::string_view name) {
  // A long name is cut, so that the temporary one stays within the name limit too.
  return "." + std::string(name.substr(0, 200)) + "." + std::to_string(::getpid()) + "-" +
         RandomLetters() + ".tmp";
}

bool IsTempFileName(std::string_view name, std::string* base, long* pid) {
  constexpr std::string_view kExt = ".tmp";
  constexpr std::size_t kLetters = 8;
  if (name.size() < 1 + 1 + 1 + kLetters + kExt.size() || name[0] != '.' ||
      name.substr(name.size() - kExt.size()) != kExt)
    return false;
  const std::string_view rest = name.substr(1, name.size() - 1 - kExt.size());
  const std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view tag = rest.substr(dot + 1);
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (tag.size() < kLetters || !std::all_of(tag.end() - kLetters, tag.end(), letter)) return false;
  long owner = 0;
  if (tag.size() > kLetters) {
    // "PID-letters"; a bare "letters" tag is what writers gave before the process id was in it.
    const std::string_view digits = tag.substr(0, tag.size() - kLetters - 1);
    if (tag[tag.size() - kLetters - 1] != '-' || digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    owner = std::stol(std::string(digits));
  }
  if (base) *base = std::string(rest.substr(0, dot));
  if (pid) *pid = owner;
  return true;
}

std::vector<std::string> RemoveDeadTempFiles(
    const std::string& folder, const std::function<bool(const std::string& base)>& own) {
  std::vector<std::string> removed;
  const std::string dir = folder.empty() ? std::string("./") : WithTrailingDelimiter(folder);
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string base;
    long pid = 0;
    // A name without its writer's process id may belong to a run still going: it stays.
    if (!IsTempFileName(name, &base, &pid) || pid <= 0 || !own(base)) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = dir + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    // Made before this run began: a process of that id that ran and ended in the meantime
    // (a number used again) cannot have written it after this look.
    const bool older = st.st_mtim.tv_sec < now.tv_sec ||
                       (st.st_mtim.tv_sec == now.tv_sec && st.st_mtim.tv_nsec < now.tv_nsec);
    if (!older) continue;
    std::error_code rec;
    // A staging folder (WriteUnderFreeName) goes with what it holds; a link is removed itself.
    if (S_ISDIR(st.st_mode) ? fs::remove_all(path, rec) > 0 : ::unlink(path.c_str()) == 0)
      removed.push_back(path);
  }
  return removed;
}

std::string FreeNameCandidate(const std::string& fileName, int k) {
  if (k <= 1) return fileName;
  const std::size_t slash = fileName.rfind('/');
  const std::size_t dot = fileName.rfind('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExt ? fileName.substr(0, dot) : fileName;
  const std::string ext = hasExt ? fileName.substr(dot) : std::string();
  return stem + " (" + IntegerToText(k) + ")" + ext;
}

std::string FreeFileName(const std::string& fileName) {
  for (int k = 1;; ++k) {
    std::string candidate = FreeNameCandidate(fileName, k);
    if (!PathIsTaken(candidate)) return candidate;
  }
}

int ClaimFreeName(int dirfd, const std::string& temp,
                  const std::function<std::string(int k)>& candidate, std::string& used) {
  for (int k = 1; k < 100000; ++k) {
    used = candidate(k);
    const int err = LinkNoReplace(dirfd, temp, used);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

TFileWriteResult WriteUnderFreeName(const std::string& wanted,
                                    const std::function<bool(const std::string& path)>& write) {
  TFileWriteResult r;
  const std::string folder(FolderPart(wanted));
  const std::string name(NamePart(wanted));
  if (name.empty()) {
    r.Error = EISDIR;
    return r;
  }
  // A folder of its own beside the name, so that the writer sees the real name (its extension
  // chooses the format) while nothing of it stands under a name the user sees.
  std::string stage;
  for (int attempt = 0;; ++attempt) {
    stage = folder + TempFileNameFor(name);
    if (::mkdir(stage.c_str(), 0700) == 0) break;
    if (errno == EEXIST && attempt < 100) continue;
    r.Error = errno;
    return r;
  }
  const auto removeStage = [&stage] {
    std::error_code ec;
    fs::remove_all(stage, ec);
  };
  bool claimed = false;
  try {
    const std::string staged = stage + "/" + name;
    bool written = false;
    errno = 0;
    written = write(staged);
    r.Opened = true;
    int err = written ? 0 : (errno != 0 ? errno : EIO);
    if (err == 0) {
      const int fd = ::open(staged.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      struct stat st {};
      if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) err = fd < 0 ? errno : ENOTSUP;
      if (err == 0) err = SyncDescriptor(fd);
      if (fd >= 0) ::close(fd);
    }
    if (err == 0) {
      err = ClaimFreeName(
          AT_FDCWD, staged, [&wanted](int k) { return FreeNameCandidate(wanted, k); }, r.Name);
      claimed = err == 0;
    }
    removeStage();
    if (claimed)
      err = SyncFolderOf(r.Name);
    else
      r.Name.clear();
    r.Error = err;
  } catch (...) {
    // Memory that ran out on the way: the caller reports a failure, so nothing of this write
    // stays, not even a whole file under the name it claimed.
    const int why = errno;  // the writer's reason, for the caller that catches
    if (claimed) ::unlink(r.Name.c_str());
    removeStage();
    errno = why;
    throw;
  }
  return r;
}

bool ReplaceFileAtomically(const std::string& fileName, std::string_view data) {
  if (fileName.empty()) return false;
  return WriteWholeFile(fileName, BytesContent(data), TFileReplace::frReplace, true).Error == 0;
}

void WriteString(std::ostream& file, std::string_view data) {
  if (data.empty()) {
    ShowBugReport("[WriteString]", "String can not be empty!");
    return;
  }
  file.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!file) throw EWriteError("I/O error: cannot write to file");
}

bool SaveStringToFileEx(const std::string& fileName, std::string_view data, bool overwrite,
                        bool showErrors) {
  struct stat old {};
  const bool regular =
      !fileName.empty() && ::lstat(fileName.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const bool append = !overwrite && regular;
  TFileWriteResult r;
  if (append) {
    r.Error = AppendToFile(fileName, data, r.Opened);
  } else {
    // A file the user has is replaced as a whole and durably, so an interrupted save or a
    // power cut leaves the old contents in place; a link is replaced by the new file.
    r = WriteWholeFile(fileName, BytesContent(data), TFileReplace::frReplace, regular);
  }
  if (r.Error == 0) return true;
  if (showErrors) {
    if (!r.Opened)
      ShowErrorBox("Cannot " + std::string(append ? "open" : "create") + " file \"" + fileName +
                   "\". " + WriteFailureReason(fileName, r.Error));
    else if (FolderRefused(r.Error))
      ShowErrorBox(WriteAccessAdvice(fileName));
    else
      // A full disk, a quota, a file size limit: the privileges are not the cause.
      ShowErrorBox("Cannot write file \"" + fileName + "\". " +
                   WriteFailureReason(fileName, r.Error));
  }
  errno = r.Error;
  return false;
}

bool SaveStringToFile(const std::string& fileName, std::string_view data, bool overwrite) {
  return SaveStringToFileEx(fileName, data, overwrite, false);
}

int AppendEntry(const std::string& fileName, std::string_view data) {
  bool opened = false;
  const int err = AppendToFile(fileName, data, opened, true);
  struct stat st {};
  // A symbolic link at the name is replaced by the log, never written through.
  if (err == ELOOP && ::lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return WriteWholeFile(fileName, BytesContent(data), TFileReplace::frReplace, false).Error;
  return err;
}

bool CanWriteTo(const std::string& path) {
  const std::string_view folder = FolderPart(path);
  if (!folder.empty() && !FolderExists(folder)) return false;
  struct stat st {};
  const bool taken = ::lstat(path.c_str(), &st) == 0;
  // A file the user has can be written whatever its folder allows: in place when the folder
  // takes no new file, as the writers then do.
  if (taken && S_ISREG(st.st_mode)) return FileMayBeWritten(path);
  // Nothing else but a folder or a link is a file the writers would write.
  if (taken && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
  // A symbolic link is never written through: a save replaces the link itself, so what
  // counts is whether a new file can be made in its folder.
  std::string probe = path;
  if (taken && S_ISDIR(st.st_mode)) probe = WithTrailingDelimiter(path) + kWriteAccessTestFile;
  if (taken && S_ISLNK(st.st_mode))
    probe = std::string(folder.empty() ? "./" : folder) + kWriteAccessTestFile;
  const bool existed = probe == path ? taken : ::lstat(probe.c_str(), &st) == 0;
  if (existed) return S_ISREG(st.st_mode) && FileMayBeWritten(probe);
  // O_NONBLOCK keeps the test from hanging on a FIFO.
  const int fd = ::open(probe.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

std::string WriteAccessAdvice(std::string_view path) {
  return "Cannot write to \"" + std::string(path) +
         "\" because you don't have necessary privileges or the drive is not ready!\r\n\r\n"
         "You can try to:\r\n"
         " * change the privileges of this folder/file\r\n"
         " * contact your system administrator to change the permissions\r\n"
         " * move your files to a different folder\r\n"
         " * run the program as a user who may write there";
}

bool CanWriteToMsg(const std::string& path) {
  if (CanWriteTo(path)) return true;
  ShowErrorBox(WriteAccessAdvice(path));
  return false;
}

std::string WriteFailureReason(const std::string& fileName, int err) {
  std::string folder(FolderPart(fileName));
  if (folder.empty()) folder = "./";
  struct stat st {};
  const bool regular = ::lstat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  switch (err) {
    case EACCES:
    case EPERM:
      if (regular && !FileMayBeWritten(fileName))
        return "Permission denied: the file is read-only for this user.";
      return "Permission denied: this user may not create files in the folder \"" + folder + "\".";
    case EROFS: return "The file system is mounted read-only.";
    case ENOENT: return "The folder \"" + folder + "\" does not exist.";
    case ENOTDIR: return "A part of the path is a file, not a folder.";
    case EISDIR: return "A folder stands at this name.";
    case ENOTSUP: return "Not a regular file.";
    case ENOSPC: return "No space left on the device.";
    case EDQUOT: return "The disk quota is used up.";
    case EFBIG: return "The file is too large for this file system or the file size limit.";
    case ENAMETOOLONG: return "The name is too long.";
    default: return std::strerror(err) + std::string(".");
  }
}

bool FileTooLargeMsg(std::uint64_t size, const std::string& fileName) {
  if (size < kMaxFileSize) return false;
  ShowErrorBox(FileTooLargeText(fileName));
  return true;
}

std::string FileTooLargeText(const std::string& fileName) {
  return "File is larger than 2GB! Only files below 2GB are supported.\r\n" + fileName;
}

std::string ReadWholeFile(const std::string& fileName) {
  if (!CheckFileExistsMsg(fileName)) return {};
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f) throw EFileOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  struct FileCloser {
    std::FILE* f;
    ~FileCloser() { std::fclose(f); }
  } closer{f};
  struct stat st {};
  if (::fstat(::fileno(f), &st) != 0)
    throw EFileOpenError("Cannot read file \"" + fileName + "\". " + std::strerror(errno));
  if (FileTooLargeMsg(static_cast<std::uint64_t>(st.st_size), fileName)) return {};
  std::string data;
  data.resize(static_cast<std::size_t>(st.st_size));
  const std::size_t got = std::fread(data.data(), 1, data.size(), f);
  if (std::ferror(f))
    throw EFileOpenError("Cannot read file \"" + fileName + "\". " + std::strerror(errno));
  data.resize(got);
  // A file that grew since fstat (or reports no size, as /proc files do) is read to its end.
  char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
    if (FileTooLargeMsg(data.size() + n, fileName)) return {};
    data.append(chunk, n);
  }
  return data;
}

}  // namespace vexil
