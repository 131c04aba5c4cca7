#pragma once
// The one write path of every save, copy and move, the free names and temporary files it
// writes under, and the reading of a whole file.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vexil {

// Writes a file's new bytes into the descriptor it is given, from its current offset: 0 or an
// errno value. It is called a second time, from the start again, when a write beside the file
// had to give way to one in place.
using TFileContent = std::function<int(int fd)>;
enum class TFileReplace { frNever, frReplace };
struct TFileWriteResult {
  int Error = 0;        // 0, or the errno value of the step that failed
  bool Opened = false;  // a file could be opened: the failure came while writing it
  std::string Name;     // the name the file took; empty when it took none
};
// Puts a whole file on disk. The bytes go into a temporary file beside fileName, which then
// takes the name in one rename, so the name always shows the old file or the whole new one.
// With frNever anything standing at the name (a dangling link too) refuses the write, and the
// new file appears whole or not at all. With frReplace a symbolic link at the name is replaced
// (its target stays as it was) and a regular file keeps its owner and mode; a read-only file,
// a folder, a device or a FIFO is never replaced. When the folder takes no new file or rename
// (EACCES, EPERM, EROFS) but the file itself may be written, the file is written in place, as
// editors do, and its old bytes are put back when that write fails. durable makes the new
// bytes reach the disk before the rename, and the rename before the return (fsync of the file,
// then of the folder); a file that claims a new name (frNever) is synced before it takes it in
// any case. The temporary name is TempFileNameFor's. newMode: the permissions of a new file,
// less the umask.
TFileWriteResult WriteWholeFile(const std::string& fileName, const TFileContent& content,
                                TFileReplace replace, bool durable, unsigned newMode = 0666);
// Copies a regular file (a link at source followed) through WriteWholeFile; a new file gets
// the permissions of the source, a replaced one keeps its own unless sourceMode (a move).
TFileWriteResult CopyWholeFile(const std::string& source, const std::string& dest,
                               TFileReplace replace, bool durable, bool sourceMode = false);
// Makes a rename durable: fsync of the folder that holds the path. 0 or an errno value; a file
// system that cannot sync a folder, or a folder this user may not open (mode -wx), counts as
// done.
int SyncFolderOf(const std::string& path);
// fsync of the descriptor, through the hook of SetFsyncHook: 0 or an errno value.
int SyncDescriptor(int fd);

// Writes the file anew and durably through WriteWholeFile, so the old contents stay whole
// until the new ones are on disk. An existing file keeps its permissions; a symbolic link at
// the name is replaced, never written through. False when nothing was replaced (a folder,
// device or read-only file at the name is never replaced).
bool ReplaceFileAtomically(const std::string& fileName, std::string_view data);

// ---- Free names and temporary files ------------------------------------------------------

// The name a file is written under before it takes `name` in the same folder:
// ".name.PID-xxxxxxxx.tmp", with this process's id, so that a later run can tell whether its
// writer is gone.
std::string TempFileNameFor(std::string_view name);
// Whether the name (without folder) is such a temporary name, or one of the ".name.xxxxxxxx.tmp"
// that writers gave before the process id was in it (pid 0 then); base is the name it stands for.
bool IsTempFileName(std::string_view name, std::string* base = nullptr, long* pid = nullptr);
// Removes from the folder (not below it) the temporary files, and the staging folders of
// WriteUnderFreeName, that a dead run left for a name own accepts: the process named in it is
// gone and it was last changed before the call. A name without a process id is kept. The paths
// removed.
std::vector<std::string> RemoveDeadTempFiles(
    const std::string& folder, const std::function<bool(const std::string& base)>& own);
// FreeFileName's k-th name: the name itself for k = 1, "name (k).ext" after.
std::string FreeNameCandidate(const std::string& fileName, int k);
// Gives the finished file temp (relative to the folder descriptor dirfd, or AT_FDCWD) the first
// of candidate(1), candidate(2), ... that nothing stands at, in one step that never replaces
// anything: a rename that refuses a taken name, else a hard link and the unlink of temp. So two
// runs at once never take the same name. 0 with used set, or an errno value (temp then stays).
int ClaimFreeName(int dirfd, const std::string& temp,
                  const std::function<std::string(int k)>& candidate, std::string& used);
// For writers that must see the real name (its extension chooses the format): write gets a path
// of that name inside a new hidden folder beside wanted and returns whether it wrote it (errno
// then says why not). The file is synced and claims wanted, or its first free FreeFileName
// variant, as ClaimFreeName does; the folder is removed. Name: the name it took.
TFileWriteResult WriteUnderFreeName(const std::string& wanted,
                                    const std::function<bool(const std::string& path)>& write);
// Every fsync of the write path goes through the hook when one is set (the hook then syncs, or
// pretends to), so a test can see what is made durable and in which order; an empty function
// restores fsync itself. Not for use while other threads write files.
void SetFsyncHook(std::function<int(int fd)> hook);
// Why a write of fileName failed with err, in this system's words: which of the file and its
// folder refused, or what the file system said.
std::string WriteFailureReason(const std::string& fileName, int err);

// The name itself when nothing stands there; else "name (2).ext", "name (3).ext" ... the
// first that is free, so a writer never replaces a file it was not asked to replace.
std::string FreeFileName(const std::string& fileName);

// Writes the bytes to an open binary stream; throws EWriteError when the write fails. An empty
// text writes nothing and is reported as a bug.
void WriteString(std::ostream& file, std::string_view data);
// Creates (or, with overwrite false and an existing file, appends to) the file; byte-exact.
// Goes through WriteWholeFile: a symbolic link at the name is replaced, never written through;
// an existing file is replaced durably, keeping its mode, or written in place when its folder
// takes no new file; a read-only file, a folder, a device or a FIFO is not written. With
// showErrors a refusal names its reason (WriteFailureReason); after a failure errno holds it.
bool SaveStringToFileEx(const std::string& fileName, std::string_view data, bool overwrite,
                        bool showErrors);
bool SaveStringToFile(const std::string& fileName, std::string_view data, bool overwrite);
// Appends one entry to a log file, made when missing (a symbolic link at the name is replaced
// by it, never followed), in one write of an appending descriptor: entries of runs at once never
// mix, and an entry the disk has no room for is cut back off whole. 0 or an errno value.
int AppendEntry(const std::string& fileName, std::string_view data);

// The probe file CanWriteTo makes, and deletes again, in a folder.
inline constexpr const char* kWriteAccessTestFile = "WriteAccessTest.DeleteMe";
// Whether the writers of this unit can write there: an existing file that this user may write
// (in place when its folder takes no new file), or a new file in the folder (a probe file is
// created and deleted again when a folder is named). A symbolic link is not opened: its folder
// is probed, since a save replaces the link. A device or FIFO is no file to write.
bool CanWriteTo(const std::string& path);
std::string WriteAccessAdvice(std::string_view path);
bool CanWriteToMsg(const std::string& path);

// No file of this size or more is read into memory.
inline constexpr std::uint64_t kMaxFileSize = 2147483647;
// "File is larger than 2GB! ..." with the name.
std::string FileTooLargeText(const std::string& fileName);
// True, after an error box with FileTooLargeText, when size reaches kMaxFileSize.
bool FileTooLargeMsg(std::uint64_t size, const std::string& fileName);
// The whole file as bytes. A missing file: plain message, empty result. A file that cannot
// be opened throws EFileOpenError; one of 2 GB or more gives an error box and an empty result.
std::string ReadWholeFile(const std::string& fileName);

}  // namespace vexil
