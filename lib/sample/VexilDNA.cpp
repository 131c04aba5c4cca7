#include "VexilDNA.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "ByteOrder.h"
#include "VexilAnsi.h"
#include "VexilErrors.h"
#include "VexilTPU.h"

namespace vexil {

namespace {

using TCharSet = std::array<bool, 256>;

TCharSet MakeSet(std::string_view upper) {
  TCharSet set{};
  for (char c : upper) {
    set[static_cast<unsigned char>(c)] = true;
    if (c >= 'A' && c <= 'Z') set[static_cast<unsigned char>(c - 'A' + 'a')] = true;
  }
  return set;
}

const TCharSet& DnaSet() {
  static const TCharSet set = MakeSet("-.ABCDGHKMNRSTUVWY");
  return set;
}

const TCharSet& ProteinSet() {
  static const TCharSet set = MakeSet("ACDEFGHIKLMNPQRSTVWXYZ");
  return set;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The extension from the last full stop of the name part, lower-cased; empty without one.
std::string LowerExtension(const std::string& FileName) {
  const std::size_t slash = FileName.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = FileName.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart) return {};
  std::string ext = FileName.substr(dot);
  for (char& c : ext) c = AsciiLower(c);
  return ext;
}

bool ExtensionIsOneOf(const std::string& FileName, std::initializer_list<std::string_view> exts) {
  const std::string ext = LowerExtension(FileName);
  if (ext.empty()) return false;
  for (std::string_view e : exts)
    if (ext == e) return true;
  return false;
}

void AppendThree(std::string& out, std::int32_t a, std::int32_t b, std::int32_t c) {
  AppendLE32(out, static_cast<std::uint32_t>(a));
  AppendLE32(out, static_cast<std::uint32_t>(b));
  AppendLE32(out, static_cast<std::uint32_t>(c));
}

std::int32_t LoadI32(const void* p, int index) {
  return static_cast<std::int32_t>(LoadLE32(static_cast<const unsigned char*>(p) + 4 * index));
}

// Calls f(line) for every line of the text; CR LF, LF and CR all end a line.
template <typename F>
void ForEachLine(std::string_view text, F f) {
  std::size_t start = 0;
  const std::size_t n = text.size();
  while (start < n) {
    std::size_t end = start;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    f(text.substr(start, end - start));
    if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n')
      start = end + 2;
    else
      start = end + 1;
  }
}

// -1: missing or unreadable; 0 after the error box: too large; else the count of the text.
template <typename Count>
std::int32_t CountInFile(const std::string& FileName, Count count) {
  std::error_code ec;
  if (FileName.empty() || !std::filesystem::is_regular_file(FileName, ec)) return -1;
  try {
    return count(std::string_view(ReadWholeFile(FileName)));
  } catch (const EFileOpenError&) {
    return -1;
  }
}

}  // namespace

void AppendEngTrim(std::string& out, const REngTrim& v) {
  AppendThree(out, v.GoodBasesNr, v.WindLength, v.GoodQVTresh);
}
void AppendEngScor(std::string& out, const REngScor& v) { AppendThree(out, v.Match, v.NonMatch, v.GapOpen); }
void AppendEngAsm(std::string& out, const REngAsm& v) {
  AppendThree(out, v.WordSize, v.IdentProc, v.MinOverlap);
}
REngTrim LoadEngTrim(const void* p) { return {LoadI32(p, 0), LoadI32(p, 1), LoadI32(p, 2)}; }
REngScor LoadEngScor(const void* p) { return {LoadI32(p, 0), LoadI32(p, 1), LoadI32(p, 2)}; }
REngAsm LoadEngAsm(const void* p) { return {LoadI32(p, 0), LoadI32(p, 1), LoadI32(p, 2)}; }

void DefaultEngTrim(REngTrim& value) {
  value.GoodBasesNr = 75;
  value.WindLength = 18;
  value.GoodQVTresh = 25;
}

void DefaultEngScor(REngScor& value) {
  value.Match = 10;
  value.NonMatch = -9;
  value.GapOpen = -20;
}

bool IsDnaChar(char c) { return DnaSet()[static_cast<unsigned char>(c)]; }
bool IsProteinChar(char c) { return ProteinSet()[static_cast<unsigned char>(c)]; }

char ComplementBase(char c) {
  switch (c) {
    case 'A': return 'T';
    case 'C': return 'G';
    case 'G': return 'C';
    case 'T': return 'A';
    case 'U': return 'A';
    case 'R': return 'Y';
    case 'Y': return 'R';
    case 'K': return 'M';
    case 'M': return 'K';
    case 'B': return 'V';
    case 'V': return 'B';
    case 'D': return 'H';
    case 'H': return 'D';
    case 'a': return 't';
    case 'c': return 'g';
    case 'g': return 'c';
    case 't': return 'a';
    case 'u': return 'a';
    case 'r': return 'y';
    case 'y': return 'r';
    case 'k': return 'm';
    case 'm': return 'k';
    case 'b': return 'v';
    case 'v': return 'b';
    case 'd': return 'h';
    case 'h': return 'd';
    default: return c;
  }
}

std::string ReverseComplement(std::string_view bases) {
  std::string result;
  result.reserve(bases.size());
  for (auto it = bases.rbegin(); it != bases.rend(); ++it) result.push_back(ComplementBase(*it));
  return result;
}

std::string CleanSequence(std::string_view text) {
  return RemoveDigitsAnsi(RemoveLineBreaksAnsi(RemoveBlanksAnsi(text)));
}

std::string ReplaceInvalidBases(std::string_view text, bool Protein) {
  std::string result = CleanSequence(text);
  for (char& c : result) {
    if (Protein) {
      if (!IsProteinChar(c)) c = '?';
    } else if (!IsDnaChar(c)) {
      c = 'N';
    }
  }
  return result;
}

bool IsAbiFile(const std::string& FileName) {
  return ExtensionIsOneOf(FileName, {".ab", ".ab1", ".abi", ".ab!"});
}
bool IsScfFile(const std::string& FileName) { return ExtensionIsOneOf(FileName, {".scf"}); }
bool IsChromaFile(const std::string& FileName) { return IsAbiFile(FileName) || IsScfFile(FileName); }
bool IsTxtFile(const std::string& FileName) { return ExtensionIsOneOf(FileName, {".txt"}); }
bool IsSeqFile(const std::string& FileName) { return ExtensionIsOneOf(FileName, {".seq"}); }
bool IsFastaFile(const std::string& FileName) {
  return ExtensionIsOneOf(FileName,
                          {".fasta", ".fsta", ".fast", ".fna", ".fas", ".fsa", ".fst", ".fts", ".fa"});
}
bool IsSecvFile(const std::string& FileName) {
  return IsFastaFile(FileName) || IsSeqFile(FileName) || IsTxtFile(FileName);
}
bool IsGbkFile(const std::string& FileName) {
  return ExtensionIsOneOf(FileName, {".gb", ".gbk", ".gbwithparts"});
}

std::vector<std::string> DecodeGbkLines(const std::string& bytes) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return SplitTextLines(bytes.substr(3));
  if (bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xFE) return SplitTextLines(Utf16LeToText(std::string_view(bytes).substr(2)));
  if (bytes.size() >= 2 && b(0) == 0xFE && b(1) == 0xFF) {
    std::string le = bytes.substr(2);
    for (std::size_t i = 0; i + 1 < le.size(); i += 2) std::swap(le[i], le[i + 1]);
    return SplitTextLines(Utf16LeToText(le));
  }
  return SplitTextLines(AnsiToText(bytes));
}

bool IsGbkRecordEnd(std::string_view line) { return line.substr(0, 2) == "//"; }

std::int32_t CountGbkRecords(std::string_view text) {
  std::int32_t count = 0;
  for (const std::string& line : DecodeGbkLines(std::string(text)))
    if (IsGbkRecordEnd(line)) ++count;
  return count;
}

std::int32_t CountFastaRecords(std::string_view text) {
  std::int32_t count = 0;
  ForEachLine(text, [&count](std::string_view line) {
    if (!line.empty() && line.front() == '>') ++count;
  });
  return count;
}

std::int32_t GbkRecordCount(const std::string& FileName) { return CountInFile(FileName, CountGbkRecords); }
std::int32_t FastaRecordCount(const std::string& FileName) {
  return CountInFile(FileName, CountFastaRecords);
}

}  // namespace vexil
