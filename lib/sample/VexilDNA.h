#pragma once
// The lowest layer of the sample library: the kind-of-file enumeration, the three parameter
// records that travel through every layer above, and stateless primitives on 8-bit base
// strings (one byte per base).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexil {

// Stored as one byte in the binary sample record: the ordinals must never change.
enum TBioFileType : std::uint8_t {
  bfTXT = 0,   // plain text sequence
  bfSEQ = 1,   // SEQ text sequence
  bfFAS = 2,   // FASTA
  bfSCF = 3,   // SCF trace file
  bfABI = 4,   // ABIF trace file
  bfGBK = 5,   // GenBank
  bfSFF = 6,   // SFF read
  bfNone = 7,  // a sample built in memory
};
static_assert(sizeof(TBioFileType) == 1);

// Trimming settings. A trimming window spans WindLength+1 bases; GoodBasesNr is the percentage
// of a window's bases that must reach GoodQVTresh. A threshold of 1 or less switches quality
// trimming off.
struct REngTrim {
  std::int32_t GoodBasesNr = 0;
  std::int32_t WindLength = 0;
  std::int32_t GoodQVTresh = 0;
};

// Alignment scores.
struct REngScor {
  std::int32_t Match = 0;
  std::int32_t NonMatch = 0;
  std::int32_t GapOpen = 0;
};

// Assembly parameters: seed word length, minimum identity (percent), minimum overlap (bases).
struct REngAsm {
  std::int32_t WordSize = 0;
  std::int32_t IdentProc = 0;
  std::int32_t MinOverlap = 0;
};

// The three records are stored in the binary sample record as three little-endian int32 each.
static_assert(sizeof(REngTrim) == 12);
static_assert(sizeof(REngScor) == 12);
static_assert(sizeof(REngAsm) == 12);
inline constexpr std::size_t kEngRecordSize = 12;

// Field by field, little-endian, 12 bytes appended / read from p (12 readable bytes).
void AppendEngTrim(std::string& out, const REngTrim& value);
void AppendEngScor(std::string& out, const REngScor& value);
void AppendEngAsm(std::string& out, const REngAsm& value);
REngTrim LoadEngTrim(const void* p);
REngScor LoadEngScor(const void* p);
REngAsm LoadEngAsm(const void* p);

void DefaultEngTrim(REngTrim& value);  // 75, 18, 25
void DefaultEngScor(REngScor& value);  // 10, -9, -20

// The DNA set: "-", ".", A B C D G H K M N R S T U V W Y in both cases (34 characters).
bool IsDnaChar(char c);
// The protein set: A C D E F G H I K L M N P Q R S T V W X Y Z in both cases (44 characters).
bool IsProteinChar(char c);

// IUPAC complement; lower case maps to lower case; anything else comes back unchanged.
char ComplementBase(char c);
std::string ReverseComplement(std::string_view bases);
// Removes every blank, LF, CR and digit; tabs and everything else stay.
std::string CleanSequence(std::string_view text);
void CleanSequenceInPlace(std::string& text);
// CleanSequence, then every character outside the DNA set becomes "N" (outside the protein
// set "?" when Protein).
std::string ReplaceInvalidBases(std::string_view text, bool Protein);
void ReplaceInvalidBasesInPlace(std::string& text, bool Protein);

// Extension tests: the extension runs from the last full stop of the file name (the folder part
// is not looked at), compared ignoring ASCII case. No full stop matches nothing.
bool IsAbiFile(const std::string& FileName);
bool IsScfFile(const std::string& FileName);
bool IsChromaFile(const std::string& FileName);
bool IsTxtFile(const std::string& FileName);
bool IsSeqFile(const std::string& FileName);
bool IsFastaFile(const std::string& FileName);
bool IsSecvFile(const std::string& FileName);
bool IsGbkFile(const std::string& FileName);
// The kinds of sample file the tests above accept, each with its extensions, for messages:
// "ABIF (.ab .ab1 .abi .ab!), SCF (.scf), ...".
std::string SampleExtensionsText();

// A file under a text extension (FASTA, SEQ, TXT, GenBank) is read as text only when it is
// text: one that starts with an ABIF or SCF signature is a trace file under a text name (".fsa"
// is also what ABI instruments call their fragment-analysis files), one that holds a NUL byte
// is binary data. Read as text either would give pages of letters from binary data. The
// reason as one line starting with "Not a text sample: ", or empty when the bytes may be read
// as text. A text with a UTF-16 byte-order mark is looked at in 16-bit units, since every text
// reader decodes it.
std::string NotTextSampleReason(std::string_view bytes);
// The same for the file, read in pieces and only as far as needed; empty when the file cannot
// be read, which its reader then reports.
std::string NotTextSampleFileReason(const std::string& FileName);

// The byte-order mark a text starts with, if any.
enum class TTextMark { tmNone, tmUtf8, tmUtf16LE, tmUtf16BE };
TTextMark TextMarkOf(std::string_view bytes);
// Turns the bytes of a text sample file (FASTA, SEQ, TXT, GenBank) in place into the text
// every text reader takes: after a UTF-8 byte-order mark, or decoded from UTF-16 when a UTF-16
// mark starts it - both UTF-8, and the result is true - or, without a mark, the bytes as they
// are (Windows-1252; false). Saved by a Windows editor, a FASTA file starts with such a mark,
// which would otherwise hide its ">" or become bases.
bool DecodeSampleText(std::string& Text);
// The text of a GenBank file: DecodeSampleText, returned as UTF-8 lines split at CR LF, CR or
// LF.
std::vector<std::string> DecodeGbkLines(const std::string& bytes);
// A line that ends a GenBank record: one that begins with "//", whatever follows. The reader
// splits records and ends a sequence there, and the record count counts these lines.
bool IsGbkRecordEnd(std::string_view line);

// Peak indexes of a trace's bases, P[1..] (P[0] carries nothing), each a trace sample 0..Limit.
// A base whose peak lies before the peak of the base in front of it breaks the map from bases
// to samples: the trace readers repair every such trace, the same way for every format. The
// bases outside a longest run of peaks that rises at every step (the earliest of equal length)
// are the damaged ones, whether one peak fell to 0 or jumped to the end of the trace: each
// stretch of them gets peaks spread evenly between the good bases around it (rounded half to
// even), or 12 samples apart before the first good base and after the last one, within
// 1..Limit. A trace whose peaks never go backwards is left as it is, equal neighbours
// included. The result: the first base that falls back (0 when none does), its old peak, and
// the peak in front of it.
struct RPeakRepair {
  std::size_t Base = 0;
  std::int64_t Peak = 0;
  std::int64_t PeakBefore = 0;
};
RPeakRepair RepairBackwardPeaks(std::vector<std::int64_t>& P, std::int64_t Limit);
// The load-report line of such a repair: "The peak index of <What> 625 (sample 1) lies before
// the one of <What> 624 (sample 7880); the peak indexes were repaired.", What "base" or, where a
// file holds two base calls, which one.
std::string BackwardPeakText(const RPeakRepair& Repair, const std::string& What);
// The sample that most peaks of P (1-based, element 0 unused) name, and how many name it. A
// repair that leaves most bases on one sample keeps nothing of the file's peaks: the readers
// refuse such a trace.
struct RPeakShare {
  std::int64_t Sample = 0;
  std::size_t Bases = 0;
};
RPeakShare MostSharedPeak(std::vector<std::int64_t> P);

// Record counts of a file: -1 when it does not exist (or cannot be opened). GenBank counts the
// lines IsGbkRecordEnd takes, FASTA the lines starting with ">": a "//" inside a URL or a ">"
// inside a comment is not a record. A file of 2 GB or more counts 0 after the error box.
std::int32_t GbkRecordCount(const std::string& FileName);
std::int32_t FastaRecordCount(const std::string& FileName);

// The same counts on the bytes of a file already in memory, taken as DecodeSampleText reads
// them.
std::int32_t CountGbkRecords(std::string_view text);
std::int32_t CountFastaRecords(std::string_view text);

}  // namespace vexil
