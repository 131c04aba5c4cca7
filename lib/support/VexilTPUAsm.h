#pragma once
// The classless routines the batch assembler adds to the general utilities (VexilTPU):
// fixed-width padding, word searches, signals, ticks, contig file naming, name comparison,
// and copying and moving files. Positions are 1-based, 0 = not found.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vexil {

// Text + Filler repeated until at least Count characters, then cut to Count (a longer Text
// is cut too). Throws EAssertionFailed for an empty Filler, which could never fill anything.
std::string PadWithFiller(std::string_view Text, std::string_view Filler, int Count);

// The first position p >= Offset at which SubStr occurs in S (exact bytes); 0 when none.
// Throws EAssertionFailed for an empty SubStr or an Offset below 1.
int PosExAnsi(std::string_view SubStr, std::string_view S, int Offset = 1);

// Whether SubStr occurs more than N times in Text, overlapping occurrences counted
// ("aa" occurs twice in "aaa"); stops counting as soon as the answer is known.
bool OccursMoreThan(std::string_view SubStr, std::string_view Text, int N);

std::int32_t MaxOf3(std::int32_t a, std::int32_t b, std::int32_t c);

// Folder + file name without its last extension + Suffix + that extension:
// "/out/Contig.FASTA" with "-2" gives "/out/Contig-2.FASTA"; "/out/Contig" gives "/out/Contig-2".
std::string AddSuffixBeforeExt(std::string_view FileName, std::string_view Suffix);

// Same length and the same letters, A..Z folded to a..z.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// ---- Time and signals -------------------------------------------------------------------

// Suspends the calling thread; nothing for 0 or less.
void SleepMs(int milliseconds);
// Milliseconds of a monotonic clock, wrapping at 2^32 like the system tick count; measure
// spans as an unsigned 32-bit difference.
std::uint32_t GetTickCountMs();

struct TTone {
  int FrequencyHz;
  int DurationMs;
  int PauseAfterMs;
};

// Two tones: a job aborted with Escape.
inline constexpr TTone kAbortBeepTones[] = {{700, 70, 50}, {200, 300, 0}};
// Two tones: a contig piece that could not be saved.
inline constexpr TTone kErrorBeepTones[] = {{1200, 30, 3}, {200, 70, 0}};

// Both play their tones through the installed notifier's Beep.
void AbortBeep();
void ErrorBeep();

// ---- Copying and moving -----------------------------------------------------------------
// Failure is reported only through the result; no message is shown.

// Copies the file to Folder + its file name (a missing "/" at the end of Folder is added).
bool CopyFileToFolder(const std::string& FileName, const std::string& Folder, bool Overwrite);
// Both go through WriteWholeFile (VexilTPU), the write path of every save.
// An existing Dest is replaced only with Overwrite, by a whole copy made beside it, synced and
// renamed over it (or written in place where its folder takes no new file); a symbolic link
// at Dest is never written through. Never copies a file onto itself.
bool CopyFileTo(const std::string& Source, const std::string& Dest, bool Overwrite);
// Moves or renames the file, replacing an existing Dest. Across file systems it copies
// (through a temporary file beside Dest, so a failed copy leaves Dest as it was), syncs the
// copy and its folder and only then removes Source; false, with both files kept, when Source
// cannot be removed.
bool MoveFileTo(const std::string& Source, const std::string& Dest);

// "name.ext" numbered for the free-name rule: k = 2 gives "name (2).ext"; k = 1 the name itself.
std::string NumberedName(const std::string& Name, int k);

// ---- A folder held open ----------------------------------------------------------------
// A folder opened by its descriptor, never through a symbolic link at its own name: whatever
// is put through it lands in that folder, even when a link replaces its name meanwhile, and
// nothing it writes follows a link inside it.
class TOpenFolder {
 public:
  enum TResult { orOpen, orTaken, orFailed };
  TOpenFolder() = default;
  ~TOpenFolder() { Close(); }
  TOpenFolder(const TOpenFolder&) = delete;
  TOpenFolder& operator=(const TOpenFolder&) = delete;

  // Opens the folder Name inside the folder Parent ("" for the current one), making it when
  // nothing stands there. orTaken when something other than a real folder holds the name (a
  // symbolic link, a file, a FIFO), which is left as it is, with Error saying what it is ("a
  // symbolic link", "a file", "not a folder"); orFailed, with Error set to the system's reason,
  // when the folder can neither be made nor opened.
  TResult OpenOrMake(const std::string& Parent, const std::string& Name);
  bool IsOpen() const { return FFd >= 0; }
  // Parent/Name/ as opened; empty when closed.
  const std::string& Path() const { return FPath; }
  // The system's reason of the last failure.
  const std::string& Error() const { return FError; }
  void Close();

  // Copies the regular file Source into the folder as Name or, when that name is taken (by
  // anything, a link included), as the first free NumberedName. Never replaces a file there:
  // the bytes go to a temporary name (TempFileNameFor) and are synced, and the whole copy then
  // claims its name (ClaimFreeName), so a copy cut short never stands under a read's name.
  // The full name used; empty, with Error set, when the copy failed (nothing is left then).
  std::string CopyInto(const std::string& Source, const std::string& Name);

  // CopyInto in two steps, for many files: Stage copies and syncs the bytes under a temporary
  // name, on several threads at once if need be (it changes nothing of the folder object);
  // Claim then gives the copy its name as CopyInto does, one after the other, and SyncNames
  // makes the names claimed so far outlast a power cut (one folder sync for all of them). A
  // staged copy never claimed is removed when it goes; it must go before the folder closes.
  class TStaged {
   public:
    TStaged() = default;
    TStaged(TStaged&& Other) noexcept { *this = std::move(Other); }
    TStaged& operator=(TStaged&& Other) noexcept;
    ~TStaged() { Drop(); }
    bool Made() const { return FDir >= 0; }
    // Why it was not made: the system's reason; empty when it was not tried.
    const std::string& Error() const { return FError; }

   private:
    friend class TOpenFolder;
    void Drop() noexcept;
    int FDir = -1;  // the folder's descriptor while the copy stands under its temporary name
    std::string FTemp, FName, FError;
  };
  TStaged Stage(const std::string& Source, const std::string& Name) const;
  // The full name used; empty, with Error set, when Copy was not made or no name could be
  // claimed (nothing is left then).
  std::string Claim(TStaged& Copy);
  void SyncNames();
  // The same as a move: a rename, or across file systems a copy, synced with its name, after
  // which Source is removed (the copy is taken back when Source cannot be removed).
  std::string MoveInto(const std::string& Source, const std::string& Name);

 private:
  int FFd = -1;
  std::string FPath, FError;
};

}  // namespace vexil
