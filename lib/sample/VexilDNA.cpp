/*
 * Classifies sample files by extension and by content, and turns their bytes into clean text, base
 * strings and record counts. An extension only picks the kind; NotTextSampleReason then looks at
 * the bytes for trace signatures and NULs, and DecodeSampleText removes the byte-order mark before
 * lines are split or counted. The mark test, the NUL search and the decoding share TextMarkOf, so
 * they agree on what is UTF-16. The base functions work on single 8-bit characters through two
 * lookup tables. The peak functions work on 1-based arrays whose element 0 is unused, which lets
 * index 0 mean "none".
 */
#include "VexilDNA.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <span>
#include <system_error>

#include "ByteOrder.h"
#include "VexilAnsi.h"
#include "VexilErrors.h"
#include "VexilGccBugs.h"
#include "VexilTPU.h"

namespace vexil {

namespace {

using TCharSet = std::array<bool, 256>;

// Takes the letters in upper case and sets both cases; a lower-case letter passed in would set
// only itself. The table has a slot for each of the 256 byte values, so a lookup by unsigned char
// is always in range.
TCharSet MakeSet(std::string_view upper) {
  TCharSet set{};
  for (char c : upper) {
    set[static_cast<unsigned char>(c)] = true;
    if (c >= 'A' && c <= 'Z') set[static_cast<unsigned char>(c - 'A' + 'a')] = true;
  }
  return set;
}

// The table is built on the first call and shared by the later ones.
const TCharSet& DnaSet() {
  static const TCharSet set = MakeSet("-.ABCDGHKMNRSTUVWY");
  return set;
}

// Gap signs, "*" and the letters B, J, O and U are outside this set, so ReplaceInvalidBases turns
// them into "?" for a protein.
const TCharSet& ProteinSet() {
  static const TCharSet set = MakeSet("ACDEFGHIKLMNPQRSTVWXYZ");
  return set;
}

// ASCII only and independent of the locale: bytes from 0x80 up pass through unchanged.
char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The extension from the last full stop of the name part, lower-cased; empty without one.
std::string LowerExtension(const std::string& FileName) {
  const std::size_t slash = FileName.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = FileName.find_last_of('.');
  // A full stop in a folder name is no extension: "run.1/reads" gives an empty result, while
  // "run.1/reads.v2.GB" gives ".gb".
  if (dot == std::string::npos || dot < nameStart) return {};
  std::string ext = FileName.substr(dot);
  for (char& c : ext) c = AsciiLower(c);
  return ext;
}

// The extensions of each kind, in lower case; the tests below and the text of
// SampleExtensionsText both come from here.
constexpr std::string_view kAbiExts[] = {".ab", ".ab1", ".abi", ".ab!"};
constexpr std::string_view kScfExts[] = {".scf"};
constexpr std::string_view kFastaExts[] = {".fasta", ".fsta", ".fast", ".fna", ".fas",
                                           ".fsa",   ".fst",  ".fts",  ".fa"};
constexpr std::string_view kSeqExts[] = {".seq"};
constexpr std::string_view kTxtExts[] = {".txt"};
constexpr std::string_view kGbkExts[] = {".gb", ".gbk", ".gbwithparts"};

// The whole extension must match, full stop included, so ".fast" does not also accept ".fastq".
bool ExtensionIsOneOf(const std::string& FileName, std::span<const std::string_view> exts) {
  const std::string ext = LowerExtension(FileName);
  if (ext.empty()) return false;
  for (std::string_view e : exts)
    if (ext == e) return true;
  return false;
}

// Negative values survive the trip through unsigned: -9 is stored as 0xFFFFFFF7, and LoadI32 casts
// it back to -9.
void AppendThree(std::string& out, std::int32_t a, std::int32_t b, std::int32_t c) {
  AppendLE32(out, static_cast<std::uint32_t>(a));
  AppendLE32(out, static_cast<std::uint32_t>(b));
  AppendLE32(out, static_cast<std::uint32_t>(c));
}

// The index counts int32 values, not bytes: index 2 reads bytes 8 to 11 of the record.
std::int32_t LoadI32(const void* p, int index) {
  return static_cast<std::int32_t>(LoadLE32(static_cast<const unsigned char*>(p) + 4 * index));
}

// Calls f(line) for every line of the text; CR LF, LF and CR all end a line.
template <typename F>
void ForEachLine(std::string_view text, F f) {
  // The lines are views into text, so f must not keep them longer than the text lives. A line
  // break at the very end adds no empty line: "a\r\n\nb\n" gives "a", "" and "b".
  std::size_t start = 0;
  const std::size_t n = text.size();
  while (start < n) {
    std::size_t end = start;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    f(text.substr(start, end - start));
    // CR LF has to be stepped over as a pair; otherwise the LF would produce an extra empty line.
    if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n')
      start = end + 2;
    else
      start = end + 1;
  }
}

// -1: missing or unreadable; 0 after the error box: too large; else the count of the text.
template <typename Count>
std::int32_t CountInFile(const std::string& FileName, Count count) {
  // The error_code overload reports a failed lookup as "not a regular file" instead of throwing.
  // Folders and devices also end here with -1.
  std::error_code ec;
  if (FileName.empty() || !std::filesystem::is_regular_file(FileName, ec)) return -1;
  try {
    // The string returned by ReadWholeFile is a temporary that lives until count returns, so count
    // may read the view but must not hand it on.
    return count(std::string_view(ReadWholeFile(FileName)));
  } catch (const EFileOpenError&) {
    return -1;
  }
}

}  // namespace

// The order of the arguments is the stored byte order. It must stay the same as the field order in
// REngTrim, because LoadEngTrim fills the fields by position; the same holds for the other two
// records.
void AppendEngTrim(std::string& out, const REngTrim& v) {
  AppendThree(out, v.GoodBasesNr, v.WindLength, v.GoodQVTresh);
}
void AppendEngScor(std::string& out, const REngScor& v) {
  AppendThree(out, v.Match, v.NonMatch, v.GapOpen);
}
void AppendEngAsm(std::string& out, const REngAsm& v) {
  AppendThree(out, v.WordSize, v.IdentProc, v.MinOverlap);
}
REngTrim LoadEngTrim(const void* p) {
  return {LoadI32(p, 0), LoadI32(p, 1), LoadI32(p, 2)};
}
REngScor LoadEngScor(const void* p) {
  return {LoadI32(p, 0), LoadI32(p, 1), LoadI32(p, 2)};
}
REngAsm LoadEngAsm(const void* p) {
  return {LoadI32(p, 0), LoadI32(p, 1), LoadI32(p, 2)};
}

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

// The cast matters where char is signed: a byte such as 0xE9 would otherwise be a negative index.
bool IsDnaChar(char c) {
  return DnaSet()[static_cast<unsigned char>(c)];
}
bool IsProteinChar(char c) {
  return ProteinSet()[static_cast<unsigned char>(c)];
}

// Not its own inverse for U: U gives A, but A gives T, so complementing twice turns RNA letters
// into DNA letters. S, W and N are their own complements and reach the default, together with gaps
// and unknown characters.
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

// Reads from the last base to the first, so "AACG" becomes "CGTT". The length is kept, and a gap
// moves to its mirrored position.
std::string ReverseComplement(std::string_view bases) {
  std::string result;
  result.reserve(bases.size());
  for (auto it = bases.rbegin(); it != bases.rend(); ++it) result.push_back(ComplementBase(*it));
  return result;
}

// Sequence files are as large as genomes: one pass, in place, and no copy a caller does not
// ask for.
void CleanSequenceInPlace(std::string& text) {
  std::erase_if(
      text, [](char c) { return c == ' ' || c == '\n' || c == '\r' || (c >= '0' && c <= '9'); });
}

std::string CleanSequence(std::string_view text) {
  std::string result(text);
  CleanSequenceInPlace(result);
  return result;
}

// Cleaning comes first so that blanks, line breaks and digits disappear instead of turning into
// bases. A tab is not removed by it and is therefore replaced: "AC 10<tab>g*" becomes "ACNgN",
// with the lower case kept.
void ReplaceInvalidBasesInPlace(std::string& text, bool Protein) {
  CleanSequenceInPlace(text);
  for (char& c : text) {
    if (Protein) {
      if (!IsProteinChar(c)) c = '?';
    } else if (!IsDnaChar(c)) {
      c = 'N';
    }
  }
}

std::string ReplaceInvalidBases(std::string_view text, bool Protein) {
  std::string result(text);
  ReplaceInvalidBasesInPlace(result, Protein);
  return result;
}

bool IsAbiFile(const std::string& FileName) {
  return ExtensionIsOneOf(FileName, kAbiExts);
}
bool IsScfFile(const std::string& FileName) {
  return ExtensionIsOneOf(FileName, kScfExts);
}
bool IsChromaFile(const std::string& FileName) {
  return IsAbiFile(FileName) || IsScfFile(FileName);
}
bool IsTxtFile(const std::string& FileName) {
  return ExtensionIsOneOf(FileName, kTxtExts);
}
bool IsSeqFile(const std::string& FileName) {
  return ExtensionIsOneOf(FileName, kSeqExts);
}
bool IsFastaFile(const std::string& FileName) {
  return ExtensionIsOneOf(FileName, kFastaExts);
}
bool IsSecvFile(const std::string& FileName) {
  return IsFastaFile(FileName) || IsSeqFile(FileName) || IsTxtFile(FileName);
}
bool IsGbkFile(const std::string& FileName) {
  return ExtensionIsOneOf(FileName, kGbkExts);
}

std::string SampleExtensionsText() {
  struct TKind {
    const char* Name;
    std::span<const std::string_view> Exts;
  };
  // The order of the rows is the order in the message. A new kind of file needs a row here as well
  // as its own test function.
  const TKind kinds[] = {{"ABIF", kAbiExts}, {"SCF", kScfExts}, {"FASTA", kFastaExts},
                         {"SEQ", kSeqExts},  {"TXT", kTxtExts}, {"GenBank", kGbkExts}};
  std::string text;
  for (const TKind& k : kinds) {
    if (!text.empty()) text += ", ";
    text += std::string(k.Name) + " (";
    VEXIL_GCC_BUG_105651_BEGIN
    for (std::size_t i = 0; i < k.Exts.size(); ++i) text += (i ? " " : "") + std::string(k.Exts[i]);
    VEXIL_GCC_BUG_105651_END
    text += ")";
  }
  return text;
}

namespace {

constexpr std::size_t kMacBinaryHeader = 128;  // ABIF files from old Macs carry one in front

bool HasUtf16Mark(std::string_view bytes) {
  const TTextMark mark = TextMarkOf(bytes);
  return mark == TTextMark::tmUtf16LE || mark == TTextMark::tmUtf16BE;
}

// Looks only at the start of the data, so head must hold at least 132 bytes for an ABIF signature
// behind the 128-byte header to be found.
std::string SignatureReason(std::string_view head) {
  const auto at = [&](std::size_t pos, std::string_view sig) {
    // The size test has to come first: substr throws when pos lies beyond the end, as position 128
    // does in a 100-byte file.
    return head.size() >= pos + sig.size() && head.substr(pos, sig.size()) == sig;
  };
  if (at(0, "ABIF") || at(kMacBinaryHeader, "ABIF"))
    return "Not a text sample: the file starts with an ABIF signature (a trace file under a "
           "text file's extension).";
  if (at(0, ".scf"))
    return "Not a text sample: the file starts with an SCF signature (a trace file under a "
           "text file's extension).";
  return {};
}

std::string NulReason(std::uint64_t offset) {
  return "Not a text sample: the file holds binary data (a NUL byte at offset " +
         std::to_string(offset) + ").";
}

// Offset of the first NUL of the bytes, taken as 16-bit units when utf16 (the bytes then
// start at a unit); npos when none.
std::size_t FirstNul(std::string_view bytes, bool utf16) {
  // Plain letters in UTF-16 have a zero byte in each unit ("A" is 41 00 in little-endian), so
  // there only a unit with both bytes zero counts. The step of 2 keeps the zero halves of two
  // neighbouring units from being taken as one NUL, and an odd last byte is ignored.
  if (!utf16) return bytes.find('\0');
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    if (bytes[i] == '\0' && bytes[i + 1] == '\0') return i;
  return std::string_view::npos;
}

}  // namespace

// Data shorter than a mark is fine: substr from 0 just returns what there is, and the comparison
// fails.
TTextMark TextMarkOf(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return TTextMark::tmUtf8;
  if (bytes.substr(0, 2) == "\xFF\xFE") return TTextMark::tmUtf16LE;
  if (bytes.substr(0, 2) == "\xFE\xFF") return TTextMark::tmUtf16BE;
  return TTextMark::tmNone;
}

bool DecodeSampleText(std::string& Text) {
  switch (TextMarkOf(Text)) {
    case TTextMark::tmNone: return false;
    case TTextMark::tmUtf8:
      // The mark goes first, so that it does not become part of the text; what follows is passed
      // through ValidUtf8 only when it is not valid already.
      Text.erase(0, 3);
      if (!IsValidUtf8(Text)) Text = ValidUtf8(Text);
      return true;
    case TTextMark::tmUtf16BE:
      // Swaps each pair after the mark into little-endian order, then shares the decoding below.
      // An odd last byte has no partner and stays where it is.
      for (std::size_t i = 2; i + 1 < Text.size(); i += 2) std::swap(Text[i], Text[i + 1]);
      [[fallthrough]];
    case TTextMark::tmUtf16LE: Text = Utf16LeToText(std::string_view(Text).substr(2)); return true;
  }
  return false;
}

std::string NotTextSampleReason(std::string_view bytes) {
  std::string reason = SignatureReason(bytes);
  if (!reason.empty()) return reason;
  // The NUL search runs on the bytes behind the UTF-16 mark; adding skip again makes the reported
  // offset count from the start of the data.
  const std::size_t skip = HasUtf16Mark(bytes) ? 2 : 0;
  const std::size_t nul = FirstNul(bytes.substr(skip), skip != 0);
  return nul == std::string_view::npos ? std::string() : NulReason(skip + nul);
}

std::string NotTextSampleFileReason(const std::string& FileName) {
  // Opening a FIFO or a device could block.
  if (!RegularFileExists(FileName)) return {};
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return {};
  // The size must stay even, or later pieces of a UTF-16 file would start in the middle of a unit.
  // It must also cover the 132 bytes SignatureReason looks at, since only the first piece is
  // tested for a signature.
  std::string buf(65536, '\0');
  auto readPiece = [&] {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    return std::string_view(buf.data(), static_cast<std::size_t>(in.gcount()));
  };
  std::string_view piece = readPiece();
  std::string reason = SignatureReason(piece);
  if (!reason.empty()) return reason;
  const std::size_t skip = HasUtf16Mark(piece) ? 2 : 0;
  // Every later piece starts at an even offset, on a 16-bit unit of a UTF-16 text.
  piece.remove_prefix(skip);
  // Counts from the start of the file, mark included, so the message names the true position even
  // when the NUL is in a later piece.
  std::uint64_t offset = skip;
  while (!piece.empty()) {
    const std::size_t nul = FirstNul(piece, skip != 0);
    if (nul != std::string_view::npos) return NulReason(offset + nul);
    offset += piece.size();
    // A short read sets the stream's fail state, which ends the loop without another read. A file
    // of exactly 65536 bytes is read once more and ends on an empty piece.
    piece = in ? readPiece() : std::string_view();
  }
  return {};
}

std::vector<std::string> DecodeGbkLines(const std::string& bytes) {
  std::string text = bytes;
  const bool unicode = DecodeSampleText(text);
  // Both branches hand UTF-8 to the splitter: decoded text already is, and unmarked bytes are
  // converted by AnsiToText.
  return SplitTextLines(unicode ? text : AnsiToText(text));
}

bool IsGbkRecordEnd(std::string_view line) {
  return line.substr(0, 2) == "//";
}

// Counts terminators, not starts: a last record without its "//" line is not included.
std::int32_t CountGbkRecords(std::string_view text) {
  std::int32_t count = 0;
  for (const std::string& line : DecodeGbkLines(std::string(text)))
    if (IsGbkRecordEnd(line)) ++count;
  return count;
}

std::int32_t CountFastaRecords(std::string_view text) {
  // Only a UTF-16 text needs a decoded copy: a UTF-8 mark is just left out.
  std::string decoded;
  const TTextMark mark = TextMarkOf(text);
  if (mark == TTextMark::tmUtf8) {
    text.remove_prefix(3);
  } else if (mark != TTextMark::tmNone) {
    decoded = text;
    DecodeSampleText(decoded);
    // From here text points into decoded, which therefore has to stay alive and unchanged until
    // the count is done.
    text = decoded;
  }
  std::int32_t count = 0;
  ForEachLine(text, [&count](std::string_view line) {
    // The ">" must be the first character; a line with a blank in front of it does not count.
    if (!line.empty() && line.front() == '>') ++count;
  });
  return count;
}

// Works in three steps: find the first fall, choose the peaks to keep, then fill the gaps between
// them. For peaks 10, 20, 5, 40 the fall is at base 3, the kept run is 10, 20, 40, and base 3 gets
// 30, halfway between its neighbours. Once one peak falls, equal neighbours are respread too,
// because the kept run rises strictly.
RPeakRepair RepairBackwardPeaks(std::vector<std::int64_t>& P, std::int64_t Limit) {
  RPeakRepair first;
  const std::size_t n = P.empty() ? 0 : P.size() - 1;
  // The old values are copied into first here because the repair below overwrites P. Finding a
  // fall also proves n is at least 2, so tails is not empty later on.
  for (std::size_t i = 2; i <= n && first.Base == 0; ++i)
    if (P[i] < P[i - 1]) first = {i, P[i], P[i - 1]};
  if (first.Base == 0) return first;

  // The good bases: a longest run of peaks that rises at every step, the earliest of equal
  // length. Built from the last base to the first as the longest run that falls at every
  // step; tails[len] starts the best such run of len + 1 peaks, after[i] continues it.
  std::vector<std::size_t> tails, after(n + 1, 0);
  for (std::size_t i = n; i >= 1; --i) {
    // The peaks named by tails fall from front to back, which makes the binary search valid. It
    // finds the first entry whose peak is not above P[i]; the entry before it is the next base of
    // the run starting at i.
    const auto at = std::lower_bound(tails.begin(), tails.end(), P[i],
                                     [&](std::size_t t, std::int64_t v) { return P[t] > v; });
    // 0 marks the end of a run, which is free to use because P[0] is not a base.
    after[i] = at == tails.begin() ? 0 : *(at - 1);
    if (at == tails.end())
      tails.push_back(i);
    else
      *at = i;
  }
  // The longest run starts at the last entry of tails; following after from there visits its bases
  // in rising order.
  std::vector<bool> good(n + 1, false);
  for (std::size_t i = tails.back(); i != 0; i = after[i]) good[i] = true;

  // The lower bound is normally 1, but it follows Limit down when Limit is smaller.
  const std::int64_t low = std::min<std::int64_t>(1, Limit);
  std::size_t last = 0;  // the good base in front, 0 before the first one
  // The extra round at n + 1 handles the bases behind the last good one. There is no P[n + 1], so
  // that round must not read P[i] or good[i].
  for (std::size_t i = 1; i <= n + 1; ++i) {
    if (i <= n && !good[i]) continue;
    for (std::size_t j = last + 1; j < i; ++j) {
      // Counts back from the first good base: if that is base 3 at sample 20, base 2 gets 8 and
      // base 1 gets 1 instead of -4. The inner min keeps the result from passing P[i] when P[i]
      // itself is below the bound.
      if (last == 0)
        P[j] = std::max(std::min(low, P[i]), P[i] - 12 * std::int64_t(i - j));
      else if (i > n)
        P[j] = std::max(P[last], std::min(P[last] + 12 * std::int64_t(j - last), Limit));
      else
        P[j] = std::llrint(double(P[last]) +
                           double(P[i] - P[last]) * double(j - last) / double(i - last));
    }
    last = i;
  }
  return first;
}

// Meant for a repair that found a fall: Base is unsigned, so Base - 1 would wrap round for the 0
// that means none.
std::string BackwardPeakText(const RPeakRepair& Repair, const std::string& What) {
  return "The peak index of " + What + " " + std::to_string(Repair.Base) + " (sample " +
         std::to_string(Repair.Peak) + ") lies before the one of " + What + " " +
         std::to_string(Repair.Base - 1) + " (sample " + std::to_string(Repair.PeakBefore) +
         "); the peak indexes were repaired.";
}

// Takes its own copy, because sorting would destroy the caller's order of bases. Equal peaks end
// up side by side and are counted as blocks: 5, 9, 5 gives sample 5 with 2 bases. On a tie the
// lowest sample wins, since a later block has to be strictly larger.
RPeakShare MostSharedPeak(std::vector<std::int64_t> P) {
  RPeakShare best;
  if (P.size() < 2) return best;
  std::sort(P.begin() + 1, P.end());
  for (std::size_t i = 1, j = 1; i < P.size(); i = j) {
    for (j = i; j < P.size() && P[j] == P[i]; ++j) {
    }
    if (j - i > best.Bases) best = {P[i], j - i};
  }
  return best;
}

std::int32_t GbkRecordCount(const std::string& FileName) {
  return CountInFile(FileName, CountGbkRecords);
}
std::int32_t FastaRecordCount(const std::string& FileName) {
  return CountInFile(FileName, CountFastaRecords);
}

}  // namespace vexil
