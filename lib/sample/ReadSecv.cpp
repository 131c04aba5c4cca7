/*
 * Reads plain-text sequence files into records of one comment and one string of bases, and writes
 * them back as FASTA or as bare bases. Both loaders first check that the file can be read, has a
 * known extension and holds text; then they decode it, split it into lines and hand the pieces to
 * SetComment and SetBases, which keep the rules for the two fields. The multi-record class owns a
 * list of the single records and can save them joined in one file or split into one file each. A
 * failed load returns false and leaves its reason in Log.
 */
#include "ReadSecv.h"

#include <new>

#include "VexilAnsi.h"
#include "VexilErrors.h"
#include "VexilGccBugs.h"
#include "VexilPlatform.h"
#include "VexilTPU.h"

namespace vexil {

namespace {

const char* const kCrLf = "\r\n";

// A line of blanks only is not empty and stays; SetBases takes the blanks out later.
void RemoveEmptyLines(std::vector<std::string>& lines) {
  std::erase_if(lines, [](const std::string& s) { return s.empty(); });
}

// The ASCII decoding of the multi-record reader: every character above 127 becomes "?", one
// byte of Windows-1252 text or one UTF-8 sequence of a text that carried a byte-order mark.
void AsciiDecodeInPlace(std::string& text, bool utf8) {
  std::size_t out = 0;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (utf8 && (b & 0xC0) == 0x80) continue;  // the rest of a sequence already became "?"
    text[out++] = b > 127 ? '?' : c;
  }
  text.resize(out);
}

// One line of a text sample in the reader's 8-bit form, one byte per character (Windows-1252;
// a character it lacks becomes "?"), whether the file carried a mark or not.
std::string AnsiLine(const std::string& line, bool unicode) {
  return unicode ? TextToAnsi(line) : line;
}

// The ">" counts only in the first column; one further along the line does not open a record.
bool IsRecordStart(const std::string& line) {
  return !line.empty() && line[0] == '>';
}

int CountRecordStarts(const std::vector<std::string>& lines) {
  int n = 0;
  for (const std::string& l : lines)
    if (IsRecordStart(l)) ++n;
  return n;
}

}  // namespace

// ---- TSimpleSeqObj --------------------------------------------------------------------

TSimpleSeqObj::TSimpleSeqObj() {
  Clear();
}

void TSimpleSeqObj::Clear() {
  FBases.clear();
  FComment.clear();
  FileName.clear();
  ParentName.clear();
  FileType = bfNone;
  RowLength = 70;
  Processed = false;
  Offset = -1;
  IsPart = false;
  AllowProtein = false;
  Log.Clear();
  CleanedVectors.clear();
}

std::string TSimpleSeqObj::ScreenName() const {
  return BareFileName(FileName);
}

void TSimpleSeqObj::SetDefaultComment() {
  FComment = "> " + ScreenName();
}

// With an empty value the default comment is built from FileName, so FileName has to be set first.
// "s1" becomes "> s1", while ">s1" stays without an added blank. The clean-up comes last so that
// it covers the default comment too.
void TSimpleSeqObj::SetComment(const std::string& value) {
  FComment = TrimText(value);
  if (FComment.empty())
    SetDefaultComment();
  else if (FComment[0] != '>')
    FComment = "> " + FComment;
  FComment = RemoveControlChars(RemoveLineBreaks(FComment));
}

// Loaders and Add store bases through this setter, so FBases is free of gaps and line breaks
// whichever way it was filled, and SaveAsFasta can do its own wrapping.
void TSimpleSeqObj::SetBases(std::string value) {
  CleanSequenceInPlace(value);
  std::erase(value, '-');
  FBases = std::move(value);
}

// The base setter removes every "-".
void TSimpleSeqObj::RemoveAllGaps() {
  // The parameter takes over the string before FBases is assigned again, so moving the member into
  // its own setter loses nothing.
  SetBases(std::move(FBases));
}

bool TSimpleSeqObj::LoadFromFile(const std::string& FullFileName) {
  Clear();
  bool missing = false;
  const std::string problem = FileReadProblem(FullFileName, &missing);
  if (!problem.empty()) {
    Log.AddError(missing ? "The file does not exist or it is not valid!" : problem + ".");
    return false;
  }
  if (!IsSecvFile(FullFileName)) {
    Log.AddError("Unsupported file type!");
    return false;
  }
  try {
    std::string raw = ReadWholeFile(FullFileName);
    // Refused before the file's name and type are taken, so that a save of this object can
    // never write text over the binary file.
    const std::string notText = NotTextSampleReason(raw);
    if (!notText.empty()) {
      Log.AddError(notText);
      return false;
    }
    FileName = FullFileName;
    ParentName = FullFileName;
    if (IsFastaFile(FullFileName))
      FileType = bfFAS;
    else if (IsSeqFile(FullFileName))
      FileType = bfSEQ;
    else
      FileType = bfTXT;

    const bool unicode = DecodeSampleText(raw);
    if (raw.empty()) {
      Log.AddError("This FASTA file is blank");
      return false;
    }
    std::vector<std::string> lines = SplitTextLines(raw);
    raw.clear();
    const int records = CountRecordStarts(lines);
    if (records > 1) Log.AddWarn("This FASTA file has no comments");

    RemoveEmptyLines(lines);
    // Caught at the end of this method, where the text gets the "Cannot load sample." prefix and
    // goes to Log.
    if (lines.empty()) throw EReadError("The file holds only empty lines.");

    std::size_t first = 0;
    // A ">" anywhere in the first line makes it the comment, which is wider than IsRecordStart.
    // FileName is already set here, as SetDefaultComment needs it.
    if (lines[0].find('>') != std::string::npos) {
      SetComment(unicode ? lines[0] : AnsiToText(lines[0]));
      first = 1;
    } else {
      SetDefaultComment();
    }
    // With several records in the text, the bases are those of the first one: they end
    // where the next record's header line begins.
    std::size_t last = lines.size();
    // The search begins after the first header, so it finds the second one. For the lines ">a",
    // "AC", "GT", ">b", "TT", first is 1 and last becomes 3, and only "AC" and "GT" are joined.
    if (records > 1) {
      for (std::size_t k = first; k < lines.size(); ++k) {
        if (IsRecordStart(lines[k])) {
          last = k;
          break;
        }
      }
    }
    std::string joined;
    for (std::size_t k = first; k < last; ++k) {
      joined += AnsiLine(lines[k], unicode);
      joined += kCrLf;
    }
    // SetBases keeps the case of letters, so they are raised here; it also takes out the line
    // breaks added while joining.
    joined = UpperCaseAscii(joined);
    SetBases(ReplaceInvalidBases(joined, AllowProtein));

    // FileName, FileType and the comment stay set after this failure; only the bases are missing.
    if (FBases.empty()) {
      Log.AddError("The file contains no bases! ");
      return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    Log.AddError("Cannot load sample. " + std::string(kNoMemoryForFile) + ".");
    return false;
  } catch (const std::exception& e) {
    Log.AddError(std::string("Cannot load sample. ") + e.what());
    return false;
  }
}

// FileName is replaced before the comment is looked at, so a default comment carries the new name.
// Both FileType and FileName keep their new values even when the write fails.
bool TSimpleSeqObj::SaveAsFasta(const std::string& sFileName) {
  FileType = bfFAS;
  FileName = sFileName;
  if (FComment.empty()) SetDefaultComment();
  FComment = ReplaceLineBreaks(FComment, "  ");
  // Composed apart from FComment, so a second save writes the same header line. A line
  // break inside MetaData would split the header and turn its tail into bases.
  const std::string header = ReplaceLineBreaks(FComment + " " + MetaData, "  ");
  std::string text = TextToAnsi(header);
  text += kCrLf;
  text += WrapEveryAnsi(FBases, RowLength);
  return SaveStringToFile(sFileName, text, true);
}

// Changes FileType but not FileName, unlike SaveAsFasta; SaveAsTxt does the same.
bool TSimpleSeqObj::SaveAsSEQ(const std::string& sFileName) {
  FileType = bfSEQ;
  return SaveStringToFileEx(sFileName, FBases, true, true);
}

bool TSimpleSeqObj::SaveAsTxt(const std::string& sFileName) {
  FileType = bfTXT;
  return SaveStringToFileEx(sFileName, FBases, true, true);
}

bool TSimpleSeqObj::Save() {
  switch (FileType) {
    case bfTXT: return SaveAsTxt(FileName);
    case bfSEQ: return SaveAsSEQ(FileName);
    case bfFAS: return SaveAsFasta(FileName);
    default: return false;
  }
}

// The format comes from FileType, not from the new extension: a bfSEQ record writes bare bases
// even to a name ending in ".fasta". Save_AutoDetect is the one that goes by the extension.
bool TSimpleSeqObj::SaveAs(const std::string& FullFileName) {
  FileName = FullFileName;
  return Save();
}

bool TSimpleSeqObj::Save_AutoDetect() {
  if (!CanWriteToMsg(FileName)) return false;
  if (IsFastaFile(FileName)) return SaveAsFasta(FileName);
  if (IsSeqFile(FileName)) return SaveAsSEQ(FileName);
  if (IsTxtFile(FileName)) return SaveAsTxt(FileName);
  ShowBugReport("TSimpleSeqObj.Save_AutoDetect",
                "File type not supported." + std::string(kCrLf) + FileName);
  return false;
}

// ---- TMultiFasta ----------------------------------------------------------------------

TMultiFasta::TMultiFasta() {
  Clear();
}

void TMultiFasta::Clear() {
  List.clear();
  CleanedVectors.clear();
  Log.Clear();
  // LoadFromFile passes through here, so a row length or naming option meant for a later save has
  // to be set after loading.
  RowLength = 70;
  Name_CustomName.clear();
  Name_UseIncrement = false;
  Name_UseOrigName = true;
  Name_UseComments = false;
  OutputFolder.clear();
  AllowProtein = false;
  ExtraSeparator = false;
}

bool TMultiFasta::LoadFromFile(const std::string& FullFileName) {
  Clear();
  bool missing = false;
  const std::string problem = FileReadProblem(FullFileName, &missing);
  if (!problem.empty()) {
    Log.AddError((missing ? "The file does not exist" : problem) + std::string(kCrLf) +
                 FullFileName);
    return false;
  }
  if (!IsSecvFile(FullFileName)) {
    Log.AddError(
        "Only the following Fasta formats are supported: fasta, fa, fas, fst, fsa, fsta, seq, "
        "txt." +
        std::string(kCrLf) + FullFileName);
    return false;
  }
  try {
    // Taken only once the path and extension checks have passed; Save writes to this name and
    // Split2Fasta builds names from it.
    FFileName = FullFileName;
    std::string raw;
    try {
      raw = ReadWholeFile(FullFileName);
    } catch (const std::bad_alloc&) {
      // Passed on to the outer handler, which drops the records; the handler below would treat it
      // as a plain read error.
      throw;
    } catch (const std::exception& e) {
      // Shown, and said in the log too: the file is not empty, it could not be read.
      ShowErrorBox(e.what());
      Log.AddError(e.what());
      return false;
    }
    const std::string notText = NotTextSampleReason(raw);
    if (!notText.empty()) {
      Log.AddError(notText + kCrLf + FullFileName);
      return false;
    }
    const bool unicode = DecodeSampleText(raw);
    // From here on each character is one byte of ASCII, so header lines go to SetComment without
    // the conversion the single-record loader needs.
    AsciiDecodeInPlace(raw, unicode);
    std::vector<std::string> lines = SplitTextLines(raw);
    raw.clear();
    raw.shrink_to_fit();
    if (lines.empty()) {
      Log.AddError("File is empty");
      return false;
    }
    RemoveEmptyLines(lines);
    const int headers = CountRecordStarts(lines);
    const std::size_t n = lines.size();

    std::size_t cur = 0;
    // Lines ahead of the first header belong to no record and are passed over. Without any header
    // the whole text becomes one record with a default comment.
    if (headers > 0)
      while (cur < n && !IsRecordStart(lines[cur])) ++cur;
    // Each pass takes one record and leaves cur on the next header or at n. With headers at 0 and
    // 2 and n = 4, the first pass ends at cur 2 and 3 < 4 asks for another; the second ends at 4
    // and stops. The test adds to cur because n is unsigned and is 0 for a file of empty lines,
    // where n - 1 would wrap.
    do {
      std::string commentLine;
      if (headers > 0 && cur < n) {
        commentLine = lines[cur];
        ++cur;
      }
      // A record of a genome: its lines are given back as they are collected, and the bases
      // are cleaned where they lie.
      std::size_t size = 0;
      // Adding up the lengths first lets the string be reserved once, so it does not grow by
      // repeated copying.
      for (std::size_t k = cur; k < n && !IsRecordStart(lines[k]); ++k) size += lines[k].size();
      std::string collected;
      collected.reserve(size);
      while (cur < n && !IsRecordStart(lines[cur])) {
        collected += lines[cur];
        // Swapping with a temporary gives the line's memory back at once, so text and collected
        // bases are not both held in full.
        std::string().swap(lines[cur]);
        ++cur;
      }
      try {
        auto rec = std::make_unique<TSimpleSeqObj>();
        // The file name goes in before SetComment, which falls back on it when the record has no
        // header line.
        rec->ParentName = FullFileName;
        rec->FileName = FullFileName;
        rec->RowLength = RowLength;
        rec->SetComment(commentLine);
        ReplaceInvalidBasesInPlace(collected, AllowProtein);
        rec->SetBases(std::move(collected));
        rec->FileType = bfFAS;
        rec->IsPart = headers > 1;
        // Counted after cleaning, so blanks, digits and gaps do not help a record reach four
        // bases. A shorter one is left out with a warning, and the load goes on.
        if (rec->NrOfBases() < 4)
          Log.AddWarn("One of the sub-samples of this MultiFasta file is empty.");
        else
          List.push_back(std::move(rec));
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
        Log.AddError("One of the sub-samples of this MultiFasta file is invalid.");
      }
    } while (cur + 1 < n);

    if (headers > 1) NumberRecordNames();
    return !List.empty();
  } catch (const std::bad_alloc&) {
    // A half-read file is worth nothing to the caller: give back no records at all.
    List.clear();
    ShowErrorBox("Not enough resources available to process this MultiFasta file." +
                 std::string(kCrLf) + FullFileName);
    Log.AddError(std::string(kNoMemoryForFile) + "." + kCrLf + FullFileName);
    return false;
  }
}

// A null pointer is ignored. The other ways into List create their record themselves, so the
// methods that walk the list need no null check.
void TMultiFasta::Add(std::unique_ptr<TSimpleSeqObj> Fasta) {
  if (Fasta) List.push_back(std::move(Fasta));
}

void TMultiFasta::Add(const std::string& FullFileName, const std::string& Bases,
                      const std::string& Comments) {
  auto rec = std::make_unique<TSimpleSeqObj>();
  rec->FileName = FullFileName;
  rec->RowLength = RowLength;
  rec->SetComment(Comments);
  rec->SetBases(Bases);
  List.push_back(std::move(rec));
}

// A negative total would turn into a huge size in the cast, hence the test.
void TMultiFasta::SetCapacity(int Total) {
  if (Total > 0) List.reserve(static_cast<std::size_t>(Total));
}

// List holds pointers, so the reference stays valid while the list grows; it ends when the record
// is freed by Clear, a new load or FreeAllObjects.
TSimpleSeqObj& TMultiFasta::GetItem(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EIndexError("List index out of bounds (" + IntegerToText(Index) + ")");
  return *List[static_cast<std::size_t>(Index)];
}

void TMultiFasta::FreeAllObjects() {
  while (!List.empty()) List.pop_back();
}

void TMultiFasta::UseNameAsComment() {
  for (auto& rec : List) rec->SetComment(BareFileName(rec->FileName));
}

// The bases of a record stay on one line here; RowLength acts only in SaveAsFasta.
std::string TMultiFasta::AllSequencesAnsi() const {
  const std::string sep = ExtraSeparator ? "\r\n\r\n" : "\r\n";
  std::string out;
  for (const auto& rec : List) {
    out += TextToAnsi(rec->Comment());
    out += kCrLf;
    out += rec->Bases();
    out += sep;
  }
  return out;
}

std::string TMultiFasta::GetAllSequences() const {
  return AnsiToText(AllSequencesAnsi());
}

bool TMultiFasta::Save() {
  return SaveStringToFileEx(FFileName, AllSequencesAnsi(), true, true);
}

bool TMultiFasta::SaveToFile(const std::string& FullFileName) {
  FFileName = FullFileName;
  return Save();
}

// Stops at the first record that cannot be saved; files already written stay. An empty list gives
// false. Each saved record's FileName changes to its new file.
bool TMultiFasta::Split2Fasta() {
  bool result = false;
  if (EnsureFolderMsg(OutputFolder) == -1) {
    ShowErrorBox("Cannot create folder:" + std::string(kCrLf) + OutputFolder);
    return false;
  }
  // The records go to OutputFolder, so that is the folder that must take them.
  if (!CanWriteTo(OutputFolder)) return false;

  Name_CustomName = MakeValidFileName(Name_CustomName, '_');
  const int count = Count();
  for (int k = 0; k < count; ++k) {
    TSimpleSeqObj& rec = *List[static_cast<std::size_t>(k)];
    const std::string O = Name_UseOrigName ? BareFileName(FFileName) : std::string();
    // Numbers start at 1, so the width comes from count itself; a single record gets no number.
    std::string I;
    VEXIL_GCC_BUG_105651_BEGIN
    if (Name_UseIncrement && count > 1) I = " " + PadZerosToWidth(IntegerToText(k + 1), count);
    VEXIL_GCC_BUG_105651_END
    std::string C;
    if (Name_UseComments) {
      // Measured in characters with all parts but the comment in place. A length of 200 leaves the
      // comment 59; from 259 on it gets none, which also keeps the unsigned 259 - L from wrapping.
      const std::size_t L = Utf8CharCount(OutputFolder + O + Name_CustomName + I + ".Fasta");
      std::string c = TrimText(MakeValidFileName(RemoveChar(TrimText(rec.Comment()), '>'), '_'));
      c = L >= 259 ? std::string() : Utf8Prefix(c, 259 - L);
      C = " " + c;
    }
    const std::string planned = OutputFolder + O + Name_CustomName + C + I + ".Fasta";
    // Asked anew for each record, after the one before was written, so records with the same
    // planned name do not overwrite each other.
    const std::string name = FreeFileName(planned);
    if (name != planned) Log.AddInfo(" File exists already; record saved as: " + name);
    result = rec.SaveAsFasta(name);
    if (!result) break;
  }
  return result;
}

// Built from ParentName rather than FileName, so a second call replaces the numbers instead of
// stacking them.
void TMultiFasta::NumberRecordNames() {
  const int count = Count();
  for (int k = 0; k < count; ++k) {
    TSimpleSeqObj& rec = *List[static_cast<std::size_t>(k)];
    VEXIL_GCC_BUG_105651_BEGIN
    rec.FileName =
        PrefixFileName(rec.ParentName, "[" + PadZerosToWidth(IntegerToText(k), count - 1) + "] ");
    VEXIL_GCC_BUG_105651_END
  }
}

}  // namespace vexil
