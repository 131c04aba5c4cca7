#pragma once
// The sample as an item of a project: its file identity, dates, project flags and a small
// quality graph, and the binary sample record that serialises the whole sample.
#include <cstddef>
#include <cstdint>
#include <string>

#include "SmplVex.h"
#include "VexilBitmap.h"
#include "VexilStreamHelper.h"

namespace vexil {

// Days since 1899-12-30, the time of day as the fraction.
using TDateTime = double;

// The current local date and time.
TDateTime NowAsDateTime();

// Sizes of the binary sample record.
inline constexpr std::size_t kVexRecordHeaderSize = 1070;
inline constexpr std::size_t kVexDiskSize = 978;

// Results of ReadFromStream.
inline constexpr std::int32_t kVexReadOk = 0;
inline constexpr std::int32_t kVexReadTooShort = 1;
inline constexpr std::int32_t kVexReadBadSignature = 2;
inline constexpr std::int32_t kVexReadBadVersion = 3;
// A size in the record disagrees with its counts or with the bytes that follow.
inline constexpr std::int32_t kVexReadDamaged = 4;

class TVexObjEx : public TVexObj {
 public:
  TVexObjEx();
  ~TVexObjEx() override = default;

  // The inherited Clear, then no file name, no second comment, flags off, fresh dates and
  // an empty quality graph.
  void Clear() override;

  // Back to the state before an assembly: no offset, no neighbours, unvisited, class "?",
  // not assembled, and every gap removed.
  void ClearSampleForReasembly();

  // Writes the binary sample record at the stream's position. An empty comment (and an empty
  // second comment) becomes ">" first, in the object too.
  void WriteToStream(TVexilStream& aStream);
  // Reads the record from the stream's start; the position ends behind the record. Result 0
  // read; 1 shorter than a header; 2 wrong signature; 3 wrong version; 4 a size that
  // disagrees with the record's counts or runs past the data. Throws EReadError when a
  // string runs past the end. A refused record changes nothing in the object.
  std::int32_t ReadFromStream(TVexilStream& aStream);

  // Writes the record over FileName; false when it was not written.
  bool SaveToFile(const std::string& FileName);
  // The record beside the sample's file, under its name: when a file already stands there
  // (the trace file the sample came from, say), under the first free "name (2).ext",
  // "name (3).ext", ... The name written, empty when nothing was written.
  std::string Save();
  // The same in DestFolder under ShortName.
  std::string SaveToFolder(const std::string& DestFolder);
  // -1 when the file cannot be read or its record is damaged - whether a string or an array
  // runs past the end or a size disagrees (error line in Log); otherwise ReadFromStream's
  // result (0 read, 1 2 3 refused). FileName is set in every case.
  std::int32_t LoadFromFile(const std::string& aFileName);

  // The qualities along the sample as a ChromaWidth x ChromaHeight picture in QVGraph, the
  // trimmed ends shaded. A sample without bases gives the bare background.
  void BuildQVGraph(std::int32_t ChromaWidth, std::int32_t ChromaHeight);

  std::string FileName;  // the file the record was loaded from
  TDateTime DateAdd = 0;
  TDateTime DateModify = 0;
  std::string CommentEx;
  bool Disabled = false;
  bool Checked = false;
  TRgbImage QVGraph;

 private:
  void FieldReset();
  // The record's bytes (after the comments have been given their ">").
  std::string RecordBytes();
  std::string SaveBeside(const std::string& Wanted);
};

}  // namespace vexil
