#pragma once
// One read record of an SFF flowgram file: its read header (clip points and name) and its
// data section (flowgram values, flow index per base, bases and quality values). Big-endian,
// each record padded to a stream position that is a multiple of 8. The file's common header
// is the caller's: it sets FlowsPerRead before reading records.
//
// A record never mixes two reads: every Read starts by emptying the data section, so a read
// whose data was skipped holds a header and no bases. The accessors look only at the data
// the record actually holds.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexil {

class TRamLog;
class TReadCachedStream;
class TWriteCachedStream;
class TSimpleSeqObj;
class TRgbImage;

using RFlowValues = std::vector<std::uint16_t>;
using RFlowIndex = std::vector<std::uint8_t>;
using RQV = std::vector<std::uint8_t>;

// Limits a read header must keep.
inline constexpr std::uint16_t kSffMaxHdrLength = 255;
inline constexpr std::uint32_t kSffMaxBases = 3000;
inline constexpr std::uint8_t kSffMaxQV = 40;

class TSFFRead {
 public:
  TSFFRead();

  // Empties the name, the bases and the three arrays and zeroes the header values and
  // FlowsPerRead; DoChecking, Address and Log stay.
  void Clear();

  // Address := the stream position, then the header; with readData the data section is
  // read, otherwise skipped (the record then holds no bases). False on the first problem,
  // with one error line in Log; the stream stays where the failed step left it.
  bool Read(TReadCachedStream& RStream, bool readData);
  // WriteHeader, then WriteData. False (nothing written) when the arrays do not have the
  // sizes FlowsPerRead and NoOfBases give them.
  bool Write(TWriteCachedStream& WStream);

  bool ReadHeader(TReadCachedStream& RStream);
  bool ReadData(TReadCachedStream& RStream);
  // Moves past the data section without reading it.
  bool SkipData(TReadCachedStream& RStream);
  // The 16 header bytes, NameLength bytes of the name (cut or zero-filled to that length) and
  // zero bytes up to HdrLength.
  bool WriteHeader(TWriteCachedStream& WStream);
  // The data section and zero bytes to the next multiple of 8.
  bool WriteData(TWriteCachedStream& WStream);

  // Copies the header, the data and the reference to the log; DoChecking and Address stay.
  void Assign(const TSFFRead& SffSample);

  // 1-based base numbers of the good region: the largest of 1 and the two left clips, the
  // smallest of the two right clips and NoOfBases (a clip of 0 counts as NoOfBases).
  std::int32_t ClipLeft() const;
  std::int32_t ClipRight() const;
  // Bases ClipLeft..ClipRight, both included.
  std::string GoodBases() const;
  std::int32_t NoOfGoodBases() const;
  // Mean of all quality values, rounded half to even; 0 without any.
  std::uint8_t AverageQVAll() const;
  // Mean of the quality values of bases ClipLeft..ClipRight, rounded half to even; 0 when
  // that range holds none.
  std::int32_t AverageQV() const;

  // A text sequence with the comment "> <Name>.   Average quality: <AverageQV>" and the good
  // bases (Trim) or all bases. An exception is logged and passed on.
  std::unique_ptr<TSimpleSeqObj> AsFasta(bool Trim) const;
  // The quality values as a line graph, one point per pixel column, QV 100 at the top edge.
  // A width or height of 0 or less gives an empty picture.
  std::unique_ptr<TRgbImage> BuildQVGraph(std::int32_t ChromaWidth,
                                          std::int32_t ChromaHeight) const;

  const std::string& Bases() const { return FBases; }
  void SetBases(const std::string& Value) { FBases = Value; }

  std::uint16_t HdrLength = 0;  // 16 + NameLength, padded to 8
  std::uint16_t NameLength = 0;
  RFlowValues FlowValues;  // FlowsPerRead values
  RFlowIndex FlowIndex;    // NoOfBases values
  bool DoChecking = true;  // clamp quality values to 40 while reading
  std::string Name;        // UTF-8; Windows-1252 in the file
  std::uint16_t FlowsPerRead = 0;
  std::uint32_t NoOfBases = 0;
  RQV QVs;  // base i (from 1) has entry i - 1
  std::uint16_t ClipQualLeft = 0;
  std::uint16_t ClipQualRight = 0;
  std::uint16_t ClipAdaptLeft = 0;
  std::uint16_t ClipAdaptRight = 0;
  std::int64_t Address = 0;  // stream position of the record's read header
  TRamLog* Log = nullptr;    // not owned; messages are dropped without one

 private:
  void Error(const std::string& Msg) const;
  void ClearData();
  bool DataSized() const;

  std::string FBases;
};

}  // namespace vexil
