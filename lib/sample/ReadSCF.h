#pragma once
// SCF version 3 trace files: one file held in memory, read with its repairs and written back.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VexilLog.h"
#include "VexilStreamHelper.h"

namespace vexil {

// The 128-byte file header. On disk every numeric field is a big-endian 32-bit value and the
// two character fields are 4 raw bytes; it is read and written field by field.
struct RHeaderSCF {
  std::array<char, 4> MagicNumber{};
  std::uint32_t NoOfSamples = 0;
  std::uint32_t SamplesOffset = 0;
  std::uint32_t NoOfBases = 0;
  std::uint32_t ClipLeft = 0;
  std::uint32_t ClipRight = 0;
  std::uint32_t BasesOffset = 0;
  std::uint32_t CommentsSize = 0;
  std::uint32_t CommentsOffset = 0;
  std::array<char, 4> Version{};
  std::uint32_t SampleSize = 0;
  std::uint32_t Code_set = 0;
  std::uint32_t PrivateSize = 0;
  std::uint32_t PrivateOffset = 0;
  std::array<std::uint32_t, 18> Spare{};

  // The four version bytes as they stand (they need not be printable).
  std::string VersionText() const { return std::string(Version.data(), Version.size()); }
  // Stores the first four bytes of the text, padded with NUL.
  void SetVersionText(std::string_view v) {
    Version.fill('\0');
    for (std::size_t i = 0; i < Version.size() && i < v.size(); ++i) Version[i] = v[i];
  }
};
static_assert(sizeof(RHeaderSCF) == 128, "RHeaderSCF mirrors the 128-byte SCF header");

// One base: its peak (a trace sample number), the four confidences, the letter, 3 spare bytes.
struct TBase_v30 {
  std::uint32_t Ptr2Smpl = 0;
  std::uint8_t prob_A = 0;
  std::uint8_t prob_C = 0;
  std::uint8_t prob_G = 0;
  std::uint8_t prob_T = 0;
  char Base = '\0';
  std::array<std::uint8_t, 3> Spare{};
};
static_assert(sizeof(TBase_v30) == 12, "TBase_v30 holds the 12 bytes an SCF file keeps per base");

using TWordTrace = std::vector<std::uint16_t>;
using TDiskTrace = std::vector<std::int16_t>;
using TBaseArray = std::vector<TBase_v30>;

// The magic that starts every SCF file.
inline constexpr std::string_view kScfMagic = ".scf";
// The fewest bases a file may hold to be read as a sample; writers that choose what to keep
// check against it, so that everything they write reads back.
inline constexpr std::uint32_t kScfMinBases = 3;

// Two running-sum passes turn the stored second differences back into trace values in
// 0..32767; a sum that leaves its range restarts from 0 at that sample.
void DecodeDeltas(TDiskTrace& x);
// The inverse: two difference passes; a difference outside the 16-bit range becomes 0.
void EncodeDeltas(TDiskTrace& x);

class TScfObj {
 public:
  TScfObj();
  ~TScfObj() = default;
  TScfObj(const TScfObj&) = delete;
  TScfObj& operator=(const TScfObj&) = delete;

  // Zeroes the header and empties the file name, the comment, the private block, the log
  // and the trace and base arrays (BaseArray keeps its empty element 0).
  void Clear();

  // True when the file was read and holds more than 2 bases. Every problem found, and every
  // repair made, is a line in Log; nothing is shown to the user.
  bool LoadFromFile(const std::string& fullFileName);

  // Writes an SCF 3.00 layout: header, traces, bases, comment block (Comments gets a
  // trailing blank first). Throws EWriteError when the file cannot be created or written.
  bool SaveToFile(const std::string& fullFileName);

  // The letters of bases 1..NrOfBases.
  std::string Bases() const;

  const std::string& FileName() const { return FFileName; }

  std::uint32_t NrOfBases() const { return H.NoOfBases; }
  // Resizes BaseArray to value + 1 elements when the value changes; existing elements stay,
  // new ones are zero.
  void SetNrOfBases(std::uint32_t value);

  std::uint32_t NrOfSamples() const { return H.NoOfSamples; }
  // Resizes the four traces to value elements when the value changes.
  void SetNrOfSamples(std::uint32_t value);

  RHeaderSCF H;
  TWordTrace TraceA, TraceC, TraceG, TraceT;  // 0-based, NrOfSamples values each
  TBaseArray BaseArray;                       // 1-based, element 0 carries nothing
  std::string Comments;                       // text (UTF-8)
  std::string PrivateData;                    // raw bytes
  TRamLog Log;

 private:
  bool ReadHeader(TVexilStream& stream);
  void ReadSamples(const TVexilStream& stream);
  // False, with its error line, when the repair of the peaks leaves most bases on one sample.
  bool ReadBases(const TVexilStream& stream);

  std::string FFileName;
};

}  // namespace vexil
