/*
 * Collects tagged items in memory and serialises them into one ABIF byte string. The named helpers
 * all go through Add, which appends to Items, while Build only reads that list and the public
 * settings, so both can be altered until Build is called. Build must know where data and directory
 * land before it can write the entries, so it lays out the data first, then the directory, and
 * puts the header over bytes reserved at the start.
 */
#include "AbifBuilder.h"

#include "ByteOrder.h"

namespace vexil::testing {
namespace {

// Writes 4+4+2+2+4+4+4+4 = 28 bytes, the entry size Build uses for its offsets. Directory entries
// and the header's main entry share this layout.
void AppendEntry(std::string& out, const std::string& name, std::int32_t number, std::int16_t type,
                 std::int16_t elemSize, std::int32_t count, std::int32_t dataSize,
                 const std::string& inlineData, std::int32_t offset, bool useInline) {
  std::string n = name;
  // Pads a short name with spaces and cuts a longer one, so the entry keeps its size.
  n.resize(4, ' ');
  out += n;
  AppendBE32(out, static_cast<std::uint32_t>(number));
  AppendBE16(out, static_cast<std::uint16_t>(type));
  AppendBE16(out, static_cast<std::uint16_t>(elemSize));
  AppendBE32(out, static_cast<std::uint32_t>(count));
  AppendBE32(out, static_cast<std::uint32_t>(dataSize));
  if (useInline) {
    std::string d = inlineData;
    // Inline data fills the offset field from the left: two bytes AB become A, B, 0, 0.
    d.resize(4, '\0');
    out += d;
  } else {
    AppendBE32(out, static_cast<std::uint32_t>(offset));
  }
  AppendBE32(out, 0);  // data handle
}

}  // namespace

std::string AbifBuilder::BE16(const std::vector<std::uint16_t>& values) {
  std::string s;
  for (auto v : values) AppendBE16(s, v);
  return s;
}

// The returned reference points into Items, so it is good only until the next Add, which may move
// the vector's storage. Type, size and count are stored as given, without a check against the
// data.
AbifItem& AbifBuilder::Add(const std::string& name, std::int32_t number, std::int16_t elemType,
                           std::int16_t elemSize, std::int32_t nrOfElems, std::string data) {
  AbifItem it;
  it.Name = name;
  it.Number = number;
  it.ElemType = elemType;
  it.ElemSize = elemSize;
  it.NrOfElems = nrOfElems;
  it.Data = std::move(data);
  Items.push_back(std::move(it));
  return Items.back();
}

AbifItem& AbifBuilder::Bases(std::int32_t number, const std::string& bases) {
  return Add("PBAS", number, kChar, 1, static_cast<std::int32_t>(bases.size()), bases);
}

// The count is in values, not bytes: three peaks give a count of 3 and six bytes of data.
AbifItem& AbifBuilder::Peaks(std::int32_t number, const std::vector<std::uint16_t>& peaks) {
  return Add("PLOC", number, kShort, 2, static_cast<std::int32_t>(peaks.size()), BE16(peaks));
}

AbifItem& AbifBuilder::Qualities(std::int32_t number, const std::vector<std::uint8_t>& qvs) {
  return Add("PCON", number, kChar, 1, static_cast<std::int32_t>(qvs.size()),
             std::string(qvs.begin(), qvs.end()));
}

AbifItem& AbifBuilder::Trace(std::int32_t number, const std::vector<std::uint16_t>& values) {
  return Add("DATA", number, kShort, 2, static_cast<std::int32_t>(values.size()), BE16(values));
}

AbifItem& AbifBuilder::Order(const std::string& fwo) {
  return Add("FWO_", 1, kChar, 1, static_cast<std::int32_t>(fwo.size()), fwo);
}

AbifBuilder AbifBuilder::Typical(const std::string& bases, std::uint32_t nSamples) {
  AbifBuilder b;
  b.Order("GATC");
  for (int ch = 0; ch < 4; ++ch) {
    std::vector<std::uint16_t> v(nSamples);
    // A sawtooth per channel with its own slope and start: channel 1 at sample 10 gives 10 * 4 +
    // 100 = 140.
    for (std::uint32_t i = 0; i < nSamples; ++i)
      v[i] = static_cast<std::uint16_t>((i * (ch + 3) + ch * 100) % 1000);
    b.Trace(9 + ch, v);
  }
  std::vector<std::uint16_t> peaks(bases.size());
  std::vector<std::uint8_t> qvs(bases.size());
  for (std::size_t i = 0; i < bases.size(); ++i) {
    // Peaks fall at 10, 20, 30 and so on, so 300 samples hold the peaks of up to 29 bases.
    peaks[i] = static_cast<std::uint16_t>(10 * (i + 1));
    // Qualities run from 10 to 59 and start again at 10 with the 51st base.
    qvs[i] = static_cast<std::uint8_t>(10 + i % 50);
  }
  for (int side : {1, 2}) {
    b.Bases(side, bases);
    b.Peaks(side, peaks);
    b.Qualities(side, qvs);
  }
  return b;
}

std::string AbifBuilder::Build() const {
  std::string body(128, '\0');
  std::vector<std::int32_t> offsets(Items.size(), 0);
  for (std::size_t i = 0; i < Items.size(); ++i) {
    const AbifItem& it = Items[i];
    // Inline data lives in its entry and AtEnd data goes behind the directory, so neither takes
    // room here. AtEnd wins over Inline even for tiny data.
    if (it.AtEnd || (it.Inline && it.Data.size() <= 4)) continue;
    // Offsets count from the first byte of the output, Prefix included.
    offsets[i] = static_cast<std::int32_t>(Prefix.size() + body.size());
    body += it.Data;
  }
  const std::size_t dirBytes = 28 * Items.size();
  std::size_t tailBytes = 0;
  for (const AbifItem& it : Items)
    if (it.AtEnd) tailBytes += it.Data.size();
  const std::size_t used = Prefix.size() + body.size() + dirBytes + tailBytes;
  // Padding goes before the directory, so it must be added before dirOffset is taken. With no
  // prefix and one 20-byte item, 128 + 20 + 28 = 176 bytes are used, 336 zeros follow the data,
  // and the directory starts at 484.
  if (used < MinSize) body.append(MinSize - used, '\0');

  const auto dirOffset = static_cast<std::int32_t>(Prefix.size() + body.size());
  std::size_t tailAt = static_cast<std::size_t>(dirOffset) + dirBytes;
  // Walks the items in the same order as the final append loop; the two must agree for these
  // offsets to hold.
  for (std::size_t i = 0; i < Items.size(); ++i) {
    if (!Items[i].AtEnd) continue;
    offsets[i] = static_cast<std::int32_t>(tailAt);
    tailAt += Items[i].Data.size();
  }

  std::string dir;
  for (std::size_t i = 0; i < Items.size(); ++i) {
    const AbifItem& it = Items[i];
    // A forced DataOffset needs the offset field for itself, so such an entry carries no inline
    // data.
    const bool useInline = !it.AtEnd && it.Inline && it.Data.size() <= 4 && !it.DataOffset;
    AppendEntry(dir, it.Name, it.Number, it.ElemType, it.ElemSize, it.NrOfElems,
                it.DataSize.value_or(static_cast<std::int32_t>(it.Data.size())), it.Data,
                it.DataOffset.value_or(offsets[i]), useInline);
  }

  // Header: magic, version, and the main entry naming the directory.
  std::string head = Magic;
  head.resize(4, ' ');
  AppendBE16(head, Version);
  AppendEntry(head, "tdir", 1, 1023, 28, DirCount.value_or(static_cast<std::int32_t>(Items.size())),
              static_cast<std::int32_t>(dirBytes), "", DirOffset.value_or(dirOffset), false);
  // The header is 4 + 2 + 28 = 34 bytes and overwrites reserved zeros of equal length, so the body
  // keeps its size and the offsets stay right.
  body.replace(0, head.size(), head);

  std::string out = Prefix + body + dir;
  for (const AbifItem& it : Items)
    if (it.AtEnd) out += it.Data;
  return out;
}

}  // namespace vexil::testing
