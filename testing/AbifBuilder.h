#pragma once
// Writes small ABIF files for the tests: a 128-byte header, the items' data, zero padding up
// to MinSize, the directory, and items placed behind the directory (the end of the file).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexil::testing {

struct AbifItem {
  std::string Name;  // 4 characters
  std::int32_t Number = 1;
  std::int16_t ElemType = 0;
  std::int16_t ElemSize = 0;
  std::int32_t NrOfElems = 0;
  std::optional<std::int32_t> DataSize;    // default: the data's length
  std::optional<std::int32_t> DataOffset;  // forced value of the offset field
  std::string Data;
  bool AtEnd = false;  // data behind the directory, as the last bytes of the file
  bool Inline = true;  // data of up to 4 bytes inside the offset field, as ABIF stores it
};

class AbifBuilder {
 public:
  // ABIF element types.
  static constexpr std::int16_t kByte = 1, kChar = 2, kShort = 4, kLong = 5;

  // Any item.
  AbifItem& Add(const std::string& name, std::int32_t number, std::int16_t elemType,
                std::int16_t elemSize, std::int32_t nrOfElems, std::string data);

  AbifItem& Bases(std::int32_t number, const std::string& bases);                  // PBAS
  AbifItem& Peaks(std::int32_t number, const std::vector<std::uint16_t>& peaks);   // PLOC
  AbifItem& Qualities(std::int32_t number, const std::vector<std::uint8_t>& qvs);  // PCON
  AbifItem& Trace(std::int32_t number, const std::vector<std::uint16_t>& values);  // DATA
  AbifItem& Order(const std::string& fwo);                                         // FWO_

  // Both sides, FWO_ "GATC" and DATA 9-12 of nSamples values each; peaks every 10 samples.
  static AbifBuilder Typical(const std::string& bases = "ACGTACGTACGTACGTACGT",
                             std::uint32_t nSamples = 300);

  std::string Build() const;

  std::vector<AbifItem> Items;
  std::string Magic = "ABIF";
  std::uint16_t Version = 101;
  std::size_t MinSize = 512;
  std::string Prefix;                     // bytes in front of everything (a Mac header)
  std::optional<std::int32_t> DirCount;   // forced main-entry count
  std::optional<std::int32_t> DirOffset;  // forced main-entry offset

  static std::string BE16(const std::vector<std::uint16_t>& values);
};

}  // namespace vexil::testing
