/*
 * Reads and writes a single read record of an SFF file and derives clipped bases, average
 * qualities, a FASTA record and a quality graph from it. A record is a big-endian header with the
 * name, then flow values, flow indexes, bases and qualities, padded with zeros to a multiple of 8.
 * FlowsPerRead is not stored in the record, so it must be set before Read, and again after Clear,
 * which zeroes it. Read either loads the data section or steps over it; in the second case the
 * arrays stay empty, the derived values come out empty or 0, and Write refuses the record.
 */
#include "ReadSffSample.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "ByteOrder.h"
#include "ReadSecv.h"
#include "StreamBuff.h"
#include "VexilAnsi.h"
#include "VexilBitmap.h"
#include "VexilLog.h"

namespace vexil {

namespace {

// Two 16-bit lengths, the 32-bit base count and four 16-bit clip positions: 4 + 4 + 8 bytes. The
// name follows them.
constexpr std::int64_t kHeaderFixedBytes = 16;
constexpr TColor kGraphBackground = 0xFFD0D0;
constexpr TColor kGraphPen = 0x800000;

// num / den rounded to the nearest integer, halves to the even one (den > 0, num >= 0).
std::int64_t DivRoundHalfEven(std::int64_t num, std::int64_t den) {
  // Compares twice the remainder with den to stay in whole numbers. 7 / 2 gives q = 3 with a tie,
  // and 3 is odd, so 4; 5 / 2 gives q = 2 with a tie and stays 2.
  std::int64_t q = num / den;
  const std::int64_t r2 = 2 * (num % den);
  if (r2 > den || (r2 == den && q % 2 != 0)) ++q;
  return q;
}

// The default floating-point environment rounds to nearest, halves to even.
std::int64_t RoundHalfEven(double v) {
  return static_cast<std::int64_t>(std::nearbyint(v));
}

// 13 gives 16, and 16 stays 16. Callers pass the absolute stream position, so reader and writer
// agree on the padding when records begin on a multiple of 8.
std::int64_t PadTo8(std::int64_t pos) {
  return pos % 8 == 0 ? pos : pos + (8 - pos % 8);
}

bool WriteZeros(TWriteCachedStream& WStream, std::int64_t Count) {
  if (Count <= 0) return true;
  const std::string zeros(static_cast<std::size_t>(Count), '\0');
  return WStream.Write(zeros.data(), Count) == Count;
}

}  // namespace

TSFFRead::TSFFRead() {
  Clear();
  DoChecking = true;
}

// Leaves Log, Address and DoChecking as they are.
void TSFFRead::Clear() {
  Name.clear();
  ClearData();
  HdrLength = 0;
  NameLength = 0;
  FlowsPerRead = 0;
  NoOfBases = 0;
  ClipQualLeft = ClipQualRight = 0;
  ClipAdaptLeft = ClipAdaptRight = 0;
}

void TSFFRead::ClearData() {
  FBases.clear();
  FlowValues.clear();
  FlowIndex.clear();
  QVs.clear();
}

// Without a Log the message is dropped, and the caller has only the false result to go by.
void TSFFRead::Error(const std::string& Msg) const {
  if (Log) Log->AddError(Msg);
}

bool TSFFRead::DataSized() const {
  return FlowValues.size() == FlowsPerRead && FlowIndex.size() == NoOfBases &&
         FBases.size() == NoOfBases && QVs.size() == NoOfBases;
}

// ---- Reading ------------------------------------------------------------------------------

bool TSFFRead::Read(TReadCachedStream& RStream, bool readData) {
  // What the previous record left must never pass for this record's data.
  ClearData();
  // Taken before ReadHeader moves the stream, so it is the position of the header's first byte.
  Address = RStream.Position();
  if (!ReadHeader(RStream)) return false;
  return readData ? ReadData(RStream) : SkipData(RStream);
}

// The fields are stored before they are checked, so after a failure they can hold the refused
// values while Name is still that of an earlier record.
bool TSFFRead::ReadHeader(TReadCachedStream& RStream) {
  const std::int64_t start = RStream.Position();
  std::uint8_t h[kHeaderFixedBytes];
  if (RStream.Read(h, kHeaderFixedBytes) != kHeaderFixedBytes) {
    Error("Premature file end!");
    return false;
  }
  HdrLength = LoadBE16(h + 0);
  NameLength = LoadBE16(h + 2);
  NoOfBases = LoadBE32(h + 4);
  ClipQualLeft = LoadBE16(h + 8);
  ClipQualRight = LoadBE16(h + 10);
  ClipAdaptLeft = LoadBE16(h + 12);
  ClipAdaptRight = LoadBE16(h + 14);

  if (HdrLength == 0 || HdrLength > kSffMaxHdrLength) {
    Error("Invalid header length: " + std::to_string(HdrLength));
    return false;
  }
  if (NoOfBases == 0 || NoOfBases > kSffMaxBases) {
    Error("Invalid number of bases: " + std::to_string(NoOfBases));
    return false;
  }
  // A clip of 0 passes: ClipLeft and ClipRight take it as no clipping on that side.
  if (ClipAdaptRight > NoOfBases) {
    Error("Invalid right clip adapter: " + std::to_string(ClipAdaptRight));
    return false;
  }
  if (ClipAdaptLeft > NoOfBases) {
    Error("Invalid left clip adapter: " + std::to_string(ClipAdaptLeft));
    return false;
  }
  if (NameLength == 0) {
    Error("Invalid sample name length: " + std::to_string(NameLength));
    return false;
  }
  // The name must fit in the header, or the data section would begin inside it.
  if (HdrLength < kHeaderFixedBytes + NameLength) {
    Error("Invalid header length: " + std::to_string(HdrLength));
    return false;
  }
  std::string raw;
  if (!RStream.ReadChars(raw, NameLength)) {
    Error("File is damaged. Cannot read NameLength field!");
    return false;
  }
  Name = AnsiToText(raw);
  // Counted from the record's start, not from the end of the name, so header padding is skipped.
  // With start 1000, HdrLength 32 and NameLength 14 the name ends at 1030 and the data begins at
  // 1032. At least one base must follow, so a start at or past the file's end means a cut file.
  const std::int64_t dataStart = start + HdrLength;
  if (dataStart >= RStream.Size()) {
    Error("File is damaged. Cannot get header length!");
    return false;
  }
  RStream.SetPosition(dataStart);
  return true;
}

bool TSFFRead::ReadData(TReadCachedStream& RStream) {
  ClearData();
  // ReadChars never takes more than the stream still holds, so a forged count cannot make
  // a large allocation; a short section fails with its own message and leaves no data.
  std::string raw;
  if (!RStream.ReadChars(raw, 2 * static_cast<std::int64_t>(FlowsPerRead))) {
    Error("File is damaged! Cannot read flow values");
    return false;
  }
  RFlowValues flows(FlowsPerRead);
  // Flow values are two bytes each, high byte first: 01 2C is 300.
  for (std::size_t i = 0; i < flows.size(); ++i) flows[i] = LoadBE16(raw.data() + 2 * i);

  if (!RStream.ReadChars(raw, NoOfBases)) {
    Error("File is damaged! Cannot read flow index");
    return false;
  }
  RFlowIndex index(raw.begin(), raw.end());

  std::string bases;
  if (!RStream.ReadChars(bases, NoOfBases)) {
    Error("File is damaged! Cannot read bases!");
    return false;
  }

  if (!RStream.ReadChars(raw, NoOfBases)) {
    Error("File is damaged! Cannot read QVs!");
    return false;
  }
  // With DoChecking on, qualities above kSffMaxQV are lowered to it, and a later Write stores the
  // lowered values.
  RQV qvs(raw.begin(), raw.end());
  if (DoChecking)
    for (std::uint8_t& q : qvs) q = std::min(q, kSffMaxQV);

  // The members are filled only after all four sections were read, so they are either complete or
  // empty, which DataSized and Write depend on.
  FlowValues = std::move(flows);
  FlowIndex = std::move(index);
  FBases = std::move(bases);
  QVs = std::move(qvs);
  RStream.SetPosition(PadTo8(RStream.Position()));
  return true;
}

bool TSFFRead::SkipData(TReadCachedStream& RStream) {
  ClearData();
  // Flow values take two bytes each; index, base and quality take one byte each per base. 400
  // flows and 250 bases make 800 + 750 = 1550 bytes, so data starting at 1032 ends at 2582 and the
  // next record is sought at 2584.
  const std::int64_t len =
      2 * static_cast<std::int64_t>(FlowsPerRead) + 3 * static_cast<std::int64_t>(NoOfBases);
  RStream.SetPosition(PadTo8(RStream.Position() + len));
  return true;
}

// ---- Writing ------------------------------------------------------------------------------

bool TSFFRead::Write(TWriteCachedStream& WStream) {
  // A record whose arrays do not match its counts would write a data section its own
  // header contradicts.
  if (!DataSized()) return false;
  return WriteHeader(WStream) && WriteData(WStream);
}

// Uses the same offsets as ReadHeader. The stored lengths are written as they stand, so a changed
// Name does not alter NameLength by itself.
bool TSFFRead::WriteHeader(TWriteCachedStream& WStream) {
  try {
    std::uint8_t h[kHeaderFixedBytes];
    StoreBE16(h + 0, HdrLength);
    StoreBE16(h + 2, NameLength);
    StoreBE32(h + 4, NoOfBases);
    StoreBE16(h + 8, ClipQualLeft);
    StoreBE16(h + 10, ClipQualRight);
    StoreBE16(h + 12, ClipAdaptLeft);
    StoreBE16(h + 14, ClipAdaptRight);
    if (WStream.Write(h, kHeaderFixedBytes) != kHeaderFixedBytes) return false;
    // Exactly NameLength bytes, as the header says, whatever Name holds now.
    std::string name = TextToAnsi(Name);
    name.resize(NameLength, '\0');
    if (!WStream.WriteChars(name)) return false;
    // Fills the header up to HdrLength, where ReadHeader looks for the data: 32 - 16 - 14 leaves
    // two zeros.
    return WriteZeros(WStream,
                      static_cast<std::int64_t>(HdrLength) - kHeaderFixedBytes - NameLength);
  } catch (const std::exception&) {
    return false;
  }
}

bool TSFFRead::WriteData(TWriteCachedStream& WStream) {
  // Tested here as well, for a call that does not come through Write.
  if (!DataSized()) return false;
  try {
    std::string flows;
    flows.reserve(2 * FlowValues.size());
    for (std::uint16_t v : FlowValues) AppendBE16(flows, v);
    if (!WStream.WriteChars(flows)) return false;
    if (!WStream.WriteChars(std::string(FlowIndex.begin(), FlowIndex.end()))) return false;
    if (!WStream.WriteChars(FBases)) return false;
    if (!WStream.WriteChars(std::string(QVs.begin(), QVs.end()))) return false;
    const std::int64_t pos = WStream.Position();
    return WriteZeros(WStream, PadTo8(pos) - pos);
  } catch (const std::exception&) {
    return false;
  }
}

// Address and DoChecking are not taken over; the target keeps its own.
void TSFFRead::Assign(const TSFFRead& SffSample) {
  if (&SffSample == this) return;
  HdrLength = SffSample.HdrLength;
  NameLength = SffSample.NameLength;
  ClipAdaptLeft = SffSample.ClipAdaptLeft;
  ClipAdaptRight = SffSample.ClipAdaptRight;
  FBases = SffSample.FBases;
  FlowValues = SffSample.FlowValues;
  FlowIndex = SffSample.FlowIndex;
  NoOfBases = SffSample.NoOfBases;
  Name = SffSample.Name;
  QVs = SffSample.QVs;
  ClipQualLeft = SffSample.ClipQualLeft;
  ClipQualRight = SffSample.ClipQualRight;
  Log = SffSample.Log;
  FlowsPerRead = SffSample.FlowsPerRead;
}

// ---- Derived values -----------------------------------------------------------------------

std::int32_t TSFFRead::ClipLeft() const {
  // Positions are 1-based and the stricter clip wins. The 1 stands in when both clips are 0.
  return std::max<std::int32_t>({1, ClipAdaptLeft, ClipQualLeft});
}

std::int32_t TSFFRead::ClipRight() const {
  const std::int64_t n =
      std::min<std::int64_t>(NoOfBases, std::numeric_limits<std::int32_t>::max());
  // A right clip of 0 means none and becomes the base count: with 250 bases, a quality clip of 0
  // and an adapter clip of 240, the result is 240. ReadHeader checks only the adapter clips
  // against the count, so the minimum with n is what bounds the quality clip.
  const std::int64_t q = ClipQualRight == 0 ? n : ClipQualRight;
  const std::int64_t a = ClipAdaptRight == 0 ? n : ClipAdaptRight;
  return static_cast<std::int32_t>(std::min({q, a, n}));
}

std::string TSFFRead::GoodBases() const {
  const std::int64_t from = ClipLeft();
  const std::int64_t to =
      std::min<std::int64_t>(ClipRight(), static_cast<std::int64_t>(FBases.size()));
  // Happens when the clips cross or the bases were skipped in reading. Otherwise both ends are
  // included: 5 to 240 is substr(4, 236), 236 bases.
  if (to < from) return std::string();
  return FBases.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
}

std::int32_t TSFFRead::NoOfGoodBases() const {
  return static_cast<std::int32_t>(GoodBases().size());
}

// Covers the clipped ends too, unlike AverageQV. A mean of bytes cannot exceed 255, so the cast
// loses nothing.
std::uint8_t TSFFRead::AverageQVAll() const {
  const std::size_t n = std::min<std::size_t>(NoOfBases, QVs.size());
  if (n == 0) return 0;
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += QVs[i];
  return static_cast<std::uint8_t>(DivRoundHalfEven(sum, static_cast<std::int64_t>(n)));
}

std::int32_t TSFFRead::AverageQV() const {
  const std::int64_t from = ClipLeft();
  const std::int64_t to =
      std::min<std::int64_t>(ClipRight(), static_cast<std::int64_t>(QVs.size()));
  if (to < from) return 0;
  std::int64_t sum = 0;
  // The clip positions are 1-based, hence i - 1. Two qualities 30 and 31 sum to 61, and the tie
  // goes to the even 30.
  for (std::int64_t i = from; i <= to; ++i) sum += QVs[static_cast<std::size_t>(i - 1)];
  return static_cast<std::int32_t>(DivRoundHalfEven(sum, to - from + 1));
}

// The new record has neither a file name nor a FileType, so its Save returns false; SaveAsFasta
// with a name sets both. An exception is logged and then passed on to the caller.
std::unique_ptr<TSimpleSeqObj> TSFFRead::AsFasta(bool Trim) const {
  auto fasta = std::make_unique<TSimpleSeqObj>();
  try {
    fasta->SetComment(Name + ".   Average quality: " + std::to_string(AverageQV()));
    fasta->SetBases(Trim ? GoodBases() : FBases);
  } catch (const std::exception& e) {
    Error(std::string("Error saving as fasta. ") + e.what());
    throw;
  }
  return fasta;
}

std::unique_ptr<TRgbImage> TSFFRead::BuildQVGraph(std::int32_t ChromaWidth,
                                                  std::int32_t ChromaHeight) const {
  auto bmp = std::make_unique<TRgbImage>(ChromaWidth, ChromaHeight, kGraphBackground);
  // Tested before the divisions below, which need sizes above zero; the caller still gets an image
  // object.
  if (ChromaWidth <= 0 || ChromaHeight <= 0) return bmp;
  const std::size_t n = std::min<std::size_t>(NoOfBases, QVs.size());
  if (n == 0) return bmp;
  const double step = static_cast<double>(n) / ChromaWidth;
  // The full height stands for quality 100. At a height of 200 the scale is 0.5, so quality 40
  // rises 80 pixels and is drawn at y = 120.
  const double scale = 100.0 / ChromaHeight;
  std::int32_t penX = 0;
  std::int32_t penY = ChromaHeight;
  // p = x * step stays below n exactly for x < ChromaWidth: one point per pixel column.
  for (std::int32_t x = 0; x < ChromaWidth; ++x) {
    const double p = x * step;
    if (p >= static_cast<double>(n)) break;
    // Rounding can reach n, one past the last quality. With 250 bases on 500 pixels, x = 499 gives
    // 249.5, which rounds to 250 and is held at 249.
    const std::size_t idx =
        std::min<std::size_t>(static_cast<std::size_t>(RoundHalfEven(p)), n - 1);
    const std::int64_t y = ChromaHeight - RoundHalfEven(QVs[idx] / scale);
    const auto yy = static_cast<std::int32_t>(y);
    bmp->Line(penX, penY, x, yy, kGraphPen);
    penX = x;
    penY = yy;
  }
  return bmp;
}

}  // namespace vexil
