#include "ReadSCF.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <new>
#include <vector>

#include "ByteOrder.h"
#include "VexilAnsi.h"
#include "VexilDNA.h"
#include "VexilErrors.h"
#include "VexilTPU.h"

namespace vexil {
namespace {

constexpr std::size_t kHeaderSize = 128;
// Files below this size are only read when every block they declare lies inside them: the
// writer itself makes such files (a few bases, no traces).
constexpr std::size_t kMinFullSize = 512;

const char* const kMsgNoFile = "  File does not exist";
const char* const kMsgInvalid =
    "  Invalid SCF file. Please send the file to us and we will try to recover it.";
const char* const kMsgTooSmall = "  Invalid file! The file is too small.";
const char* const kMsgAbif =
    "  This is an ABI file with wrong extension.\r\nPlease correct your file name and try again.";
const char* const kMsgNotScf =
    "  This is not a valid SCF file!\r\nYou can send this file to us and we will run a diagnostic "
    "on it.";
const char* const kMsgOldVersion =
    "  SCF version below 3.00 detected! Only SCF v3.00 or higher is supported.";
const char* const kMsgEmpty = "  Sample file is empty!";
const char* const kMsgBadBases = "  Invalid bases detected and automatically fixed.";

bool SameMagicIgnoringCase(const std::array<char, 4>& magic) {
  for (std::size_t i = 0; i < 4; ++i) {
    char c = magic[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScfMagic[i]) return false;
  }
  return true;
}

bool IsValidBaseChar(char c) {
  switch (c) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'G':
    case 'H':
    case 'K':
    case 'M':
    case 'R':
    case 'S':
    case 'T':
    case 'U':
    case 'V':
    case 'W':
    case 'Y':
    case 'a':
    case 'b':
    case 'c':
    case 'd':
    case 'g':
    case 'h':
    case 'k':
    case 'm':
    case 'r':
    case 's':
    case 't':
    case 'u':
    case 'v':
    case 'w':
    case 'y':
    case '\0': return true;
    default: return false;
  }
}

// The numeric fields after the magic, in file order, as the header keeps them.
void ReadHeaderFields(TVexilStream& s, RHeaderSCF& h) {
  h.NoOfSamples = s.ReadRevInt();
  h.SamplesOffset = s.ReadRevInt();
  h.NoOfBases = s.ReadRevInt();
  h.ClipLeft = s.ReadRevInt();
  h.ClipRight = s.ReadRevInt();
  h.BasesOffset = s.ReadRevInt();
  h.CommentsSize = s.ReadRevInt();
  h.CommentsOffset = s.ReadRevInt();
  s.ReadBuffer(h.Version.data(), 4);
  h.SampleSize = s.ReadRevInt();
  h.Code_set = s.ReadRevInt();
  h.PrivateSize = s.ReadRevInt();
  h.PrivateOffset = s.ReadRevInt();
  for (auto& v : h.Spare) v = s.ReadRevInt();
  if (h.SampleSize == 0 || h.SampleSize > 2) h.SampleSize = 1;
}

// A block of len bytes at off lies inside a file of the given size (an empty block always
// does). 64-bit sums, so that no offset can wrap round.
bool BlockInside(std::uint64_t fileSize, std::uint64_t off, std::uint64_t len) {
  return len == 0 || (off <= fileSize && len <= fileSize - off);
}

std::uint64_t SamplesBlockSize(const RHeaderSCF& h) {
  return std::uint64_t(h.NoOfSamples) * h.SampleSize * 4;
}
std::uint64_t BasesBlockSize(const RHeaderSCF& h) {
  return std::uint64_t(h.NoOfBases) * 12;
}

bool TraceAndBaseBlocksInside(std::uint64_t fileSize, const RHeaderSCF& h) {
  return BlockInside(fileSize, h.SamplesOffset, SamplesBlockSize(h)) &&
         BlockInside(fileSize, h.BasesOffset, BasesBlockSize(h));
}

// A short file is read only when its header is whole and every block it declares lies in it.
bool ShortFileIsWhole(const std::string& data) {
  if (data.size() < kHeaderSize) return false;
  TVexilStream s(data.substr(0, kHeaderSize));
  RHeaderSCF h;
  s.ReadBuffer(h.MagicNumber.data(), 4);
  ReadHeaderFields(s, h);
  const std::uint64_t size = data.size();
  return TraceAndBaseBlocksInside(size, h) && BlockInside(size, h.CommentsOffset, h.CommentsSize) &&
         BlockInside(size, h.PrivateOffset, h.PrivateSize);
}

// The byte at pos; bytes beyond the end of the file count as 0.
std::uint8_t ByteAt(const std::string& data, std::uint64_t pos) {
  return pos < data.size() ? static_cast<std::uint8_t>(data[pos]) : 0;
}

std::uint16_t TraceValue(const TWordTrace& t, std::size_t i) {
  return i < t.size() ? t[i] : 0;
}

// The blocks a header declares must tile the file as a writer lays them out. A trace or base
// block that overlaps another block or the header would be read as another layout: the file
// is refused (the text of its error line is returned). Bytes left out between two blocks, or
// an overlap of the blocks the read does not take, are warned about.
std::string CheckLayout(const RHeaderSCF& h, TRamLog& log) {
  struct RBlock {
    const char* Name;
    std::uint64_t From, Size;
    bool Read;  // part of the sample
  };
  const RBlock blocks[] = {{"header", 0, kHeaderSize, true},
                           {"trace block", h.SamplesOffset, SamplesBlockSize(h), true},
                           {"base block", h.BasesOffset, BasesBlockSize(h), true},
                           {"comment block", h.CommentsOffset, h.CommentsSize, false},
                           {"private block", h.PrivateOffset, h.PrivateSize, false}};
  for (std::size_t i = 0; i < std::size(blocks); ++i)
    for (std::size_t j = i + 1; j < std::size(blocks); ++j) {
      const RBlock &a = blocks[i], &b = blocks[j];
      if (a.Size == 0 || b.Size == 0 || !(a.From < b.From + b.Size && b.From < a.From + a.Size))
        continue;
      const std::string what = std::string("the ") + a.Name + " overlaps the " + b.Name;
      if ((a.Read && i > 0) || b.Read) return "  Invalid SCF file: " + what + ".";
      log.AddWarn("  Damaged SCF header: " + what + ".");
    }
  // Header, traces, bases and comments follow one another; the private block may lie anywhere.
  std::vector<const RBlock*> order;
  for (std::size_t i = 0; i < 4; ++i)
    if (blocks[i].Size > 0) order.push_back(&blocks[i]);
  std::sort(order.begin(), order.end(),
            [](const RBlock* a, const RBlock* b) { return a->From < b->From; });
  for (std::size_t k = 1; k < order.size(); ++k) {
    const std::uint64_t end = order[k - 1]->From + order[k - 1]->Size;
    if (order[k]->From > end)
      log.AddWarn("  Damaged SCF header: the " + std::to_string(order[k]->From - end) +
                  " bytes between the " + order[k - 1]->Name + " and the " + order[k]->Name +
                  " are not read.");
  }
  return {};
}

}  // namespace

namespace {

// Both running-sum passes of the delta coding in one sweep (the second pass at i needs only
// the first pass at i): the next delta in, the next trace value out.
struct TDeltaDecoder {
  std::int32_t first = 0, second = 0;
  std::int16_t Next(std::int32_t delta) {
    first += delta;
    if (first > 32767 || first < -32768) first = 0;
    second += first;
    if (second > 32767 || second < 0) second = 0;
    return static_cast<std::int16_t>(second);
  }
};

}  // namespace

void DecodeDeltas(TDiskTrace& x) {
  TDeltaDecoder d;
  for (auto& v : x) v = d.Next(v);
}

void EncodeDeltas(TDiskTrace& x) {
  for (int pass = 0; pass < 2; ++pass) {
    std::int32_t previous = 0;
    for (auto& v : x) {
      std::int32_t d = std::int32_t(v) - previous;
      if (d > 32767 || d < -32768) d = 0;
      previous = v;
      v = static_cast<std::int16_t>(d);
    }
  }
}

TScfObj::TScfObj() {
  Clear();
}

void TScfObj::Clear() {
  H = RHeaderSCF{};
  FFileName.clear();
  Comments.clear();
  PrivateData.clear();
  Log.Clear();
  // Emptied rather than kept, so a reused object never shows the bases of an earlier file.
  TraceA.clear();
  TraceC.clear();
  TraceG.clear();
  TraceT.clear();
  BaseArray.assign(1, TBase_v30{});
}

void TScfObj::SetNrOfBases(std::uint32_t value) {
  if (value == H.NoOfBases) return;
  H.NoOfBases = value;
  BaseArray.resize(std::size_t(value) + 1);
}

void TScfObj::SetNrOfSamples(std::uint32_t value) {
  if (value == H.NoOfSamples) return;
  H.NoOfSamples = value;
  for (auto* t : {&TraceA, &TraceC, &TraceG, &TraceT}) t->resize(value);
}

std::string TScfObj::Bases() const {
  std::string s;
  const std::size_t n =
      std::min<std::size_t>(H.NoOfBases, BaseArray.empty() ? 0 : BaseArray.size() - 1);
  s.reserve(n);
  for (std::size_t i = 1; i <= n; ++i) s += BaseArray[i].Base;
  return s;
}

bool TScfObj::ReadHeader(TVexilStream& stream) {
  stream.SetPosition(0);
  stream.ReadBuffer(H.MagicNumber.data(), 4);
  if (!SameMagicIgnoringCase(H.MagicNumber)) return false;
  ReadHeaderFields(stream, H);
  if (std::uint64_t(stream.Size()) < std::uint64_t(H.CommentsOffset) + H.CommentsSize) return false;
  stream.SetPosition(H.CommentsOffset);
  Comments = stream.ReadStringU(static_cast<int>(H.CommentsSize));
  return true;
}

void TScfObj::ReadSamples(const TVexilStream& stream) {
  const std::string& data = stream.Bytes();
  const std::uint64_t n = H.NoOfSamples;
  const std::uint64_t width = H.SampleSize;  // 1 or 2 once the header is read
  if (!BlockInside(data.size(), H.SamplesOffset, SamplesBlockSize(H)))
    throw EReadError("Stream read error");
  // Each value is decoded as it is read, with no copy of the raw deltas in between.
  const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + H.SamplesOffset;
  for (TWordTrace* trace : {&TraceA, &TraceC, &TraceG, &TraceT}) {
    trace->resize(n);
    TDeltaDecoder d;
    for (std::uint64_t i = 0; i < n; ++i, p += width) {
      // One byte per value is the low byte of a signed delta, so it is sign-extended.
      const std::int32_t delta = width == 1
                                     ? std::int32_t(static_cast<std::int8_t>(p[0]))
                                     : std::int32_t(static_cast<std::int16_t>((p[0] << 8) | p[1]));
      (*trace)[i] = static_cast<std::uint16_t>(d.Next(delta));
    }
  }
}

bool TScfObj::ReadBases(const TVexilStream& stream) {
  const std::string& data = stream.Bytes();
  const std::uint64_t n = H.NoOfBases;
  std::uint64_t pos = H.BasesOffset;
  std::uint32_t previous = 0;
  bool backwards = false;
  for (std::uint64_t i = 1; i <= n; ++i, pos += 4) {
    std::uint32_t v = (std::uint32_t(ByteAt(data, pos)) << 24) |
                      (std::uint32_t(ByteAt(data, pos + 1)) << 16) |
                      (std::uint32_t(ByteAt(data, pos + 2)) << 8) | ByteAt(data, pos + 3);
    if (v == previous && previous < H.NoOfSamples) v = previous + 1;
    // A peak must name a trace sample: clamp into 1..NrOfSamples (0 stays when there are none).
    if (v > H.NoOfSamples) v = H.NoOfSamples;
    if (v == 0 && H.NoOfSamples > 0) v = 1;
    backwards = backwards || v < previous;
    BaseArray[i].Ptr2Smpl = v;
    previous = v;
  }
  if (backwards) {
    // One damaged peak index would otherwise put its base, and every base an assembly aligns
    // by it, at the wrong place in the trace.
    std::vector<std::int64_t> peaks(std::size_t(n) + 1, 0);
    for (std::uint64_t i = 1; i <= n; ++i) peaks[i] = BaseArray[i].Ptr2Smpl;
    const RPeakShare before = MostSharedPeak(peaks);
    Log.AddWarn("  " + BackwardPeakText(RepairBackwardPeaks(peaks, H.NoOfSamples), "base"));
    for (std::uint64_t i = 1; i <= n; ++i)
      BaseArray[i].Ptr2Smpl = static_cast<std::uint32_t>(peaks[i]);
    // A repair that leaves most bases on one sample keeps nothing of the file's map.
    const RPeakShare after = MostSharedPeak(std::move(peaks));
    if (n >= kScfMinBases && after.Bases * 2 > n && before.Bases * 2 <= n) {
      Log.AddError("  Invalid SCF file: after the repair of the peak indexes " +
                   std::to_string(after.Bases) + " of " + std::to_string(n) +
                   " bases point at sample " + std::to_string(after.Sample) + ".");
      return false;
    }
  }
  auto readRun = [&](auto member) {
    for (std::uint64_t i = 1; i <= n; ++i, ++pos) BaseArray[i].*member = ByteAt(data, pos);
  };
  readRun(&TBase_v30::prob_A);
  readRun(&TBase_v30::prob_C);
  readRun(&TBase_v30::prob_G);
  readRun(&TBase_v30::prob_T);
  int invalid = 0;
  for (std::uint64_t i = 1; i <= n; ++i, ++pos) {
    const char c = static_cast<char>(ByteAt(data, pos));
    // N itself is counted too, so a file with unknown calls is always reported.
    if (IsValidBaseChar(c)) {
      BaseArray[i].Base = c;
    } else {
      BaseArray[i].Base = 'N';
      ++invalid;
    }
  }
  if (invalid > 0) Log.AddWarn(kMsgBadBases);
  for (std::size_t k = 0; k < 3; ++k)
    for (std::uint64_t i = 1; i <= n; ++i, ++pos) BaseArray[i].Spare[k] = ByteAt(data, pos);
  return true;
}

bool TScfObj::LoadFromFile(const std::string& fullFileName) {
  Clear();
  // "Please send the file to us" is for a file that was read and is damaged: one that cannot
  // be read says why.
  bool missing = false;
  const std::string problem = FileReadProblem(fullFileName, &missing);
  if (!problem.empty()) {
    Log.AddError(missing ? kMsgNoFile : "  " + problem + ".");
    return false;
  }
  FFileName = fullFileName;
  try {
    TVexilStream stream;
    stream.LoadFromFile(fullFileName);
    const std::uint64_t size = stream.Size();
    if (size < kMinFullSize && !ShortFileIsWhole(stream.Bytes())) {
      Log.AddError(kMsgTooSmall);
      return false;
    }
    if (!ReadHeader(stream)) {
      if (std::string_view(H.MagicNumber.data(), 4) == "abif")
        Log.AddError(kMsgAbif);
      else
        Log.AddError(kMsgNotScf);
      return false;
    }
    const std::string version = H.VersionText();
    if (version < std::string("3.00")) {
      Log.AddError(kMsgOldVersion);
      return false;
    }
    // Counts from the header size the arrays: they must describe bytes the file really has.
    if (!TraceAndBaseBlocksInside(size, H))
      throw EReadError("SCF block beyond the end of the file");
    const std::string refused = CheckLayout(H, Log);
    if (!refused.empty()) {
      Log.AddError(refused);
      return false;
    }
    // The repairs the format prescribes are kept, each with its line.
    const std::uint32_t sampleSize =
        LoadBE32(reinterpret_cast<const unsigned char*>(stream.Bytes().data()) + 40);
    if (sampleSize != H.SampleSize)
      Log.AddWarn("  Damaged SCF header: the sample size " + std::to_string(sampleSize) +
                  " is not 1 or 2; the traces are read with 1 byte per value.");
    if (version != "3.00" && version != "3.10")
      Log.AddWarn("  SCF version " + AnsiToText(version) +
                  " is not known; the file is read as version " +
                  (version < std::string("3.10") ? "3.00." : "3.10."));
    BaseArray.assign(std::size_t(H.NoOfBases) + 1, TBase_v30{});
    ReadSamples(stream);
    if (!ReadBases(stream)) return false;
    if (H.PrivateSize > 0) {
      if (!BlockInside(size, H.PrivateOffset, H.PrivateSize)) throw EReadError("Stream read error");
      stream.SetPosition(H.PrivateOffset);
      PrivateData = stream.ReadString(static_cast<int>(H.PrivateSize));
    }
    const bool result = H.NoOfBases >= kScfMinBases;
    if (!result) Log.AddError(kMsgEmpty);
    Log.AddVerb("  File version: " + AnsiToText(version));
    return result;
  } catch (const EFileOpenError& e) {
    Log.AddError(std::string("  ") + e.what());
    return false;
  } catch (const std::bad_alloc&) {
    Log.AddError("  " + std::string(kNoMemoryForFile) + ".");
    return false;
  } catch (const std::exception&) {
    Log.AddError(kMsgInvalid);
    return false;
  }
}

bool TScfObj::SaveToFile(const std::string& fullFileName) {
  if (H.SampleSize != 1 && H.SampleSize != 2) H.SampleSize = 1;
  for (std::size_t i = 0; i < 4; ++i) H.MagicNumber[i] = kScfMagic[i];
  FFileName = fullFileName;
  Comments += ' ';
  const std::string commentBytes = TextToAnsi(Comments);

  const std::uint64_t n = H.NoOfSamples;
  const std::uint64_t nb = H.NoOfBases;
  const std::uint64_t basesOffset = kHeaderSize + n * H.SampleSize * 4;
  const std::uint64_t commentsOffset = basesOffset + 12 * nb;
  const std::uint64_t end = commentsOffset + commentBytes.size();
  if (end > std::numeric_limits<std::uint32_t>::max())
    throw EWriteError("Cannot write \"" + fullFileName + "\": too large for an SCF file");

  RHeaderSCF h = H;
  h.SamplesOffset = kHeaderSize;
  h.BasesOffset = static_cast<std::uint32_t>(basesOffset);
  h.CommentsOffset = static_cast<std::uint32_t>(commentsOffset);
  h.CommentsSize = static_cast<std::uint32_t>(commentBytes.size());
  h.PrivateSize = 0;
  h.PrivateOffset = static_cast<std::uint32_t>(end);

  std::string out;
  out.reserve(static_cast<std::size_t>(end));
  out.append(h.MagicNumber.data(), 4);
  for (std::uint32_t v : {h.NoOfSamples, h.SamplesOffset, h.NoOfBases, h.ClipLeft, h.ClipRight,
                          h.BasesOffset, h.CommentsSize, h.CommentsOffset})
    AppendBE32(out, v);
  out.append(h.Version.data(), 4);
  for (std::uint32_t v : {h.SampleSize, h.Code_set, h.PrivateSize, h.PrivateOffset})
    AppendBE32(out, v);
  for (std::uint32_t v : h.Spare) AppendBE32(out, v);

  TDiskTrace x;
  for (const TWordTrace* t : {&TraceA, &TraceC, &TraceG, &TraceT}) {
    x.resize(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<std::int16_t>(TraceValue(*t, i));
    EncodeDeltas(x);
    for (std::int16_t v : x) {
      if (H.SampleSize == 1)
        out += static_cast<char>(static_cast<std::uint16_t>(v) & 0xFF);
      else
        AppendBE16(out, static_cast<std::uint16_t>(v));
    }
  }

  auto base = [&](std::size_t i) -> TBase_v30 {
    return i < BaseArray.size() ? BaseArray[i] : TBase_v30{};
  };
  for (std::size_t i = 1; i <= nb; ++i) AppendBE32(out, base(i).Ptr2Smpl);
  for (std::size_t i = 1; i <= nb; ++i) out += static_cast<char>(base(i).prob_A);
  for (std::size_t i = 1; i <= nb; ++i) out += static_cast<char>(base(i).prob_C);
  for (std::size_t i = 1; i <= nb; ++i) out += static_cast<char>(base(i).prob_G);
  for (std::size_t i = 1; i <= nb; ++i) out += static_cast<char>(base(i).prob_T);
  for (std::size_t i = 1; i <= nb; ++i) out += base(i).Base;
  for (std::size_t k = 0; k < 3; ++k)
    for (std::size_t i = 1; i <= nb; ++i) out += static_cast<char>(base(i).Spare[k]);
  out += commentBytes;

  if (!SaveStringToFile(fullFileName, out, true))
    throw EWriteError("Cannot write file \"" + fullFileName + "\"");
  return true;
}

}  // namespace vexil
