/*
 * Splits a GenBank text file into records at their end lines and turns each record into fields,
 * bases, a display name and a FASTA file. TMultiGbk decodes the file into lines, copies the lines
 * of one record into a TGbkObj and calls ParseBody, then keeps the record if it has enough bases.
 * Parsing works on line indexes into the record's body, so the lines must be added before
 * ParseBody runs. The name and save methods read only the parsed fields, so they are useful only
 * after it.
 */
#include "ReadGBK.h"

#include <new>

#include "ReadSecv.h"
#include "VexilAnsi.h"
#include "VexilDNA.h"
#include "VexilErrors.h"
#include "VexilGccBugs.h"
#include "VexilTPU.h"

namespace vexil {

namespace {

// Byte offset of the 1-based character column col of UTF-8 text; the length when the text
// is shorter.
std::size_t ColumnOffset(const std::string& s, int col) {
  // Counts the bytes that start a character; UTF-8 continuation bytes have the form 10xxxxxx and
  // are passed over. In plain ASCII text column 13 is therefore offset 12, and each two-byte
  // letter before it moves the offset one further.
  int chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (++chars == col) return i;
    }
  }
  return s.size();
}

std::string FromColumn(const std::string& s, int col) {
  // A text shorter than col gives an offset equal to its length, which substr accepts and answers
  // with an empty string.
  return s.substr(ColumnOffset(s, col));
}
std::string FirstColumns(const std::string& s, int count) {
  // The offset of column count + 1 is also the byte length of the first count characters, so a
  // multi-byte letter is never cut in half.
  return s.substr(0, ColumnOffset(s, count + 1));
}

}  // namespace

// ---- TGbkObj --------------------------------------------------------------------------

TGbkObj::TGbkObj() {
  Clear();
}

void TGbkObj::Clear() {
  FComment.clear();
  FBody.clear();
  FFileName.clear();
  Log.Clear();
  // The naming switches go back to their defaults too, so a caller must set its choices after
  // Clear, not before.
  NameUse_Strain = NameUse_Clone = NameUse_Isolate = NameUse_Gene = true;
  NameUse_Product = NameUse_Organism = NameUse_Version = NameUse_Definit = true;
  IgnoreProduct = true;
  IsPart = false;
  ClearStructure();
}

void TGbkObj::ClearStructure() {
  // Drops only the parsed values; the body lines stay. ParseBody does not call this itself, so a
  // field whose keyword is absent keeps what it held before.
  Fields = TBank();
}

void TGbkObj::AddBodyLine(const std::string& Line) {
  FBody.push_back(Line);
}

const std::string* TGbkObj::Line(int i) const {
  // Returning null for an index outside the body lets the parsers probe i + 1 or i + 2 without
  // checking for the end first. The pointer refers into FBody and may dangle after another
  // AddBodyLine.
  if (i < 0 || i >= static_cast<int>(FBody.size())) return nullptr;
  return &FBody[static_cast<std::size_t>(i)];
}

bool TGbkObj::IsKeywordLine(int i, const std::string& Key) const {
  const std::string* l = Line(i);
  if (!l) return false;
  // The keyword field is the first 12 columns, compared as a whole after its blanks are removed.
  // An indented ORGANISM thus matches like a keyword at the margin, while a keyword that merely
  // starts with Key does not.
  return RemoveBlanks(FirstColumns(*l, 12)) == Key;
}

bool TGbkObj::IsContinuationLine(int i) const {
  const std::string* l = Line(i);
  // Twelve blank columns mean that the line carries on the value above it. A line shorter than
  // that is not a continuation, even when it is blank.
  return l && l->size() >= 12 && l->compare(0, 12, std::string(12, ' ')) == 0;
}

std::string TGbkObj::LineValue(int i) const {
  const std::string* l = Line(i);
  return l ? FromColumn(*l, 13) : std::string();
}

std::string TGbkObj::LineValueJoined(int i) const {
  std::string v = LineValue(i);
  // Joins at most one continuation line, with a single blank between the two parts; a third line
  // of the value is not taken.
  const std::string* next = Line(i + 1);
  VEXIL_GCC_BUG_105651_BEGIN
  if (next && *next != "//" && IsContinuationLine(i + 1)) v += " " + LineValue(i + 1);
  VEXIL_GCC_BUG_105651_END
  return v;
}

void TGbkObj::ParseBody() {
  // A keyword met twice is parsed at its later line: that parse is the one whose values
  // stand. Parsing only there keeps a record of many such lines linear.
  const int n = static_cast<int>(FBody.size());
  int lastFeatures = -1;
  int lastOrigin = -1;
  for (int i = 0; i < n; ++i) {
    if (IsKeywordLine(i, "VERSION"))
      ParseVersion(i);
    else if (IsKeywordLine(i, "SOURCE"))
      ParseSource(i);
    else if (IsKeywordLine(i, "FEATURES"))
      lastFeatures = i;
    else if (IsKeywordLine(i, "DEFINITION"))
      Fields.DEFINITION = LineValue(i);
    else if (IsKeywordLine(i, "ORIGIN"))
      lastOrigin = i;
  }
  // Features go first, and an unfinished value there throws, so ORIGIN is then not parsed and the
  // exception passes to the caller of ParseBody.
  if (lastFeatures >= 0) ParseFeatures(lastFeatures);
  if (lastOrigin >= 0) ParseOrigin(lastOrigin);
}

void TGbkObj::ParseVersion(int i) {
  const std::string v = LineValue(i);
  const std::size_t blank = v.find(' ');
  Fields.VERSION = blank == std::string::npos ? std::string() : v.substr(0, blank);
}

void TGbkObj::ParseSource(int i) {
  Fields.SOURCE.default_ = LineValueJoined(i);
  // The organism field is filled only when the ORGANISM line comes directly after the SOURCE line;
  // otherwise it keeps its earlier value.
  if (!IsKeywordLine(i + 1, "ORGANISM")) return;
  const std::string t = LowerCaseAscii(LineValue(i + 2));
  if (t.starts_with("bacteria; ") || t.starts_with("archaea; ") || t.starts_with("eukarya; ")) {
    std::string org = LineValueJoined(i + 2);
    // The list ends with a full stop in the file, which would otherwise end up in the field.
    if (!org.empty() && org.back() == '.') org.pop_back();
    Fields.SOURCE.organism = org;
  }
}

void TGbkObj::ParseFeatures(int i) {
  std::vector<std::string> collected;
  const int last = static_cast<int>(FBody.size()) - 1;
  // Stops short of the last body line, which is the end mark in a record built by TMultiGbk; this
  // also keeps j + 1 inside the body.
  for (int j = i + 1; j < last; ++j) {
    // Qualifier text starts in column 22 of the standard layout, so cutting at 21 keeps one blank
    // in front. FeatureValue needs that blank when it joins a value broken over two lines.
    collected.push_back(FromColumn(FBody[static_cast<std::size_t>(j)], 21));
    if (IsKeywordLine(j + 1, "ORIGIN")) break;
  }
  TFeatures& f = Fields.FEATURES;
  f.organism = FeatureValue(collected, "/organism=");
  f.strain = FeatureValue(collected, "/strain=");
  f.isolate = FeatureValue(collected, "/isolate=");
  f.clone = FeatureValue(collected, "/clone=");
  f.gene = FeatureValue(collected, "/gene=");
  f.product = FeatureValue(collected, "/product=");
}

std::string TGbkObj::FeatureValue(const std::vector<std::string>& FeatureLines,
                                  const std::string& Key) {
  // One box per key is enough: a damaged table of many open quotes must not bury the user
  // under one box per line.
  bool shown = false;
  // The first line with Key that yields a value wins, so the order of the features decides. A
  // value may run over one line break; if the quote is not closed by then, the search goes on to
  // the next line holding Key.
  for (std::size_t k = 0; k < FeatureLines.size(); ++k) {
    const std::string& line = FeatureLines[k];
    if (line.find(Key) == std::string::npos) continue;
    const std::size_t q1 = line.find('"');
    const std::size_t start = q1 == std::string::npos ? 0 : q1 + 1;
    const std::size_t q2 = q1 == std::string::npos ? std::string::npos : line.find('"', start);
    if (q2 != std::string::npos) return line.substr(start, q2 - start);
    if (k + 1 >= FeatureLines.size())
      throw EReadError("The feature table ends inside the value of " + Key);
    const std::string& next = FeatureLines[k + 1];
    const std::size_t q3 = next.find('"');
    // No blank is added here, as the next line brings its own from column 21: an open quote
    // followed by Homo, then " sapiens" and the closing quote, gives "Homo sapiens".
    if (q3 != std::string::npos) return line.substr(start) + next.substr(0, q3);
    if (!shown)
      ShowErrorBox("[ERROR in FEATURES_SubFields]  Can't find field delimiter for " + Key);
    shown = true;
  }
  return std::string();
}

void TGbkObj::ParseOrigin(int i) {
  // The ORIGIN line itself carries no sequence; text after its keyword is not bases.
  std::string seq;
  const int n = static_cast<int>(FBody.size());
  for (int j = i + 1; j < n; ++j) {
    const std::string& l = FBody[static_cast<std::size_t>(j)];
    if (IsGbkRecordEnd(l)) break;
    // The first ten columns hold the position number and a blank, so the bases start at column 11.
    // A shorter line adds nothing.
    for (std::size_t p = ColumnOffset(l, 11); p < l.size(); ++p) {
      char c = l[p];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      // Characters that IsDnaChar refuses are dropped silently, so the base count can be lower
      // than the number of characters in the block.
      if (IsDnaChar(c)) seq.push_back(c);
    }
  }
  Fields.ORIGIN = std::move(seq);
}

std::string TGbkObj::Comment() const {
  return "> " + GenerateNameFromField();
}

std::string TGbkObj::GenerateNameFromField() const {
  const TFeatures& f = Fields.FEATURES;
  std::string s;
  if (NameUse_Organism && !f.organism.empty()) s += f.organism;
  if (NameUse_Definit && !Fields.DEFINITION.empty()) s += "  " + Fields.DEFINITION;
  if (NameUse_Strain && !f.strain.empty()) s += "  strain " + f.strain;
  if (NameUse_Clone && !f.clone.empty()) s += "  clone " + f.clone;
  if (NameUse_Isolate && !f.isolate.empty()) s += "  isolate " + f.isolate;
  if (NameUse_Gene && !f.gene.empty()) s += "  " + f.gene;
  // The product gives way to the gene only when the gene really appears in the name. With
  // NameUse_Gene off, the product is shown even though IgnoreProduct is set.
  const bool productLeftOut = !f.gene.empty() && IgnoreProduct && NameUse_Gene;
  if (NameUse_Product && !f.product.empty() && !productLeftOut) s += "  " + f.product;
  if (NameUse_Version && !Fields.VERSION.empty()) s += "  " + Fields.VERSION;
  // Parts are joined with two leading blanks each, so a name without an organism starts with
  // blanks until TrimText removes them.
  return TrimText(MakeValidFileName(s, ' '));
}

std::string TGbkObj::GenerateNameFromFile(const std::string& Nume) const {
  const TFeatures& f = Fields.FEATURES;
  const std::string bare = BareFileName(Nume);
  const std::size_t blank = bare.find(' ');
  // Keeps the first word of the file name with its blank, so "7 soil" gives "7 "; a name without a
  // blank gives nothing. Unlike GenerateNameFromField, this method ignores the NameUse switches.
  const std::string w = blank == std::string::npos ? std::string() : bare.substr(0, blank + 1);
  std::string s = f.organism;
  if (!f.strain.empty()) s += " strain " + f.strain;
  if (!f.clone.empty()) s += " clone " + f.clone;
  if (!f.isolate.empty()) s += " isolate " + f.isolate;
  s += " [] " + w + Fields.VERSION;
  return TrimText(MakeValidFileName(s, ' '));
}

bool TGbkObj::SaveAsFasta(const std::string& FullFileName) {
  // FFileName is what protects the source here, so it must name the file the record came from when
  // this is called.
  if (SameExistingFile(FullFileName, FFileName)) {
    Log.AddError(" Cannot write over the file the record was read from: " + FullFileName);
    return false;
  }
  TSimpleSeqObj fasta;
  fasta.SetBases(Bases());
  fasta.SetComment(Comment());
  return fasta.SaveAsFasta(FullFileName);
}

bool TGbkObj::SaveAsFasta_AutoName(const std::string& Folder) {
  const std::string name = GenerateNameFromField();
  // From here on FFileName names the FASTA target instead of the source, and it stays so even if
  // the save is refused below.
  FFileName = WithTrailingDelimiter(Folder) + name + ".FASTA";
  TSimpleSeqObj fasta;
  fasta.SetBases(Bases());
  fasta.SetComment(name);
  // The limit counts characters, not UTF-8 bytes: a path of 259 passes and one of 260 is refused.
  if (Utf8CharCount(FFileName) > 259) {
    Log.AddWarn(" File name is too long: " + FFileName);
    return false;
  }
  const std::string target = FreeFileName(FFileName);
  if (target != FFileName) {
    Log.AddInfo(" File exists already; record saved as: " + target);
    FFileName = target;
  }
  return fasta.SaveAsFasta(FFileName);
}

std::string TGbkObj::LoadFromFile(const std::string& FullFileName) {
  ShowWarningBox(
      "TGbkObj.LoadFromFile CRLF Not implemented yet! CRLF Please use the TMultiGbk object to load "
      "files "
      "from disk.");
  Clear();
  FFileName = FullFileName;
  try {
    AddBodyLine(AnsiToText(ReadWholeFile(FullFileName)));
    ParseBody();
  } catch (const std::exception&) {
    Log.AddError("File cannot be loaded.");
  }
  return std::string();
}

// ---- TMultiGbk ------------------------------------------------------------------------

TMultiGbk::TMultiGbk() {
  Clear();
}

void TMultiGbk::Clear() {
  FFileName.clear();
  Log.Clear();
  FRawText.clear();
  List.clear();
}

TGbkObj& TMultiGbk::GetItem(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EIndexError("List index out of bounds (" + IntegerToText(Index) + ")");
  // The record stays owned by List, so the reference is valid only until the next Clear or
  // LoadFromFile.
  return *List[static_cast<std::size_t>(Index)];
}

void TMultiGbk::MarkRecordsAsParts() {
  for (auto& rec : List) rec->IsPart = true;
}

void TMultiGbk::NumberRecordNames() {
  const int count = Count();
  // Numbers start at 0 and follow the position in List, so skipped records leave no gap. Run it
  // once per load, since each run puts another prefix before the name.
  for (int k = 0; k < count; ++k) {
    TGbkObj& rec = *List[static_cast<std::size_t>(k)];
    VEXIL_GCC_BUG_105651_BEGIN
    rec.SetFileName(
        PrefixFileName(rec.FileName(), "[" + PadZerosToWidth(IntegerToText(k), count - 1) + "] "));
    VEXIL_GCC_BUG_105651_END
  }
}

bool TMultiGbk::LoadFromFile(const std::string& FullFileName) {
  // Cleared before the checks too: a failed load never leaves records of an earlier file.
  Clear();
  bool missing = false;
  const std::string problem = FileReadProblem(FullFileName, &missing);
  if (!problem.empty()) {
    Log.AddError(missing ? "File does not exist!" : problem + ".");
    return false;
  }
  if (!IsGbkFile(FullFileName)) {
    Log.AddError("Invalid file type.");
    return false;
  }
  // Set only once the checks have passed, so a file refused by them leaves the name empty.
  FFileName = FullFileName;
  try {
    const std::string raw = ReadWholeFile(FullFileName);
    const std::string notText = NotTextSampleReason(raw);
    if (!notText.empty()) {
      Log.AddError(notText);
      return false;
    }
    FRawText = DecodeGbkLines(raw);
    bool endFound = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < FRawText.size(); ++i) {
      if (!IsGbkRecordEnd(FRawText[i])) continue;
      endFound = true;
      auto rec = std::make_unique<TGbkObj>();
      rec->SetFileName(FullFileName);
      for (std::size_t j = start; j <= i; ++j) rec->AddBodyLine(FRawText[j]);
      rec->ParseBody();
      if (rec->NrOfBases() < 5)
        Log.AddWarn("Part contains no bases!");
      else
        List.push_back(std::move(rec));
      // Moves on for a skipped record as well; otherwise its lines would be added to the next one.
      start = i + 1;
    }
    if (!endFound) {
      Log.AddError("Cannot find end of the file.");
      return false;
    }
    // A lone record keeps the plain file name and is not marked as a part.
    if (Count() > 1) {
      MarkRecordsAsParts();
      NumberRecordNames();
    } else if (Count() == 0) {
      Log.AddError("File is invalid or empty.");
    }
    return Count() > 0;
  } catch (const std::bad_alloc&) {
    // Releases the records gathered so far before the log text needs memory of its own. This
    // handler must stay ahead of the general one, which would also catch bad_alloc.
    List.clear();
    Log.AddError("File cannot be loaded. " + std::string(kNoMemoryForFile) + ".");
    return false;
  } catch (const std::exception&) {
    Log.AddError("File cannot be loaded.");
    return false;
  }
}

}  // namespace vexil
