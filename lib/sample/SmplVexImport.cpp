/*
 * Fills a sample from the objects of the trace and sequence readers, exports it as SCF or as a
 * sequence file, and produces reports and debug pictures. The importers share one path:
 * BeginImport sizes the arrays and resets flags, the bases, qualities and peaks are filled in, and
 * FinishImport marks the cached bases stale and runs the trimming. Exports check that enough bases
 * remain, let ExportTarget choose a name that spares the source file, and then write.
 * FLastExportName names the file after a successful export and is empty after a failed one. Bases
 * and samples are numbered from 1, and a link of 0 means none.
 */
#include "SmplVexImport.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <new>
#include <random>
#include <system_error>

#include "ReadABI.h"
#include "ReadGBK.h"
#include "ReadSCF.h"
#include "ReadSecv.h"
#include "ReadSffSample.h"
#include "VexilAnsi.h"
#include "VexilBitmap.h"
#include "VexilTPU.h"

namespace vexil {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCrLf = "\r\n";
const std::string kNoGoodBases =
    "The sample has no good bases left after trimming. Nothing was exported.";

// Saturates instead of wrapping: 3,000,000,000 becomes 2,147,483,647.
std::int32_t ToInt32(std::uint64_t v) {
  return v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(v);
}

// nearbyint follows the thread's rounding mode, so the mode is set for the call and then restored.
// 2.5 gives 2 and 3.5 gives 4. The value must fit 32 bits.
std::int32_t RoundHalfEven(double v) {
  const int old = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(v);
  std::fesetround(old);
  return static_cast<std::int32_t>(r);
}

// num / den rounded to the nearest integer, halves to the even one (den > 0, num >= 0).
std::int64_t DivRoundHalfEven(std::int64_t num, std::int64_t den) {
  std::int64_t q = num / den;
  // Compares twice the remainder with the divisor to avoid fractions. For 5 / 2 it is a tie and
  // the quotient 2 is even, so it stays; for 7 / 2 the quotient 3 is odd and becomes 4.
  const std::int64_t r2 = 2 * (num % den);
  if (r2 > den || (r2 == den && q % 2 != 0)) ++q;
  return q;
}

// The length a 16-bit string of the text would have: one unit per character, two for the
// characters beyond the basic plane. Decides the order of the report blocks.
std::size_t Utf16Length(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. A lead byte from
    // 0xF0 up starts a four-byte character, which takes two 16-bit units and so is counted again.
    if ((c & 0xC0) != 0x80) ++n;
    if (c >= 0xF0) ++n;
  }
  return n;
}

// Red goes into the lowest byte: Rgb(255, 120, 0) is 0x0078FF.
TColor Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<TColor>(r) | static_cast<TColor>(g) << 8 | static_cast<TColor>(b) << 16;
}

std::uint8_t QVForLetter(char base, std::uint8_t a, std::uint8_t c, std::uint8_t g,
                         std::uint8_t t) {
  switch (base) {
    case 'A': return a;
    case 'C': return c;
    case 'G': return g;
    case 'T': return t;
    // Other letters, N and lower case among them, have no quality of their own.
    default: return 0;
  }
}

std::string WithExtension(const std::string& fileName, const char* ext) {
  // Replaces the last extension, or adds one where there is none: run.ab1 becomes run.scf.
  return fs::path(fileName).replace_extension(ext).string();
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  // This sees through links and different spellings but needs existing files. When it fails, the
  // normalised paths are compared, and if even those cannot be formed, the plain text.
  if (fs::equivalent(a, b, ec) && !ec) return true;
  ec.clear();
  const fs::path ca = fs::weakly_canonical(a, ec);
  if (ec) return a == b;
  const fs::path cb = fs::weakly_canonical(b, ec);
  if (ec) return a == b;
  return ca == cb;
}

bool PathExists(const std::string& p) {
  std::error_code ec;
  // The status of the link itself is asked for, so a link that leads nowhere still counts as a
  // name in use.
  return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

// ---- Construction and reset -----------------------------------------------------------

TVexImport::TVexImport() {
  ImportReset();
}

TVexImport::~TVexImport() = default;

void TVexImport::ImportReset() {
  FParentVer.clear();
  FParentObj = bfNone;
  OrigLength = 0;
  IsPart = false;
  Log.Clear();
  ChromaDisplay = nullptr;
}

void TVexImport::Clear() {
  TVexAbstract::Clear();
  ImportReset();
}

void TVexImport::Assign(const TVexImport& Source) {
  // Without this test Clear would wipe the source before it is copied.
  if (&Source == this) return;
  Clear();
  ParentFileName = Source.ParentFileName;
  FComment = Source.FComment;
  FReversed = Source.FReversed;
  Log.Assign(Source.Log);
  FQVExist = Source.FQVExist;
  EngTrim1 = Source.EngTrim1;
  EngTrim2 = Source.EngTrim2;
  SetNrOfBases(Source.NrOfBases());
  FBases_ = Source.FBases_;
  FGoodBases = Source.FGoodBases;
  FGoodIsAll = Source.FGoodIsAll;
  OrigLength = Source.OrigLength;
  for (std::int32_t i = 1; i <= Source.NrOfBases(); ++i) setCell(i, Source.Cell(i));
  SetNrOfSamples(Source.NrOfSamples());
  for (std::int32_t s = 1; s <= Source.NrOfSamples(); ++s) setSample(s, Source.getSample(s));
  // Copied after the cells and samples, so the flags end up equal to the source's whatever the
  // setters did to them.
  DirtyBases = Source.DirtyBases;
  DirtyGoodBases = Source.DirtyGoodBases;
}

// ---- Properties -----------------------------------------------------------------------

std::string TVexImport::ShortName() const {
  // Keeps the extension: /data/run.ab1 gives run.ab1.
  return fs::path(ParentFileName).filename().string();
}

std::string TVexImport::ScreenName() const {
  return BareFileName(ParentFileName);
}

// ---- Import ---------------------------------------------------------------------------

void TVexImport::BeginImport(std::int32_t Bases, std::int32_t Samples) {
  // Resets what the importers set per file, so FParentVer and IsPart must be assigned after this
  // call. The log is left alone, because the importers have already appended the reader's entries
  // to it.
  ResetArrays(Bases, Samples);
  FParentVer.clear();
  IsPart = false;
  FReversed = false;
  VectorsClear();
}

void TVexImport::FinishImport() {
  if (NrOfSamples() >= 1) {
    // The first and last sample get height 1 in all four channels. The sample is read, changed and
    // written back, so its link to a base survives. With one sample both passes hit the same one.
    for (std::int32_t s : {1, NrOfSamples()}) {
      RSample smp = getSample(s);
      smp.SampleA = smp.SampleC = smp.SampleG = smp.SampleT = 1;
      setSample(s, smp);
    }
  }
  DirtyBases = true;
  DirtyGoodBases = true;
  // Taken from the array as imported, before any later editing changes the number of bases.
  OrigLength = NrOfBases();
  TrimEngine();
}

bool TVexImport::ImportChromatogram(const std::string& FileName) {
  if (!IsChromaFile(FileName)) {
    Log.AddError(std::string("Unsupported file!") + kCrLf + FileName);
    return false;
  }
  // A refused file keeps the reader's reasons in the sample's log, so whoever imports it
  // can say why it failed.
  try {
    if (IsScfFile(FileName)) {
      TScfObj scf;
      if (scf.LoadFromFile(FileName)) return AssignScf(scf);
      Log.Append(scf.Log, 1);
      return false;
    }
    // Whatever passes IsChromaFile and is not SCF is read as ABI.
    TAbiObj abi;
    if (abi.LoadFromFile(FileName, false)) return AssignAbi(abi, true);
    Log.Append(abi.Log, 1);
    return false;
  } catch (const std::exception& e) {
    Log.AddError(std::string("Cannot read ") + FileName + ": " + e.what());
    return false;
  }
}

bool TVexImport::AssignAbi(const TAbiObj& ABI, bool EditedField) {
  // Want of memory is caught ahead of std::exception, its base class; in the other order it would
  // be reported as an invalid file.
  try {
    Log.Append(ABI.Log, 1);
    FParentObj = bfABI;
    ParentFileName = ABI.FileName();
    // ScreenName is derived from ParentFileName, so the name has to be set first.
    SetComment("> " + ScreenName());
    const TSide& side = EditedField ? ABI.Side1 : ABI.Side2;
    // Every letter the file holds becomes a base; a base without a quality value gets 0.
    const std::int32_t n = ToInt32(std::min<std::uint64_t>(side.NrOfBases, side.BaseArray.size()));
    BeginImport(n, ToInt32(ABI.H.NrOfSamples));
    const std::int32_t samples = NrOfSamples();
    for (std::int32_t i = 1; i <= n; ++i) {
      setBase(i, side.Base(static_cast<std::size_t>(i)));
      setBaseQV(i, side.QVData.QV(static_cast<std::size_t>(i)));
      // With 5000 samples a peak at 5200 is linked to sample 5000. A peak below 1, or a file
      // without samples, leaves the base unlinked.
      std::int32_t p = side.Ptr(static_cast<std::size_t>(i));
      if (p > samples) p = samples;
      if (p >= 1) LinkBase2Smpl(i, p);
    }
    // The channel is chosen by the letter the trace carries and not by its position, so the four
    // traces may come in any order. A trace with another name is skipped.
    for (const TAbiTrace* tr : {&ABI.Trace1, &ABI.Trace2, &ABI.Trace3, &ABI.Trace4}) {
      std::uint16_t RSample::*channel = nullptr;
      switch (tr->Name) {
        case 'A': channel = &RSample::SampleA; break;
        case 'C': channel = &RSample::SampleC; break;
        case 'G': channel = &RSample::SampleG; break;
        case 'T': channel = &RSample::SampleT; break;
        default: continue;
      }
      FillTraceChannel(channel, tr->Points);
    }
    FQVExist = false;
    // Qualities of 0 and 1 do not count as quality information. The loop ends at the first base
    // with a higher one.
    for (std::int32_t i = 1; i <= n && !FQVExist; ++i) FQVExist = getBaseQV(i) > 1;
    FinishImport();
    return true;
  } catch (const std::bad_alloc&) {
    // No fault of the file: the caller tells a want of memory by this line.
    Log.AddError(std::string(kNoMemoryForFile) + ".");
    return false;
  } catch (const std::exception&) {
    Log.AddError("Invalid ABI file. Please report this error to us.");
    return false;
  }
}

bool TVexImport::AssignScf(const TScfObj& SCF) {
  try {
    Log.Append(SCF.Log, 1);
    FParentObj = bfSCF;
    // Only the base records the reader holds are taken.
    const std::uint64_t records = SCF.BaseArray.empty() ? 0 : SCF.BaseArray.size() - 1;
    const std::int32_t n = ToInt32(std::min<std::uint64_t>(SCF.NrOfBases(), records));
    BeginImport(n, ToInt32(SCF.NrOfSamples()));
    // Must follow BeginImport, which clears it, and precede the version test below.
    FParentVer = SCF.H.VersionText();
    ParentFileName = SCF.FileName();
    SetComment("> " + ScreenName());
    const std::int32_t samples = NrOfSamples();
    for (std::int32_t i = 1; i <= n; ++i) {
      const TBase_v30& b = SCF.BaseArray[static_cast<std::size_t>(i)];
      setBase(i, b.Base);
      // Peaks outside the trace are clamped: a peak beyond the last sample goes to it, one
      // of 0 (or a file without samples) links nothing.
      const std::int32_t p = static_cast<std::int32_t>(
          std::min<std::uint64_t>(b.Ptr2Smpl, static_cast<std::uint64_t>(samples)));
      if (p >= 1) LinkBase2Smpl(i, p);
      // Of the four stored values, the one for the called letter is kept.
      setBaseQV(i, QVForLetter(b.Base, b.prob_A, b.prob_C, b.prob_G, b.prob_T));
    }
    FillTraceChannel(&RSample::SampleA, SCF.TraceA);
    FillTraceChannel(&RSample::SampleC, SCF.TraceC);
    FillTraceChannel(&RSample::SampleG, SCF.TraceG);
    FillTraceChannel(&RSample::SampleT, SCF.TraceT);
    // From version 3.10 on the byte is an error probability in percent.
    if (FParentVer >= std::string("3.10")) {
      for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t stored = getBaseQV(i);
        std::int32_t q = 0;
        // Turns percent into a quality value: 1 gives 20, 10 gives 10 and 100 gives 0. A stored 0
        // has no finite logarithm and stays 0, and a byte above 100 gives a negative result that
        // is clamped to 0.
        if (stored > 0) q = RoundHalfEven(-10.0 * std::log10(stored / 100.0));
        setBaseQV(i, std::clamp(q, 0, 100));
      }
    }
    // Has to come after the conversion, since it judges the final qualities.
    FQVExist = false;
    for (std::int32_t i = 1; i <= n && !FQVExist; ++i) FQVExist = getBaseQV(i) > 1;
    FinishImport();
    return true;
  } catch (const std::bad_alloc&) {
    // No fault of the file: the caller tells a want of memory by this line.
    Log.AddError(std::string(kNoMemoryForFile) + ".");
    return false;
  } catch (const std::exception&) {
    Log.AddError("Invalid SCF file. Please report this error to us.");
    return false;
  }
}

bool TVexImport::AssignSecv(const TSimpleSeqObj& SECV) {
  try {
    Log.Append(SECV.Log, 1);
    ParentFileName = SECV.FileName;
    FParentObj = SECV.FileType;
    SetComment(SECV.Comment());
    // A sequence file has no trace, so the sample count is 0 and no base gets a peak.
    BeginImport(SECV.NrOfBases(), 0);
    // Set after BeginImport, which would otherwise turn it back to false.
    IsPart = SECV.IsPart;
    FQVExist = false;
    SetBases(SECV.Bases());
    FinishImport();
    return true;
  } catch (const std::bad_alloc&) {
    // No fault of the file: the caller tells a want of memory by this line.
    Log.AddError(std::string(kNoMemoryForFile) + ".");
    return false;
  } catch (const std::exception&) {
    Log.AddError("Error while trying to read the sample.");
    return false;
  }
}

bool TVexImport::AssignGBK(const TGbkObj& Gbk) {
  try {
    Log.Append(Gbk.Log, 1);
    ParentFileName = Gbk.FileName();
    FParentObj = bfGBK;
    SetComment(Gbk.Comment());
    BeginImport(Gbk.NrOfBases(), 0);
    IsPart = Gbk.IsPart;
    FQVExist = false;
    SetBases(Gbk.Bases());
    FinishImport();
    return true;
  } catch (const std::bad_alloc&) {
    // No fault of the file: the caller tells a want of memory by this line.
    Log.AddError(std::string(kNoMemoryForFile) + ".");
    return false;
  } catch (const std::exception&) {
    Log.AddError("Invalid GBK file. Please report this error to us.");
    return false;
  }
}

bool TVexImport::AssignSFF(const TSFFRead& SFF) {
  try {
    // A read may come without a log, so the pointer is tested first.
    if (SFF.Log) Log.Append(*SFF.Log, 0);
    ParentFileName = SFF.Name;
    FParentObj = bfSFF;
    SetComment("");
    // Only the bases the read holds: a read whose data was skipped has none.
    const std::int32_t n = ToInt32(std::min<std::uint64_t>(SFF.NoOfBases, SFF.Bases().size()));
    BeginImport(n, 0);
    IsPart = true;
    // Set outright rather than worked out from the values, so a read with uniformly low qualities
    // still counts as having them.
    FQVExist = true;
    SetBases(SFF.Bases());
    // The read's quality values are the sample's: without them every base would count as
    // QV 0 and the trimming would cut the read away.
    const std::int32_t q =
        ToInt32(std::min<std::uint64_t>(static_cast<std::uint64_t>(n), SFF.QVs.size()));
    // The qualities are numbered from 0 and the bases from 1. If there are fewer qualities than
    // bases, the bases left over get none here.
    for (std::int32_t i = 1; i <= q; ++i) setBaseQV(i, SFF.QVs[static_cast<std::size_t>(i - 1)]);
    FinishImport();
    return true;
  } catch (const std::exception&) {
    Log.AddError("Invalid SFF file. Please report this error to us.");
    return false;
  }
}

void TVexImport::BuildFromScratch(const std::string& sBases, const std::string& sFullName,
                                  const std::string& sComments, const std::string& sMetaData) {
  // Exceptions are not caught here, unlike in the importers, so a want of memory reaches the
  // caller.
  SetComment(sComments);
  MetaData = sMetaData;
  ParentFileName = sFullName;
  FParentObj = bfNone;
  FQVExist = false;
  BeginImport(ToInt32(sBases.size()), 0);  // no quality, peak or flag of an earlier sample survives
  SetBases(sBases);
  FinishImport();
}

// ---- Export ---------------------------------------------------------------------------

bool TVexImport::HasKeptBase() const {
  // The zeros make the answer false unless CleanFromTo supplies a range. A range that is empty,
  // inverted or ends past the last base is refused as well.
  std::int32_t from = 0;
  std::int32_t to = 0;
  CleanFromTo(from, to);
  return from >= 1 && to >= from && to <= NrOfBases();
}

bool TVexImport::FailNoGoodBases() {
  return FailExport(kNoGoodBases);
}

bool TVexImport::FailExport(const std::string& Message) {
  // Clears the export name and returns false, so an export can fail with a single return
  // statement.
  FLastExportName.clear();
  Log.AddError(Message);
  ShowErrorBox(Message + "CRLF" + ParentFileName);
  return false;
}

std::int32_t TVexImport::ScfBaseCount(bool Clean) const {
  std::int32_t from = 1;
  std::int32_t to = NrOfBases();
  // Uses the same condition as WriteScf, so the count agrees with what would be written. Without
  // quality information Clean has no effect and all bases count.
  if (Clean && FQVExist) {
    if (!HasKeptBase()) return 0;
    CleanFromTo(from, to);
  }
  std::int32_t n = 0;
  // Adds 1 for each letter that is not a gap: AC-GT counts 4.
  for (std::int32_t i = from; i <= to; ++i) n += getBase(i) != '-';
  return n;
}

bool TVexImport::ScfReadable(bool Clean) {
  // Runs before a target name is chosen, so a refused export touches no file and logs no change of
  // name.
  const std::int32_t n = ScfBaseCount(Clean);
  if (n >= static_cast<std::int32_t>(kScfMinBases)) return true;
  const std::string tail = ": too few for an SCF file, which needs at least " +
                           std::to_string(kScfMinBases) + ". Nothing was exported.";
  if (!Clean)
    return FailExport("The sample has only " + std::to_string(n) + (n == 1 ? " base" : " bases") +
                      tail);
  if (n == 0) return FailNoGoodBases();
  return FailExport("Only " + std::to_string(n) + (n == 1 ? " good base is" : " good bases are") +
                    " left after trimming" + tail);
}

std::string TVexImport::ExportTarget(const std::string& Wanted, bool Replace) {
  if (Wanted.empty()) return {};
  // The source is protected even when Replace is true; Replace applies to other existing files.
  const bool isSource = SameFile(Wanted, ParentFileName);
  if (!isSource && (Replace || !PathExists(Wanted))) return Wanted;
  const fs::path w(Wanted);
  const std::string stem = w.stem().string();
  const std::string ext = w.extension().string();
  for (int k = 2; k < 100000; ++k) {
    // run.scf becomes "run (2).scf", then "run (3).scf" and so on, in the same folder.
    const std::string candidate =
        (w.parent_path() / (stem + " (" + std::to_string(k) + ")" + ext)).string();
    // A source file that no longer exists would pass the first test, so its name is ruled out
    // separately.
    if (!PathExists(candidate) && !SameFile(candidate, ParentFileName)) {
      Log.AddWarn((isSource ? "The source file " : "The existing file ") + Wanted +
                  " is kept. Saved as: " + candidate);
      return candidate;
    }
  }
  Log.AddError("No free file name next to " + Wanted);
  return {};
}

bool TVexImport::WriteScf(const std::string& FileName, bool Clean) {
  std::unique_ptr<TVexImport> clone;
  if (Clean && FQVExist) clone = CloneAndTrim();
  // src may refer to the clone, which is why the clone is declared outside the if and lives to the
  // end of the method.
  const TVexImport& src = clone ? *clone : *this;

  TScfObj scf;
  scf.SetNrOfSamples(static_cast<std::uint32_t>(src.NrOfSamples()));
  // Sized for all bases at first, gaps included, and cut down to the records actually used after
  // the loop.
  scf.SetNrOfBases(static_cast<std::uint32_t>(src.NrOfBases()));
  scf.H.SetVersionText("3.00");
  scf.Comments = src.Comment();
  scf.H.SampleSize = 2;
  // No clip marks are written; with Clean the ends have already been cut off in the copy.
  scf.H.ClipLeft = 0;
  scf.H.ClipRight = 0;
  std::uint32_t b = 0;
  for (std::int32_t i = 1; i <= src.NrOfBases(); ++i) {
    const char letter = src.getBase(i);
    if (letter == '-') continue;  // a gap has no base record; its trace samples stay
    // Records start at element 1, as AssignScf expects. Five cells with one gap fill elements 1 to
    // 4.
    TBase_v30& rec = scf.BaseArray[++b];
    rec = TBase_v30{};
    // A base without a peak is written with 0, which AssignScf reads back as no link.
    rec.Ptr2Smpl = static_cast<std::uint32_t>(std::max(0, src.Base2Smpl(i)));
    rec.Base = letter;
    const std::uint8_t qv = src.getBaseQV(i);
    // The quality goes into the slot of the called letter, where QVForLetter looks for it. For
    // other letters, such as N, all four slots stay 0.
    switch (letter) {
      case 'A': rec.prob_A = qv; break;
      case 'C': rec.prob_C = qv; break;
      case 'G': rec.prob_G = qv; break;
      case 'T': rec.prob_T = qv; break;
      default: break;
    }
  }
  scf.SetNrOfBases(b);
  for (std::int32_t j = 0; j < src.NrOfSamples(); ++j) {
    // The traces are numbered from 0 and the samples from 1.
    const RSample s = src.getSample(j + 1);
    scf.TraceA[static_cast<std::size_t>(j)] = s.SampleA;
    scf.TraceC[static_cast<std::size_t>(j)] = s.SampleC;
    scf.TraceG[static_cast<std::size_t>(j)] = s.SampleG;
    scf.TraceT[static_cast<std::size_t>(j)] = s.SampleT;
  }
  if (!scf.SaveToFile(FileName)) return false;
  FLastExportName = FileName;
  return true;
}

bool TVexImport::ExportToSCF(const std::string& FileName, bool Clean) {
  FLastExportName.clear();
  if (!ScfReadable(Clean)) return false;
  // A name given by the caller may replace an existing file, unless that file is the source.
  const std::string target = ExportTarget(FileName, true);
  if (target.empty()) return false;
  return WriteScf(target, Clean);
}

std::string TVexImport::ExportToSCF(bool Clean) {
  FLastExportName.clear();
  if (!ScfReadable(Clean)) return {};
  // A derived name does not replace anything: for run.ab1 with run.scf already present, the result
  // is "run (2).scf".
  const std::string target = ExportTarget(WithExtension(ParentFileName, ".scf"), false);
  if (target.empty() || !WriteScf(target, Clean)) return {};
  return target;
}

std::unique_ptr<TSimpleSeqObj> TVexImport::MakeSecv(const std::string& FileName, bool Clean) {
  auto secv = std::make_unique<TSimpleSeqObj>();
  std::string bases = Clean ? GoodBasesNoVector() : Bases();
  std::erase(bases, '-');
  // The name travels inside the object because Save_AutoDetect takes no argument.
  secv->FileName = FileName;
  secv->SetBases(std::move(bases));
  secv->SetComment(Comment());
  secv->MetaData = MetaData;
  return secv;
}

bool TVexImport::WriteSecv(const std::string& FileName, bool Clean, std::int32_t& BasesLeft) {
  std::unique_ptr<TSimpleSeqObj> secv = MakeSecv(FileName, Clean);
  secv->RemoveAllGaps();
  // Taken before saving, so the caller gets the count even when the write fails.
  BasesLeft = secv->NrOfBases();
  if (!secv->Save_AutoDetect()) return false;
  FLastExportName = FileName;
  return true;
}

bool TVexImport::ExportAsSecv(const std::string& NewName, bool Clean, std::int32_t& BasesLeft) {
  FLastExportName.clear();
  // A refused export reports 0 bases and not a number left from an earlier call.
  BasesLeft = 0;
  // Asked whether or not the sample has quality information, unlike the SCF path, which ignores
  // Clean without it.
  if (Clean && !HasKeptBase()) return FailNoGoodBases();
  const std::string target = ExportTarget(NewName, true);
  if (target.empty()) return false;
  return WriteSecv(target, Clean, BasesLeft);
}

bool TVexImport::ExportAsFASTA(bool Clean, std::int32_t& BasesLeft) {
  FLastExportName.clear();
  BasesLeft = 0;
  if (Clean && !HasKeptBase()) return FailNoGoodBases();
  const std::string target = ExportTarget(WithExtension(ParentFileName, ".FASTA"), false);
  if (target.empty()) return false;
  return WriteSecv(target, Clean, BasesLeft);
}

bool TVexImport::ExportAs(const std::string& FileName, bool Clean, std::int32_t& BasesLeft) {
  if (IsScfFile(FileName)) return ExportToSCF(FileName, Clean);
  if (IsSecvFile(FileName)) return ExportAsSecv(FileName, Clean, BasesLeft);
  FLastExportName.clear();
  return false;
}

bool TVexImport::ExportBack(bool Clean, std::int32_t& BasesLeft) {
  switch (FParentObj) {
    case bfTXT:
    // The target is the source itself, so ExportTarget always moves on to a numbered name:
    // reads.txt is exported as "reads (2).txt".
    case bfSEQ: return ExportAsSecv(ParentFileName, Clean, BasesLeft);
    case bfFAS: return ExportAsFASTA(Clean, BasesLeft);
    case bfSCF: return !ExportToSCF(Clean).empty();
    // Types without a case here, ABI, GBK and SFF among them, are not exported back.
    default: FLastExportName.clear(); return false;
  }
}

// Builds a separate sample from the kept range of bases and the stretch of trace beneath it,
// renumbering both from 1 and shifting the links between them to match. The caller owns the copy.
// WriteScf uses it to export without the trimmed ends.
std::unique_ptr<TVexImport> TVexImport::CloneAndTrim() {
  auto clone = std::make_unique<TVexImport>();
  clone->Clear();
  // The delimiter is added when there is a folder; without that test a bare file name would turn
  // into a path at the root. /data/run.ab1 gives /data/run_Trimmed.scf.
  const fs::path parent = fs::path(ParentFileName).parent_path();
  clone->ParentFileName =
      (parent.empty() ? std::string() : WithTrailingDelimiter(parent.string())) +
      BareFileName(ParentFileName) + "_Trimmed.scf";
  clone->FQVExist = FQVExist;
  clone->FComment = FComment;
  clone->FReversed = FReversed;
  clone->Log.Assign(Log);
  clone->EngTrim1 = EngTrim1;
  clone->EngTrim2 = EngTrim2;

  std::int32_t from = 0;
  std::int32_t to = 0;
  CleanFromTo(from, to);
  if (from < 1 || to < from || to > NrOfBases()) {
    clone->TrimEngine();
    return clone;  // nothing is kept: no bases, no traces
  }
  // Both ends are kept, so bases 21 to 650 make 630.
  const std::int32_t bases = to - from + 1;
  clone->SetNrOfBases(bases);

  if (NrOfSamples() < 1) {
    for (std::int32_t k = from; k <= to; ++k) clone->setCell(k - from + 1, Cell(k));
  } else {
    // The trace runs from the first kept base's peak to the last one's, at least 1 sample.
    const std::int32_t s0 = std::clamp(Base2Smpl(from), 1, NrOfSamples());
    const std::int32_t s1 = std::clamp(Base2Smpl(to), s0, NrOfSamples());
    const std::int32_t samples = s1 - s0 + 1;
    clone->SetNrOfSamples(samples);
    for (std::int32_t k = from; k <= to; ++k) {
      RCell c = Cell(k);
      // With s0 at 240, a peak at 252 moves to 13. Peaks outside the stretch are pulled to its
      // nearest end, and unlinked bases stay unlinked.
      if (c.Ptr2Smpl >= 1)
        c.Ptr2Smpl = std::clamp(c.Ptr2Smpl - (s0 - 1), 1, samples);
      else
        c.Ptr2Smpl = 0;
      clone->setCell(k - from + 1, c);
    }
    for (std::int32_t s = s0; s <= s1; ++s) {
      RSample smp = getSample(s);
      if (smp.Ptr2Base >= 1) {
        // With from at 21, a link to base 25 becomes 5, while one to base 10 becomes -10 and is
        // cut below.
        smp.Ptr2Base -= from - 1;
        if (smp.Ptr2Base < 1 || smp.Ptr2Base > bases) smp.Ptr2Base = 0;  // a base not kept
      } else {
        smp.Ptr2Base = 0;
      }
      clone->setSample(s - s0 + 1, smp);
    }
  }
  DirtyBases = true;
  DetectVectors();
  // The good range is worked out anew, since the copied bases have new numbers.
  clone->TrimEngine();
  return clone;
}

// ---- Reports --------------------------------------------------------------------------

std::string TVexImport::GetPropertiesName() const {
  return std::string("FILE: ") + kCrLf + "  " + ShortName() + kCrLf + kCrLf + "  " +
         GetPropertiesSimple();
}

std::string TVexImport::GetPropertiesSimple() const {
  std::string t;
  // A sample with a trace gets the quality block; one without gets a single line with its base
  // count.
  if (NrOfSamples() > 0) {
    t = "QUALITY INFO:";
    t += kCrLf + std::string("  ") + ShowBases();
    t += kCrLf + std::string("  ") + ShowQVExist();
    if (FQVExist) {
      t += kCrLf + std::string("  Average quality (before trimming): ") +
           IntegerToText(AverageQVAll());
      t += kCrLf + std::string("  ") + ShowEstimatedQuality();
    }
    t += kCrLf + std::string("  Average peak height: ") + IntegerToText(AveragePeakHeight());
  } else {
    t = "  No of bases: " + IntegerToText(NrOfBases());
  }
  const std::string logText = Log.GetText();
  const std::string logBlock =
      logText.empty() ? std::string() : std::string("LOG: ") + kCrLf + logText;
  const std::string& c = Comment();
  // Nothing but the marker counts as no comment: saving a record turns an empty comment into ">",
  // and an importer writes "> " in front of a name.
  const std::string details = (c.empty() || c == ">" || c == "> ")
                                  ? std::string()
                                  : std::string("DETAILS:") + kCrLf + "  " + c;
  // The two blocks come only together, the shorter one first.
  if (!logBlock.empty() && !details.empty()) {
    // On equal lengths the log comes first.
    const bool detailsFirst = Utf16Length(details) < Utf16Length(logBlock);
    const std::string& first = detailsFirst ? details : logBlock;
    const std::string& second = detailsFirst ? logBlock : details;
    t += kCrLf + std::string(kCrLf) + first + kCrLf + kCrLf + second;
  }
  return LfToCrLf(t);
}

std::string TVexImport::ShowEstimatedQuality() const {
  if (!FQVExist) return "Sample quality cannot be estimated. QV info is not included.";
  const std::int32_t q = AverageQV();
  std::string t = "Average quality (after trimming): " + IntegerToText(q);
  // The upper bounds are exclusive: 24 is poor, 25 is good and 90 falls in the last class.
  if (q < 15)
    t += " (very poor)";
  else if (q < 25)
    t += " (poor)";
  else if (q < 40)
    t += " (good)";
  else if (q < 60)
    t += " (very good)";
  else if (q < 90)
    t += " (excellent)";
  else
    t += " (incredibly good)";
  return t;
}

std::string TVexImport::ShowQVExist() const {
  return FQVExist ? "Quality value info: present" : "Quality value info: missing!";
}

std::string TVexImport::ShowBases() const {
  return "Number of bases: " + IntegerToText(NrOfBases());
}

std::string TVexImport::ShowBasesAfterTrim() const {
  if (!FQVExist) return {};
  const std::int32_t good = GoodBasesNr();
  // Widened to 64 bits because a large count times 100 would overflow 32. 125 of 1000 bases is
  // 12.5 percent and shows as 12; a sample without bases shows 0 instead of dividing by zero.
  const std::int64_t p =
      NrOfBases() > 0 ? DivRoundHalfEven(std::int64_t(good) * 100, NrOfBases()) : 0;
  return "Bases left after trimming: " + IntegerToText(good) + " (" + Int64ToText(p) + "%)";
}

// ---- Development aids -----------------------------------------------------------------

bool TVexImport::DebugToTxt(const std::string& Path) const {
  std::string rowSample = "Sample:   ";
  std::string rowBase = "Bases :   ";
  std::string rowPos = "Base pos: ";
  std::string rowCell = "CellMX  : ";
  for (std::int32_t i = 1; i <= NrOfSamples(); ++i) {
    // There is one column per sample. Samples without a base have 0 here, which still goes to
    // getBase for the second row, while the last row shows a blank.
    const std::int32_t b = getSample(i).Ptr2Base;
    rowSample += IntegerToText(i) + "\t";
    rowBase += std::string(1, getBase(b)) + "\t";
    rowPos += IntegerToText(b) + "\t";
    rowCell += (b < 1 ? std::string(" ") : std::string(1, getBase(b))) + "\t";
  }
  // The rows hold base letters (bytes); only the file name is text.
  std::string data = rowSample + kCrLf + rowBase + kCrLf + rowPos + kCrLf + rowCell;
  data += std::string(kCrLf) + kCrLf + "Details:" + kCrLf + "  NrOfBases " +
          IntegerToText(NrOfBases()) + kCrLf + "  NrOfSamples " + IntegerToText(NrOfSamples()) +
          kCrLf + "  File " + TextToAnsi(ParentFileName) + kCrLf;
  return SaveStringToFile(Path, data, true);
}

std::unique_ptr<TRgbImage> TVexImport::DebugToBmp(bool ShowArrows, std::int32_t YDivider) const {
  // Zero would divide by zero below and a negative value would turn the curves upside down.
  if (YDivider <= 0) YDivider = 10;
  const std::int32_t n = NrOfSamples();
  // Three pixels per sample and a margin of 20, computed in 64 bits and capped so that the cast
  // holds.
  auto img = std::make_unique<TRgbImage>(
      static_cast<std::int32_t>(std::min<std::int64_t>(3 * std::int64_t(n) + 20,
                                                       std::numeric_limits<std::int32_t>::max())),
      300, clBlack);
  const std::int32_t y0 = img->Height() - 14;
  const TColor grey = Rgb(128, 128, 128), orange = Rgb(255, 120, 0), green = Rgb(0, 255, 0),
               white = Rgb(255, 255, 255), purple = Rgb(204, 34, 170);
  // The position of the first sample linked to a base; the base columns are laid out to the right
  // of it.
  std::int32_t x0 = 0;
  for (std::int32_t i = 1; i <= n; ++i)
    if (getSample(i).Ptr2Base > 0) {
      x0 = 3 * i;
      break;
    }

  img->TextOut(0, 45, "ChromMX:", orange);
  img->TextOut(0, 25, "CellMX:", green);

  std::int32_t k = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t x = 3 * i;
    const RSample s = getSample(i);
    img->SetPixel(x, y0 - s.SampleA / YDivider, Rgb(0, 63, 0));
    img->SetPixel(x, y0 - s.SampleC / YDivider, Rgb(255, 0, 0));
    img->SetPixel(x, y0 - s.SampleG / YDivider, Rgb(0, 0, 255));
    img->SetPixel(x, y0 - s.SampleT / YDivider, Rgb(192, 192, 192));
    const std::int32_t y = y0 - std::max({s.SampleA, s.SampleC, s.SampleG, s.SampleT}) / YDivider;
    if (s.Ptr2Base > 0) {
      // Numbers the linked samples as they come, which differs from the base number once a base
      // has no peak.
      ++k;
      // Bases stand 36 pixels apart: with x0 at 30, base 5 is at 210. The cap keeps the value
      // within 32 bits.
      const std::int32_t bx = static_cast<std::int32_t>(
          std::min<std::int64_t>(36 * std::int64_t(s.Ptr2Base) + x0, 1 << 30));
      const std::string letter(1, getBase(s.Ptr2Base));
      if (ShowArrows) img->Line(x, y, bx, 74, grey);
      img->TextOut(x, y - 17, letter, white);
      img->TextOut(x - 1, y - 32, IntegerToText(k), white);
      img->TextOut(bx - 3, 45, letter, orange);
      img->TextOut(bx - 3, 58, IntegerToText(k), purple);
    }
  }

  std::int64_t x = 1;
  std::int64_t nonGaps = 0;
  for (std::int32_t j = 1; j <= NrOfBases(); ++j) {
    const char c = getBase(j);
    if (c == '-') {
      // A gap is set 15 pixels after the previous letter and takes no place in the 36-pixel grid.
      // With x0 at 30, a base, a gap and a base stand at 66, 81 and 102.
      x += 15;
    } else {
      ++nonGaps;
      x = 36 * nonGaps + x0;
    }
    const std::int32_t xi = static_cast<std::int32_t>(std::min<std::int64_t>(x, 1 << 30));
    const TColor letterColor = c == '-' ? Rgb(255, 0, 0) : Rgb(0, 128, 0);
    const TColor numberColor = c == '-' ? Rgb(255, 0, 0) : green;
    img->TextOut(xi - 3, 25, std::string(1, c), letterColor);
    img->TextOut(xi - 3, 12, IntegerToText(j), numberColor);
  }
  return img;
}

bool TVexImport::DebugToBmpSave(const std::string& Path, bool ShowArrows,
                                std::int32_t YDivider) const {
  // An empty path puts the picture beside the source: run.ab1 gives run.bmp.
  const std::string target = Path.empty() ? WithExtension(ParentFileName, ".bmp") : Path;
  if (YDivider <= 0) YDivider = 10;
  return DebugToBmp(ShowArrows, YDivider)->SaveToFile(target);
}

bool TVexImport::SaveChromaAsBmp(const std::string& Nume) const {
  const std::int32_t n = NrOfSamples();
  // A picture 0 pixels wide is no picture any viewer opens.
  if (n < 1) return false;
  TRgbImage img(n, 300, clWhite);
  struct Channel {
    std::uint16_t RSample::*value;
    TColor color;
  };
  const Channel channels[] = {{&RSample::SampleA, Rgb(0, 128, 0)},
                              {&RSample::SampleC, Rgb(0, 0, 255)},
                              {&RSample::SampleG, clBlack},
                              {&RSample::SampleT, Rgb(255, 0, 0)}};
  for (const Channel& ch : channels) {
    std::int32_t px = 0;
    std::int32_t py = 230;
    for (std::int32_t i = 1; i <= n; ++i) {
      // The baseline is at 230 and a pixel stands for 30 units, so a height of 3000 is drawn at
      // 130 and one of 6900 reaches the top edge.
      const std::int32_t y = 230 - getSample(i).*ch.value / 30;
      img.Line(px, py, i, y, ch.color);
      px = i;
      py = y;
    }
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t b = getSample(i).Ptr2Base;
    if (b <= 0) continue;
    img.TextOut(i, 250, std::string(1, getBase(b)), clBlack);
    img.TextOut(i, 265, IntegerToText(b), clBlack);
  }
  return img.SaveToFile(Nume);
}

void TVexImport::FakeChroma(std::int32_t PeakHeight, bool Randomiz) {
  const std::int32_t n = NrOfBases();
  if (n < 1) return;
  std::int32_t w[5];
  // Five points on the rising part of a sine. For a height of 1000 they are 199, 389, 565, 717 and
  // 841, so the peak stays below PeakHeight.
  for (int k = 0; k < 5; ++k) w[k] = RoundHalfEven(PeakHeight * std::sin(0.2 * (k + 1)));

  for (std::int32_t i = 1; i <= n; ++i) setBaseGr(i, false);
  // If the good range is empty or inverted, its end moves to the last base.
  if (LastGoodBase() <= GoodQVStart()) SetLastGoodBase(n);
  // Each base gets 12 samples, with its peak at sample 12 * i. The product is formed in 64 bits
  // and then saturated, so it cannot wrap.
  const std::int64_t samples64 = 12 * std::int64_t(n);
  SetNrOfSamples(ToInt32(static_cast<std::uint64_t>(samples64)));
  for (std::int32_t s = 1; s <= NrOfSamples(); ++s) setSample(s, RSample{});
  FQVExist = true;

  const std::int32_t goodStart = GoodQVStart();
  const std::int32_t goodEnd = LastGoodBase();
  std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<std::int32_t> dist(0, 199);
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int64_t p = 12 * std::int64_t(i);
    // Reached when the sample count was saturated; the remaining bases get no peak.
    if (p > NrOfSamples()) break;
    // Both limits are excluded: for a range of 20 to 100, bases 21 to 99 get quality 30 and the
    // rest 10.
    const bool inner = goodStart < i && i < goodEnd;
    setBaseQV(i, inner ? 30 : 10);
    RSample peak = getSample(static_cast<std::int32_t>(p));
    peak.Ptr2Base = i;
    // Stored before the curve is drawn, because the loop below reads each sample back and changes
    // one channel of it, which keeps this link.
    setSample(static_cast<std::int32_t>(p), peak);

    const char c = getBase(i);
    std::int32_t v[5];
    if (c == 'N' || c == '-') {
      // Unknown bases and gaps get a low ramp from 10 to 50 that ignores PeakHeight; it is drawn
      // in the T channel.
      for (int k = 0; k < 5; ++k) v[k] = 10 * (k + 1);
    } else {
      std::int32_t r = 0;
      if (Randomiz) {
        // One offset from 0 to 199 shifts the whole peak, upwards inside the good range and
        // downwards outside it.
        r = dist(rng);
        if (!inner) r = -r;
      }
      for (int k = 0; k < 5; ++k) v[k] = std::clamp(w[k] + r, 0, 65535);  // the traces are 16-bit
    }
    std::uint16_t RSample::*channel = &RSample::SampleG;
    if (c == 'A')
      channel = &RSample::SampleA;
    else if (c == 'C')
      channel = &RSample::SampleC;
    else if (c == 'T' || c == 'N' || c == '-')
      channel = &RSample::SampleT;
    for (int k = 0; k < 5; ++k) {
      // The two halves mirror each other around a flat top at p and p + 1. For base 1 samples 8 to
      // 12 rise and 13 to 17 fall, and the next peak starts at 20, so neighbours do not overlap.
      const std::int64_t rising = p - 4 + k;
      const std::int64_t falling = p + 5 - k;
      for (std::int64_t s : {rising, falling}) {
        // The falling half of the last base runs past the end of the trace and is cut off. The
        // lowest sample used is 8, so no lower check is needed.
        if (s > NrOfSamples()) continue;
        RSample smp = getSample(static_cast<std::int32_t>(s));
        smp.*channel = static_cast<std::uint16_t>(v[k]);
        setSample(static_cast<std::int32_t>(s), smp);
      }
    }
  }
}

}  // namespace vexil
