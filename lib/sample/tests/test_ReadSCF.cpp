// SCF reading and writing: the header, the delta-coded traces, the seven base runs, every
// repair and log line, the exact bytes written, and the real files of the shared test data
// against what an independent reader made of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "OracleData.h"
#include "ReadSCF.h"
#include "VexilAnsi.h"
#include "VexilErrors.h"
#include "VexilTestUtil.h"

namespace fs = std::filesystem;
using namespace vexil;
using vexil::testing::JValue;
using vexil::testing::Md5Hex;
using vexil::testing::ReadFileBytes;
using vexil::testing::ReadJson;
using vexil::testing::TempDir;
using vexil::testing::WriteFileBytes;

namespace {

// ---------------------------------------------------------------------------------------
// A hand-made SCF file, laid out independently of the writer under test.

struct RawScf {
  // Bytes() cuts or zero-fills magic and version to exactly four bytes, so a test may give any
  // length without shifting the header.
  std::string magic = ".scf";
  std::string version = "3.00";
  // Goes into the header as it is. The traces are laid out with two bytes per value only for 2,
  // and with one byte for any other number, as the reader takes them.
  std::uint32_t sampleSize = 2;
  std::uint32_t clipLeft = 0, clipRight = 0, codeSet = 0;
  // Second differences, not heights: the reader has to sum them twice. Entries beyond samples are
  // not written.
  std::vector<std::int16_t> deltas[4];  // stored values of A, C, G, T
  // May be shorter than bases; the rest are written as 0.
  std::vector<std::uint32_t> peaks;
  std::string bases;
  std::vector<std::uint8_t> probs[4];  // empty: zeros
  std::string comment;
  std::string privateData;
  std::size_t padTo = 0;  // zero bytes appended until the file has this size
  // Header fields that a test forces to another value than the layout gives.
  std::map<std::size_t, std::uint32_t> overrides;  // byte offset -> value

  std::uint32_t samples = 0;  // values per trace; missing deltas are 0
  std::uint32_t nSamples() const { return samples; }

  // Lays the blocks out without gaps: header, four traces, base block, comment, private data. For
  // ValidScf() with 8 bases and 20 samples the bases start at 128 + 4 x 20 x 2 = 288, and the
  // comment and private blocks at 288 + 12 x 8 = 384; zero bytes then fill the file up to 512.
  std::string Bytes() const {
    const std::uint32_t n = nSamples(), nb = static_cast<std::uint32_t>(bases.size());
    const std::uint32_t width = (sampleSize == 2) ? 2 : 1;
    const std::uint32_t basesOffset = 128 + 4 * n * width;
    const std::uint32_t commentsOffset = basesOffset + 12 * nb;
    const std::uint32_t privateOffset = commentsOffset + static_cast<std::uint32_t>(comment.size());
    std::string out = magic.substr(0, 4);
    out.resize(4, '\0');
    // These eight words follow the magic and end at byte 36. The version fills 36 to 39, four more
    // words end at 56, and the 18 spare words complete the 128 bytes. The offsets kOff... below
    // depend on this order.
    for (std::uint32_t v : {n, 128u, nb, clipLeft, clipRight, basesOffset,
                            static_cast<std::uint32_t>(comment.size()), commentsOffset})
      AppendBE32(out, v);
    std::string ver = version.substr(0, 4);
    ver.resize(4, '\0');
    out += ver;
    for (std::uint32_t v :
         {sampleSize, codeSet, static_cast<std::uint32_t>(privateData.size()), privateOffset})
      AppendBE32(out, v);
    for (int i = 0; i < 18; ++i) AppendBE32(out, 0);
    for (const auto& [off, v] : overrides) StoreBE32(out.data() + off, v);
    // Each channel is written whole before the next one starts; the values of the four are not
    // interleaved.
    for (const auto& t : deltas)
      for (std::size_t i = 0; i < n; ++i) {
        const std::int16_t v = i < t.size() ? t[i] : 0;
        if (width == 1)
          out += static_cast<char>(v & 0xFF);
        else
          AppendBE16(out, static_cast<std::uint16_t>(v));
      }
    // The base block is stored in runs, not base by base: all peaks, then four runs of
    // probabilities, the letters and three spare runs. That is 4 + 4 + 1 + 3 = 12 bytes for each
    // base.
    for (std::size_t i = 0; i < nb; ++i) AppendBE32(out, i < peaks.size() ? peaks[i] : 0);
    for (const auto& p : probs)
      for (std::size_t i = 0; i < nb; ++i) out += static_cast<char>(i < p.size() ? p[i] : 0);
    out += bases;
    out.append(3 * nb, '\0');
    out += comment;
    out += privateData;
    // Only ever lengthens the file, so a padTo below the natural size has no effect.
    if (out.size() < padTo) out.resize(padTo, '\0');
    return out;
  }
};

// A plain valid file: the given bases at peaks 2, 4, 6, ..., flat traces, padded to 512 bytes.
RawScf ValidScf(const std::string& bases = "ACGTACGT", std::size_t nSamples = 20) {
  // The default peaks run from 2 to 16 and so fit into the 20 samples. A caller that gives more
  // than ten bases should raise nSamples too if it cares about peaks, since the reader clamps
  // those beyond the last sample.
  RawScf r;
  r.samples = static_cast<std::uint32_t>(nSamples);
  for (std::size_t i = 0; i < bases.size(); ++i)
    r.peaks.push_back(static_cast<std::uint32_t>(2 * (i + 1)));
  r.bases = bases;
  r.padTo = 512;
  return r;
}

// Header byte offsets, for overrides.
constexpr std::size_t kOffNoOfSamples = 4, kOffSamplesOffset = 8, kOffNoOfBases = 12,
                      kOffBasesOffset = 24, kOffCommentsSize = 28, kOffCommentsOffset = 32,
                      kOffPrivateSize = 48, kOffPrivateOffset = 52;

// The object is handed back after a failed load as well, because the tests then read its log.
struct LoadResult {
  bool ok;
  std::unique_ptr<TScfObj> scf;
};

// Goes through a real file, since LoadFromFile takes a path. Each call uses a new object, so
// nothing carries over between cases.
LoadResult LoadBytes(const std::string& bytes) {
  TempDir dir;
  const std::string path = dir / "t.scf";
  WriteFileBytes(path, bytes);
  auto scf = std::make_unique<TScfObj>();
  const bool ok = scf->LoadFromFile(path);
  return {ok, std::move(scf)};
}

// A log line carries its kind in the second of three leading characters; the text starts at the
// fourth. Lines shorter than three characters are passed over, which also keeps substr(3) within
// the string.
std::vector<std::string> LinesTagged(const TRamLog& log, char tag) {
  std::vector<std::string> out;
  for (const auto& l : log.Lines())
    if (l.size() >= 3 && l[1] == tag) out.push_back(l.substr(3));
  return out;
}
// Tag 6 marks errors and tag 5 warnings. Verbose lines have neither, so "exactly one error" can be
// checked although a version line stands beside it.
std::vector<std::string> Errors(const TRamLog& log) {
  return LinesTagged(log, '6');
}
std::vector<std::string> Warnings(const TRamLog& log) {
  return LinesTagged(log, '5');
}

// As stored in the log, where CR and LF each become a blank.
const std::string kTooSmall = "  Invalid file! The file is too small.";
const std::string kInvalid =
    "  Invalid SCF file. Please send the file to us and we will try to recover it.";
const std::string kNotScf =
    "  This is not a valid SCF file!  You can send this file to us and we will run a diagnostic on "
    "it.";
const std::string kAbif =
    "  This is an ABI file with wrong extension.  Please correct your file name and try again.";
const std::string kOldVersion =
    "  SCF version below 3.00 detected! Only SCF v3.00 or higher is supported.";
const std::string kEmpty = "  Sample file is empty!";
const std::string kBadBases = "  Invalid bases detected and automatically fixed.";

// Bases count from 1 in BaseArray and element 0 is a filler, so the loop runs up to and including
// NrOfBases().
std::vector<std::uint32_t> Peaks(const TScfObj& s) {
  std::vector<std::uint32_t> p;
  for (std::size_t i = 1; i <= s.NrOfBases(); ++i) p.push_back(s.BaseArray[i].Ptr2Smpl);
  return p;
}

// ---------------------------------------------------------------------------------------
// Second differences

TEST(ScfDeltas, DecodeAndEncodeAreInverse) {
  // Decoding is two running sums. 10, -5, -5 gives 10, 5, 0 in the first pass and 10, 15, 15 in
  // the second; encoding takes differences twice and comes back to the start.
  TDiskTrace x{10, -5, -5};
  DecodeDeltas(x);
  EXPECT_EQ(x, (TDiskTrace{10, 15, 15}));
  EncodeDeltas(x);
  EXPECT_EQ(x, (TDiskTrace{10, -5, -5}));
}

// In the first case the first pass reaches 35000 at the second value, restarts at 0 and yields
// 30000, 0, 0; the second pass sums that to 30000 three times. In the third case the first pass
// may stay negative (-5, -5), but the second turns each negative sum into 0.
TEST(ScfDeltas, RunningSumOutOfRangeRestartsFromZero) {
  struct Case {
    TDiskTrace in, decoded;
  } cases[] = {
      {{30000, 5000, 0}, {30000, 30000, 30000}},  // first pass 35000 -> 0
      {{20000, 0, 0}, {20000, 0, 20000}},         // second pass 40000 -> 0
      {{-5, 0}, {0, 0}},                          // second pass below 0 -> 0
      {{}, {}},
  };
  for (auto& c : cases) {
    TDiskTrace x = c.in;
    DecodeDeltas(x);
    EXPECT_EQ(x, c.decoded);
  }
  // A value above 32767 is negative as a stored 16-bit number; its difference from a large
  // positive neighbour leaves the range and becomes 0 in the first pass.
  TDiskTrace y{32767, static_cast<std::int16_t>(-32768)};
  // The first difference is -32768 - 32767 = -65535, which is replaced by 0. The second pass then
  // gives 0 - 32767 = -32767.
  EncodeDeltas(y);
  EXPECT_EQ(y, (TDiskTrace{32767, -32767}));
}

// ---------------------------------------------------------------------------------------
// Reading: size, magic, version, sample size

TEST(ScfRead, MissingFile) {
  TScfObj s;
  EXPECT_FALSE(s.LoadFromFile("/nonexistent/dir/x.scf"));
  EXPECT_EQ(Errors(s.Log), std::vector<std::string>{"  File does not exist"});
  // A failed open leaves the file name empty, so the object does not claim a file it never read.
  EXPECT_EQ(s.FileName(), "");
}

TEST(ScfRead, FileSizeLimits) {
  // 512 bytes and more: parsed as they stand.
  RawScf r = ValidScf();
  r.padTo = 512;
  auto a = LoadBytes(r.Bytes());
  EXPECT_TRUE(a.ok) << a.scf->Log.GetText();

  // Shorter files are read when the header is whole and every block lies inside...
  r.padTo = 511;
  auto b = LoadBytes(r.Bytes());
  EXPECT_TRUE(b.ok) << b.scf->Log.GetText();
  EXPECT_EQ(b.scf->Bases(), "ACGTACGT");

  // ... and refused as too small when any block reaches past the end.
  for (std::size_t off : {kOffNoOfSamples, kOffBasesOffset, kOffCommentsSize, kOffPrivateSize}) {
    // One byte below 512, each changed field pushes its block past the end: 300 samples need 2400
    // bytes, and 300 bytes of comment or private data from offset 384 end at 684.
    RawScf c = ValidScf();
    c.padTo = 511;
    // The base offset needs 500 and not 300: the 96 bytes of eight bases would still fit behind
    // 300, but from 500 they end at 596.
    c.overrides[off] = off == kOffBasesOffset ? 500 : 300;
    auto res = LoadBytes(c.Bytes());
    EXPECT_FALSE(res.ok) << off;
    EXPECT_EQ(Errors(res.scf->Log), std::vector<std::string>{kTooSmall}) << off;
  }
  // Below a whole header, and an empty file.
  for (std::size_t len : {0u, 4u, 127u}) {
    auto res = LoadBytes(ValidScf().Bytes().substr(0, len));
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(Errors(res.scf->Log), std::vector<std::string>{kTooSmall}) << len;
  }
}

TEST(ScfRead, MagicNumber) {
  struct Case {
    const char* magic;
    bool ok;
    std::string error;
  } cases[] = {
      {".scf", true, ""},     {".SCF", true, ""},       {".ScF", true, ""},
      {"abif", false, kAbif}, {"ABIF", false, kNotScf}, {"scf.", false, kNotScf},
  };
  // The signature is accepted in any mix of upper and lower case. A refused one must leave a
  // single error, so no later check may add a second.
  for (const auto& c : cases) {
    RawScf r = ValidScf();
    r.magic = c.magic;
    auto res = LoadBytes(r.Bytes());
    EXPECT_EQ(res.ok, c.ok) << c.magic;
    if (!c.ok)
      EXPECT_EQ(Errors(res.scf->Log), std::vector<std::string>{c.error}) << c.magic;
    else
      EXPECT_TRUE(Errors(res.scf->Log).empty()) << c.magic;
  }
}

// The two strings with a zero byte are built with an explicit length, as a plain literal would end
// at the first zero. "3.0" with a zero behind it is refused, so all four characters take part in
// the check.
TEST(ScfRead, Version) {
  struct Case {
    std::string version;
    bool ok;
  } cases[] = {{"2.90", false},
               {"2.00", false},
               {"3.00", true},
               {"3.10", true},
               {"4.00", true},
               {std::string("3.0\0", 4), false},
               {std::string("\0\0\0\0", 4), false}};
  for (const auto& c : cases) {
    RawScf r = ValidScf();
    r.version = c.version;
    auto res = LoadBytes(r.Bytes());
    EXPECT_EQ(res.ok, c.ok) << c.version;
    if (c.ok) {
      // An accepted version is logged as a verbose line, which other tests count on when they look
      // at the number of log lines.
      EXPECT_EQ(res.scf->Log.GetVerbose(), "  File version: " + c.version);
      EXPECT_EQ(res.scf->H.VersionText(), c.version);
    } else {
      EXPECT_EQ(Errors(res.scf->Log), std::vector<std::string>{kOldVersion}) << c.version;
    }
  }
}

TEST(ScfRead, SampleSizeOutsideOneOrTwoIsOneByte) {
  // The reader must also correct the field itself: whatever the file held, H.SampleSize is 1
  // afterwards. The byte FB has to be taken as -5; read as 251 it would give other heights from
  // the second sample on.
  for (std::uint32_t size : {0u, 1u, 7u}) {
    RawScf r = ValidScf();
    r.sampleSize = size;
    // One byte per value, each the low byte of a signed delta: 10, -5 (0xFB), -5.
    r.deltas[0] = {10, -5, -5};
    auto res = LoadBytes(r.Bytes());
    ASSERT_TRUE(res.ok) << size << res.scf->Log.GetText();
    EXPECT_EQ(res.scf->H.SampleSize, 1u);
    EXPECT_EQ(res.scf->TraceA[0], 10);
    EXPECT_EQ(res.scf->TraceA[1], 15);
    EXPECT_EQ(res.scf->TraceA[2], 15);
    // The remaining deltas are 0 and the slope has fallen to 0 by the third sample, so the trace
    // stays at 15.
    EXPECT_EQ(res.scf->TraceA[3], 15);
  }
}

TEST(ScfRead, TracesInOrderACGT) {
  RawScf r = ValidScf("ACGTACGT", 100);
  // A single 1 followed by zeros sums to a constant 1 in the first pass and to 1, 2, 3, ... in the
  // second, so sample 100 has the height 100. The different first values of the four channels
  // would reveal a swap.
  r.deltas[0] = {1};
  r.deltas[1] = {2};
  r.deltas[2] = {3};
  // 300, -600, 300 gives 300, -300, 0 in the first pass and 300, 0, 0 in the second: a one-sample
  // spike that needs a negative value in between.
  r.deltas[3] = {static_cast<std::int16_t>(300), static_cast<std::int16_t>(-600),
                 300};  // 300, 0, 0
  auto res = LoadBytes(r.Bytes());
  ASSERT_TRUE(res.ok);
  const TScfObj& s = *res.scf;
  EXPECT_EQ(s.NrOfSamples(), 100u);
  ASSERT_EQ(s.TraceA.size(), 100u);
  EXPECT_EQ(s.TraceA[0], 1);
  EXPECT_EQ(s.TraceA[99], 100);  // constant first difference 1 after the first sample
  EXPECT_EQ(s.TraceC[0], 2);
  EXPECT_EQ(s.TraceG[0], 3);
  EXPECT_EQ(s.TraceT[0], 300);
  EXPECT_EQ(s.TraceT[1], 0);
  EXPECT_EQ(s.TraceT[2], 0);
}

// The reader decodes the traces as it reads them; every value is the one DecodeDeltas gives
// for the stored deltas, in both sample sizes, the range restarts included.
TEST(ScfRead, TracesAreTheDecodedDeltasOfRandomFiles) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(17);
  for (int round = 0; round < 60; ++round) {
    // At least 20 samples, so that the eight peaks of ValidScf, the last at 16, always lie inside
    // the trace.
    RawScf r = ValidScf("ACGTACGT", std::uniform_int_distribution<std::size_t>(20, 3000)(rng));
    r.sampleSize = round % 2 ? 1 : 2;
    // Seven draws in eight give a step from -20 to 20; the eighth takes any 16-bit value. Both the
    // ordinary path and the restart at 0 are thus exercised, often within one trace.
    for (auto& t : r.deltas) {
      t.resize(r.samples);
      // Small steps mostly, with jumps that leave the 16-bit range now and then.
      for (auto& v : t)
        v = static_cast<std::int16_t>(rng() % 8 ? int(rng() % 41) - 20
                                                : int(rng() % 65536) - 32768);
    }
    auto res = LoadBytes(r.Bytes());
    ASSERT_TRUE(res.ok) << res.scf->Log.GetText();
    const TWordTrace* got[4] = {&res.scf->TraceA, &res.scf->TraceC, &res.scf->TraceG,
                                &res.scf->TraceT};
    for (int k = 0; k < 4; ++k) {
      // The expected values start from what the file really stores. With one byte per value that
      // is the low byte, extended with its sign, and not the 16-bit number that was drawn.
      TDiskTrace plain = r.deltas[k];
      if (r.sampleSize == 1)
        for (auto& v : plain) v = static_cast<std::int8_t>(v & 0xFF);
      DecodeDeltas(plain);
      ASSERT_EQ(got[k]->size(), plain.size()) << round;
      for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_EQ((*got[k])[i], static_cast<std::uint16_t>(plain[i]))
            << round << " channel " << k << " at " << i;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Reading: blocks, bases, repairs

TEST(ScfRead, CommentAndPrivateBlocks) {
  RawScf r = ValidScf();
  // The bytes E9 and 80 are é and the euro sign in Windows-1252; the comment is turned into UTF-8
  // while the private data, checked below, keeps its bytes.
  r.comment = "NAME=x\n\xE9t\xE9\x80";
  // The explicit length keeps the zero byte in the middle.
  r.privateData = std::string("\x01\x00\xFF", 3);
  auto res = LoadBytes(r.Bytes());
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(res.scf->Comments, "NAME=x\nét\xC3\xA9\xE2\x82\xAC");  // Windows-1252 to UTF-8
  EXPECT_EQ(res.scf->PrivateData, r.privateData);
}

TEST(ScfRead, CommentBlockBeyondTheEndIsNotScf) {
  // The file has 512 bytes. 500 + 13 passes the end by a single byte, and an offset of 513 is
  // refused even with no bytes to read. In 32 bits the last pair would add up to 16 and look
  // harmless, so the sum has to be formed in a wider type.
  struct Case {
    std::uint32_t offset, size;
  } cases[] = {{600, 1}, {500, 13}, {513, 0}, {0xFFFFFFF0u, 0x20}};  // the last wraps in 32 bits
  for (const auto& c : cases) {
    RawScf r = ValidScf();
    r.overrides[kOffCommentsOffset] = c.offset;
    r.overrides[kOffCommentsSize] = c.size;
    auto res = LoadBytes(r.Bytes());
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(Errors(res.scf->Log), std::vector<std::string>{kNotScf}) << c.offset;
  }
}

TEST(ScfRead, CountsBeyondTheFileTakeTheInvalidPathWithoutAllocating) {
  // Each field gets an extreme value or one just too large for a 1000-byte file: 200 samples need
  // 1600 bytes behind the header, and 80 bases need 960 bytes from offset 288. The check must come
  // before any buffer is sized from these counts.
  struct Case {
    std::size_t field;
    std::uint32_t value;
  } cases[] = {
      {kOffNoOfSamples, 0xFFFFFFFFu},   {kOffNoOfSamples, 200},
      {kOffNoOfBases, 0xFFFFFFFFu},     {kOffNoOfBases, 80},
      {kOffSamplesOffset, 0xFFFFFFF0u}, {kOffBasesOffset, 0x7FFFFFFFu},
      {kOffPrivateSize, 0xFFFFFFFFu},   {kOffPrivateSize, 1000},
  };
  for (const auto& c : cases) {
    RawScf r = ValidScf();
    // At 512 bytes or more such a header gives the invalid-file error; below that the same kind of
    // damage is reported as too small, as FileSizeLimits shows.
    r.padTo = 1000;
    r.overrides[c.field] = c.value;
    // The private block gets a start inside the file, so that its size alone carries it past the
    // end.
    if (c.field == kOffPrivateSize) r.overrides[kOffPrivateOffset] = 900;
    auto res = LoadBytes(r.Bytes());
    EXPECT_FALSE(res.ok) << c.field << " " << c.value;
    EXPECT_EQ(Errors(res.scf->Log), std::vector<std::string>{kInvalid})
        << c.field << " " << c.value;
  }
}

// An equal neighbour is pushed one sample on, compared with the adjusted value before it; the
// pushed-on peak can then lie behind the next one (0, 5, 5, 5, 9 gives 1, 5, 6, 5, 9), and a
// trace whose peaks go backwards is repaired with a warning that names the first base that
// falls back: no base of the sample points before the one in front of it.
TEST(ScfRead, DuplicateAndZeroPeaksArePushedOn) {
  // In the first case base 4 falls back to 5 behind 6 and is placed between its neighbours 6 and
  // 9: the middle, 7.5, becomes 8. In the fourth case the zero is first raised to 1, which lies
  // before 9, and then moves to the middle of 9 and 100; 54.5 becomes 54. Both halves go to the
  // even number.
  struct Case {
    std::vector<std::uint32_t> in, out;
    const char* warning;
  } cases[] = {
      {{0, 5, 5, 5, 9},
       {1, 5, 6, 8, 9},
       "base 4 (sample 5) lies before the one of base 3 (sample 6)"},
      {{98, 100, 100}, {98, 100, 100}, nullptr},  // not raised beyond the number of samples
      {{1, 1, 1, 1}, {1, 2, 14, 26}, "base 3 (sample 1) lies before the one of base 2 (sample 2)"},
      // Peaks outside 1..100 are clamped (the zero after 9 cannot name a sample).
      {{5, 9, 0, 250, 250, 0xFFFFFFFFu},
       {5, 9, 54, 100, 100, 100},
       "base 3 (sample 1) lies before the one of base 2 (sample 9)"},
      {{10, 20, 30}, {10, 20, 30}, nullptr},
  };
  for (const auto& c : cases) {
    // 100 samples give the upper limit for the peaks; the letters play no part and are all valid,
    // so that no other warning gets into the list.
    RawScf r = ValidScf(std::string(c.in.size(), 'A'), 100);
    r.peaks = c.in;
    auto res = LoadBytes(r.Bytes());
    ASSERT_TRUE(res.ok);
    EXPECT_EQ(Peaks(*res.scf), c.out);
    if (c.warning)
      EXPECT_EQ(Warnings(res.scf->Log),
                std::vector<std::string>{std::string("  The peak index of ") + c.warning +
                                         "; the peak indexes were repaired."});
    else
      EXPECT_TRUE(Warnings(res.scf->Log).empty());
  }
  // Without trace samples there is nothing to point at: every peak reads as 0.
  RawScf r = ValidScf("ACG");
  // The peaks 7 and 7 cannot be clamped into 1 to 0, so the lower limit of 1 must not be applied
  // here.
  r.samples = 0;
  r.peaks = {0, 7, 7};
  auto res = LoadBytes(r.Bytes());
  ASSERT_TRUE(res.ok);
  EXPECT_EQ(Peaks(*res.scf), (std::vector<std::uint32_t>{0, 0, 0}));
}

TEST(ScfRead, InvalidBaseCharactersBecomeNWithOneWarning) {
  RawScf r = ValidScf("ACNX-");
  auto res = LoadBytes(r.Bytes());
  ASSERT_TRUE(res.ok);
  // The N in the middle is not in the set of accepted letters either; it keeps its value but is
  // treated like X and the dash. Three such bases still give one warning.
  EXPECT_EQ(res.scf->Bases(), "ACNNN");
  EXPECT_EQ(Warnings(res.scf->Log), std::vector<std::string>{kBadBases});

  // Every IUPAC letter, in both cases, and NUL pass untouched and silently.
  const std::string valid = std::string("ABCDGHKMRSTUVWYabcdghkmrstuvwy") + '\0';
  auto ok = LoadBytes(ValidScf(valid).Bytes());
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(ok.scf->Bases(), valid);
  EXPECT_TRUE(Warnings(ok.scf->Log).empty());

  // A lone n is counted too.
  auto n = LoadBytes(ValidScf("ACnG").Bytes());
  EXPECT_EQ(n.scf->Bases(), "ACNG");
  EXPECT_EQ(Warnings(n.scf->Log).size(), 1u);
}

TEST(ScfRead, BaseRunsFillTheRightFields) {
  RawScf r = ValidScf("ACG");
  r.probs[0] = {1, 2, 3};
  r.probs[1] = {4, 5, 6};
  r.probs[2] = {7, 8, 9};
  r.probs[3] = {10, 11, 12};
  // RawScf writes the spare runs as zeros, so the finished bytes are patched instead. They start
  // at 128 + 160 + 12 + 12 + 3 = 315.
  std::string bytes = r.Bytes();
  // The three spare runs follow the letters.
  const std::size_t spare = 128 + 4 * 20 * 2 + 3 * 4 + 4 * 3 + 3;
  // Runs of three: 20 to 22, 23 to 25, 26 to 28. Base 2 takes the second of each, hence 21, 24,
  // 27. If the spares were stored base by base it would be 23, 24, 25.
  for (int i = 0; i < 9; ++i) bytes[spare + i] = static_cast<char>(20 + i);
  auto res = LoadBytes(bytes);
  ASSERT_TRUE(res.ok);
  const TBase_v30& b2 = res.scf->BaseArray[2];
  EXPECT_EQ(b2.Ptr2Smpl, 4u);
  EXPECT_EQ(b2.prob_A, 2);
  EXPECT_EQ(b2.prob_C, 5);
  EXPECT_EQ(b2.prob_G, 8);
  EXPECT_EQ(b2.prob_T, 11);
  EXPECT_EQ(b2.Base, 'C');
  EXPECT_EQ(b2.Spare, (std::array<std::uint8_t, 3>{21, 24, 27}));
  EXPECT_EQ(res.scf->BaseArray.size(), 4u);  // element 0 carries nothing
}

TEST(ScfRead, FewerThanThreeBasesIsEmpty) {
  for (const char* bases : {"", "A", "AC"}) {
    auto res = LoadBytes(ValidScf(bases).Bytes());
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(Errors(res.scf->Log), std::vector<std::string>{kEmpty});
    // The version is logged before the bases are counted, so the line is there even for a refused
    // file.
    EXPECT_EQ(res.scf->Log.GetVerbose(), "  File version: 3.00");
  }
  EXPECT_TRUE(LoadBytes(ValidScf("ACG").Bytes()).ok);
}

TEST(ScfRead, ReusedObjectKeepsNothingOfTheFileBefore) {
  TempDir dir;
  // The first file is the larger one, so that leftover bases or array elements would show after
  // the second load.
  WriteFileBytes(dir / "a.scf", ValidScf("ACGTACGTAC").Bytes());
  RawScf small = ValidScf("TTT");
  small.comment = "c";
  WriteFileBytes(dir / "b.scf", small.Bytes());
  TScfObj s;
  ASSERT_TRUE(s.LoadFromFile(dir / "a.scf"));
  ASSERT_TRUE(s.LoadFromFile(dir / "b.scf"));
  EXPECT_EQ(s.Bases(), "TTT");
  EXPECT_EQ(s.BaseArray.size(), 4u);
  EXPECT_EQ(s.Comments, "c");
  EXPECT_EQ(s.FileName(), dir / "b.scf");
  EXPECT_EQ(s.Log.Count(), 1);  // only this load's verbose line
}

// ---------------------------------------------------------------------------------------
// Writing

// Fills an object as the exporter does.
void Fill(TScfObj& s, std::uint32_t nSamples, const std::string& bases, std::uint32_t seed) {
  // The two sizes are set first, because the loops below write into the arrays those calls create.
  // Everything else depends on the seed alone, so a case always gives the same object.
  std::mt19937 rng(seed);
  s.SetNrOfSamples(nSamples);
  s.SetNrOfBases(static_cast<std::uint32_t>(bases.size()));
  s.H.SetVersionText("3.00");
  s.H.SampleSize = 2;
  s.H.ClipLeft = 3;
  s.H.ClipRight = 7;
  s.H.Code_set = 2;
  // The first and the last spare word get four different bytes each, which shows both a wrong byte
  // order and a run of the wrong length.
  s.H.Spare[0] = 0x01020304;
  s.H.Spare[17] = 0xA0B0C0D0;
  // Smooth traces, as real ones are: second differences stay small.
  for (auto* t : {&s.TraceA, &s.TraceC, &s.TraceG, &s.TraceT}) {
    // The slope changes by at most 20 for each sample and the height is kept within 0 to 32767.
    // The second differences therefore fit the stored 16 bits and no running sum restarts, which a
    // lossless round trip needs.
    int v = static_cast<int>(rng() % 3000), slope = 0;
    for (auto& x : *t) {
      slope = std::clamp(slope + static_cast<int>(rng() % 41) - 20, -200, 200);
      v = std::clamp(v + slope, 0, 32767);
      x = static_cast<std::uint16_t>(v);
    }
  }
  for (std::size_t i = 1; i <= bases.size(); ++i) {
    TBase_v30& b = s.BaseArray[i];
    // Spreads the peaks evenly from sample 1: 12 bases on 5000 samples start with 1, 417, 834.
    // They rise and stay in range, so the reader's peak repair leaves them alone. With one sample
    // all are 1, and without samples they are 0, the values the reader gives as well.
    b.Ptr2Smpl = nSamples ? static_cast<std::uint32_t>(1 + (i - 1) * nSamples / bases.size()) : 0;
    b.prob_A = static_cast<std::uint8_t>(rng());
    b.prob_C = static_cast<std::uint8_t>(rng());
    b.prob_G = static_cast<std::uint8_t>(rng());
    b.prob_T = static_cast<std::uint8_t>(rng());
    b.Base = bases[i - 1];
    b.Spare = {static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(255 - i)};
  }
}

// Compares what a copy must keep. Block offsets and sizes are left out because the writer makes
// its own layout, and comments because callers have different expectations of them.
void ExpectSameData(const TScfObj& a, const TScfObj& b) {
  EXPECT_EQ(a.NrOfSamples(), b.NrOfSamples());
  EXPECT_EQ(a.NrOfBases(), b.NrOfBases());
  EXPECT_EQ(a.H.ClipLeft, b.H.ClipLeft);
  EXPECT_EQ(a.H.ClipRight, b.H.ClipRight);
  EXPECT_EQ(a.H.Code_set, b.H.Code_set);
  EXPECT_EQ(a.H.Spare, b.H.Spare);
  EXPECT_EQ(a.H.Version, b.H.Version);
  EXPECT_EQ(a.H.SampleSize, b.H.SampleSize);
  EXPECT_TRUE(a.TraceA == b.TraceA && a.TraceC == b.TraceC && a.TraceG == b.TraceG &&
              a.TraceT == b.TraceT);
  // Has to stop the helper on a mismatch: the loop below indexes both arrays with one counter.
  ASSERT_EQ(a.BaseArray.size(), b.BaseArray.size());
  for (std::size_t i = 1; i < a.BaseArray.size(); ++i) {
    const TBase_v30 &x = a.BaseArray[i], &y = b.BaseArray[i];
    ASSERT_TRUE(x.Ptr2Smpl == y.Ptr2Smpl && x.prob_A == y.prob_A && x.prob_C == y.prob_C &&
                x.prob_G == y.prob_G && x.prob_T == y.prob_T && x.Base == y.Base &&
                x.Spare == y.Spare)
        << "base " << i;
  }
}

TEST(ScfWrite, GoldenBytesOfASmallFile) {
  TempDir dir;
  TScfObj s;
  s.SetNrOfBases(20);
  s.H.SetVersionText("3.00");
  s.H.SampleSize = 2;
  const std::string letters = "ACGTNACGTNACGTNACGTN";
  for (std::size_t i = 1; i <= 20; ++i) {
    // The top byte counts the bases and the low byte is 7, so a peak written in the wrong byte
    // order cannot compare equal.
    s.BaseArray[i].Ptr2Smpl = 0x01000000u * static_cast<std::uint32_t>(i) + 7;
    s.BaseArray[i].prob_A = static_cast<std::uint8_t>(i);
    s.BaseArray[i].prob_T = static_cast<std::uint8_t>(100 + i);
    s.BaseArray[i].Base = letters[i - 1];
    s.BaseArray[i].Spare = {1, 2, 3};
  }
  ASSERT_TRUE(s.SaveToFile(dir / "g.scf"));
  const std::string f = ReadFileBytes(dir / "g.scf");
  ASSERT_EQ(f.size(), 369u);  // 128 + 12 x 20 + one blank
  std::string header = ".scf";
  // No samples, so the bases start right behind the header at 128, their 240 bytes end at 368 with
  // the one-byte comment, and the private offset is 369 although that block is empty.
  for (std::uint32_t v : {0u, 128u, 20u, 0u, 0u, 128u, 1u, 368u}) AppendBE32(header, v);
  header += "3.00";
  for (std::uint32_t v : {2u, 0u, 0u, 369u}) AppendBE32(header, v);
  header.append(72, '\0');
  EXPECT_EQ(f.substr(0, 128), header);
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(LoadBE32(f.data() + 128 + 4 * i), 0x01000000u * (i + 1) + 7);
    // Behind 80 bytes of peaks the one-byte runs follow every 20 bytes: 208, 228, 248 and 268 for
    // the probabilities, 288 for the letters and 308, 328, 348 for the spares.
    EXPECT_EQ(static_cast<std::size_t>(static_cast<std::uint8_t>(f[208 + i])),
              i + 1);             // prob_A run
    EXPECT_EQ(f[228 + i], '\0');  // prob_C run
    EXPECT_EQ(f[248 + i], '\0');  // prob_G run
    EXPECT_EQ(static_cast<std::size_t>(static_cast<std::uint8_t>(f[268 + i])),
              101 + i);                 // prob_T run
    EXPECT_EQ(f[288 + i], letters[i]);  // letters
    EXPECT_EQ(f[308 + i], 1);           // spare runs
    EXPECT_EQ(f[328 + i], 2);
    EXPECT_EQ(f[348 + i], 3);
  }
  EXPECT_EQ(f[368], ' ');
  // The writer adds a blank to the object's own Comments, not just to the file, so even an empty
  // comment takes up one byte.
  EXPECT_EQ(s.Comments, " ");
  EXPECT_EQ(s.H.MagicNumber, (std::array<char, 4>{'.', 's', 'c', 'f'}));
  EXPECT_EQ(s.H.SamplesOffset, 0u);  // the object's own header keeps its values
  EXPECT_EQ(s.FileName(), dir / "g.scf");

  // The writer's own short file is read back (its blocks all lie inside it).
  TScfObj back;
  // 369 bytes is below 512, so this load takes the stricter path in which every block must lie
  // inside the file.
  ASSERT_TRUE(back.LoadFromFile(dir / "g.scf")) << back.Log.GetText();
  EXPECT_EQ(back.Bases(), letters);
  EXPECT_EQ(Warnings(back.Log), std::vector<std::string>{kBadBases});  // the N calls
  EXPECT_EQ(back.Comments, " ");
  EXPECT_EQ(back.BaseArray[20].Ptr2Smpl, 0u);  // no trace sample to point at
}

TEST(ScfWrite, TraceBytesAreSecondDifferences) {
  for (std::uint32_t size : {2u, 1u}) {
    TempDir dir;
    TScfObj s;
    s.SetNrOfSamples(3);
    s.H.SampleSize = size;
    s.TraceA = {10, 15, 15};
    s.TraceC = {0, 1, 2};
    s.TraceG = {5, 5, 5};
    s.TraceT = {1, 0, 0};
    s.Comments = "x\xC3\xA9";  // é becomes one Windows-1252 byte
    ASSERT_TRUE(s.SaveToFile(dir / "t.scf"));
    const std::string f = ReadFileBytes(dir / "t.scf");
    // For T the heights 1, 0, 0 have the differences 1, -1, 0, and those have 1, -2, 1. The G
    // trace 5, 5, 5 gives 5, 0, 0 and then 5, -5, 0: even a flat trace has a negative second
    // value.
    std::vector<std::int16_t> want = {10, -5, -5, 0, 1, 0, 5, -5, 0, 1, -2, 1};
    std::string traces;
    for (std::int16_t v : want) {
      if (size == 2)
        AppendBE16(traces, static_cast<std::uint16_t>(v));
      else
        traces += static_cast<char>(v & 0xFF);
    }
    // The three bytes behind the traces are x, é and the added blank. There are no bases, so the
    // base and comment blocks start at the same place.
    ASSERT_EQ(f.size(), 128 + traces.size() + 3);
    EXPECT_EQ(f.substr(128, traces.size()), traces) << size;
    // The offset must follow the sample size: 128 + 24 with two bytes per value and 128 + 12 with
    // one.
    EXPECT_EQ(LoadBE32(f.data() + 24), 128 + traces.size());  // BasesOffset
    EXPECT_EQ(LoadBE32(f.data() + 28), 3u);                   // CommentsSize in bytes
    EXPECT_EQ(f.substr(f.size() - 3), "x\xE9 ");
  }
}

TEST(ScfWrite, SampleSizeOtherThanOneOrTwoIsWrittenAsOne) {
  TempDir dir;
  TScfObj s;
  s.SetNrOfSamples(2);
  s.H.SampleSize = 5;
  ASSERT_TRUE(s.SaveToFile(dir / "t.scf"));
  // The writer corrects the field in the object too, so header and trace width agree. Two samples
  // in four traces take 8 bytes.
  EXPECT_EQ(s.H.SampleSize, 1u);
  const std::string f = ReadFileBytes(dir / "t.scf");
  EXPECT_EQ(f.size(), 128u + 8u + 1u);
  EXPECT_EQ(LoadBE32(f.data() + 40), 1u);
}

TEST(ScfWrite, RoundTrip) {
  struct Case {
    std::uint32_t samples;
    std::string bases;
    std::uint32_t sampleSize;
  } cases[] = {
      {5000, "ACGTNRYacgty", 2},
      {1, "ACG", 2},
      {0, std::string(40, 'T'), 2},
      {300, "GATTACA", 2},
  };
  std::uint32_t seed = 1;
  for (const auto& c : cases) {
    TempDir dir;
    TScfObj out;
    // Each case gets its own seed, so the cases do not share trace or probability values.
    Fill(out, c.samples, c.bases, seed++);
    out.H.SampleSize = c.sampleSize;
    out.Comments = "NAME=r\xC3\xA9sum\xC3\xA9\nMACH=x";
    ASSERT_TRUE(out.SaveToFile(dir / "r.scf"));
    TScfObj in;
    ASSERT_TRUE(in.LoadFromFile(dir / "r.scf")) << in.Log.GetText();
    ExpectSameData(out, in);
    // Equal only because saving has already added the blank to out.Comments.
    EXPECT_EQ(in.Comments, out.Comments);
    EXPECT_EQ(in.PrivateData, "");
  }
  // One-byte values keep traces whose second differences fit a signed byte.
  TempDir dir;
  TScfObj out;
  out.SetNrOfSamples(200);
  out.SetNrOfBases(3);
  out.H.SampleSize = 1;
  out.H.SetVersionText("3.00");
  for (std::size_t i = 0; i < 200; ++i) {
    // The heights go up to 597, beyond one byte, but only the second differences are stored. The
    // sawtooth of C is the hardest: its fall from 114 to 0 gives -114 - 6 = -120 and then +120,
    // just inside -128 to 127. A steeper trace would not survive a sample size of 1.
    out.TraceA[i] = static_cast<std::uint16_t>(i * 3);
    out.TraceC[i] = static_cast<std::uint16_t>((i % 20) * 6);
    out.TraceG[i] = static_cast<std::uint16_t>(i < 100 ? i : 200 - i);
    out.TraceT[i] = 7;
  }
  for (std::size_t i = 1; i <= 3; ++i) {
    out.BaseArray[i].Base = "ACG"[i - 1];
    out.BaseArray[i].Ptr2Smpl = static_cast<std::uint32_t>(50 * i);
  }
  ASSERT_TRUE(out.SaveToFile(dir / "b.scf"));
  TScfObj in;
  ASSERT_TRUE(in.LoadFromFile(dir / "b.scf"));
  ExpectSameData(out, in);
}

TEST(ScfWrite, FailureIsRaised) {
  TScfObj s;
  // Loading reports failure by its return value, but a file that cannot be written raises an
  // exception.
  EXPECT_THROW(s.SaveToFile("/nonexistent/dir/x.scf"), EWriteError);
}

TEST(ScfObj, PropertiesResizeKeepingElements) {
  TScfObj s;
  EXPECT_EQ(s.NrOfBases(), 0u);
  // Even an empty object has the filler element, so the size of BaseArray is always the number of
  // bases plus one.
  EXPECT_EQ(s.BaseArray.size(), 1u);
  s.SetNrOfBases(3);
  s.BaseArray[2].Base = 'G';
  s.SetNrOfBases(5);
  EXPECT_EQ(s.BaseArray.size(), 6u);
  EXPECT_EQ(s.BaseArray[2].Base, 'G');
  // Bases that were never set hold a zero byte and still count in Bases(); the explicit length is
  // needed to compare them.
  EXPECT_EQ(s.Bases(), std::string("\0G\0\0\0", 5));
  s.SetNrOfSamples(4);
  EXPECT_EQ(s.TraceT.size(), 4u);
  s.Clear();
  EXPECT_EQ(s.NrOfBases(), 0u);
  EXPECT_EQ(s.Bases(), "");
  EXPECT_TRUE(s.TraceA.empty());
}

// ---------------------------------------------------------------------------------------
// Files the writer makes, read by the independent tool (Debian staden-io-lib-utils), when it
// is installed.

std::string FindInPath(const std::string& program) {
  // An unset PATH is treated as empty, which leads to the empty result that callers read as "not
  // installed".
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry in PATH means the current directory.
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// Runs the program on the file with its output into outFile; the exit code, or -1.
int RunTool(const std::string& program, const std::string& file, const std::string& outFile) {
  // The file actions run in the child before the program starts: standard output goes to a new or
  // emptied outFile, and error messages are thrown away.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // argv wants writable characters, so both arguments are copied into local strings that live
  // until the call is over.
  std::string arg0 = program, arg1 = file;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns its error number directly, so rc is checked and not errno. The actions
  // are freed before that check, on both paths.
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  // A program ended by a signal has no exit code and counts as a failure, like one that could not
  // be waited for.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Holds the dump as text where possible; the numbers of header and bases are converted only when
// they are compared.
struct ToolDump {
  std::map<std::string, std::string> header;
  std::vector<std::vector<std::string>> bases;  // letter, peak, 4 probabilities, 3 spares
  std::map<char, std::vector<long>> traces;
};

// A small state machine: a line in square brackets names the section, and the lines that follow
// are read by that section's rule until the next one. Lines that fit no rule are ignored.
ToolDump ParseScfDump(const std::string& text) {
  ToolDump d;
  std::stringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.size() > 2 && line[0] == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    // Cuts off the remark behind #. Without one, find returns npos and the whole line is kept.
    const std::string data = line.substr(0, line.find('#'));
    std::stringstream words(data);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (section == "Header" && !w.empty()) {
      const auto hash = line.find('#');
      if (hash != std::string::npos) {
        // In the header the value stands first and its name is the first word of the remark, so
        // the part cut off above is needed here.
        std::stringstream key(line.substr(hash + 1));
        std::string k;
        key >> k;
        d.header[k] = w[0];
      }
    } else if (section == "Bases" && w.size() >= 6) {
      // Fewer than six words cannot hold a letter, a peak and four probabilities; the comparison
      // indexes that many without asking again.
      d.bases.push_back(w);
    } else if (section.size() == 7 && section.substr(1) == "_Trace" && !w.empty()) {
      // Section names such as A_Trace have seven characters, and the first one becomes the key.
      d.traces[section[0]].push_back(std::stol(w[0]));
    }
  }
  return d;
}

void ExpectToolReadsAsWritten(const TScfObj& s, const std::string& file) {
  // Looked up once for the whole run. Callers skip their test first when the tool is not there, as
  // an empty name could not be started.
  static const std::string tool = FindInPath("scf_dump");
  TempDir dir;
  ASSERT_EQ(RunTool(tool, file, dir / "dump.txt"), 0);
  const ToolDump d = ParseScfDump(ReadFileBytes(dir / "dump.txt"));
  // at() throws when the dump lacks the entry, which fails the test and does not let an absent
  // field pass unnoticed.
  EXPECT_EQ(d.header.at("samples"), std::to_string(s.NrOfSamples()));
  EXPECT_EQ(d.header.at("bases"), std::to_string(s.NrOfBases()));
  EXPECT_EQ(d.header.at("version"), s.H.VersionText());
  EXPECT_EQ(d.header.at("sample_size"), std::to_string(s.H.SampleSize));
  EXPECT_EQ(d.header.at("bases_left_clip"), std::to_string(s.H.ClipLeft));
  EXPECT_EQ(d.header.at("bases_right_clip"), std::to_string(s.H.ClipRight));
  // Stops here on a different count, since the loop takes the object's base from the dump's index
  // plus one.
  ASSERT_EQ(d.bases.size(), s.NrOfBases());
  for (std::size_t i = 0; i < d.bases.size(); ++i) {
    const TBase_v30& b = s.BaseArray[i + 1];
    const auto& w = d.bases[i];
    ASSERT_EQ(w[0], std::string(1, b.Base)) << i;
    ASSERT_EQ(std::stoul(w[1]), b.Ptr2Smpl) << i;
    ASSERT_EQ(std::stoi(w[2]), b.prob_A) << i;
    ASSERT_EQ(std::stoi(w[3]), b.prob_C) << i;
    ASSERT_EQ(std::stoi(w[4]), b.prob_G) << i;
    ASSERT_EQ(std::stoi(w[5]), b.prob_T) << i;
  }
  const std::pair<char, const TWordTrace*> traces[] = {
      {'A', &s.TraceA}, {'C', &s.TraceC}, {'G', &s.TraceG}, {'T', &s.TraceT}};
  for (const auto& [letter, t] : traces) {
    const auto it = d.traces.find(letter);
    const std::vector<long> none;
    // A trace without samples may leave no entry in the map; it is then compared as an empty list.
    const std::vector<long>& got = it == d.traces.end() ? none : it->second;
    ASSERT_EQ(got.size(), t->size()) << letter;
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], (*t)[i]) << letter << " " << i;
  }
}

TEST(ScfWrite, TheIndependentToolReadsWhatTheWriterMakes) {
  if (FindInPath("scf_dump").empty())
    GTEST_SKIP() << "scf_dump (Debian staden-io-lib-utils) is not installed";
  // The second case has no samples at all, where base offset and trace offset coincide and all
  // peaks are 0.
  struct Case {
    std::uint32_t samples;
    std::string bases;
  } cases[] = {{4000, "ACGTACGTTTGACNRY"}, {0, std::string(20, 'G')}};
  std::uint32_t seed = 3;
  for (const auto& c : cases) {
    TempDir dir;
    TScfObj s;
    Fill(s, c.samples, c.bases, seed++);
    s.Comments = "NAME=tool check";
    ASSERT_TRUE(s.SaveToFile(dir / "w.scf"));
    ExpectToolReadsAsWritten(s, dir / "w.scf");
  }
}

TEST(ScfOracle, ARealFileWrittenAgainIsReadByTheIndependentTool) {
  if (FindInPath("scf_dump").empty())
    GTEST_SKIP() << "scf_dump (Debian staden-io-lib-utils) is not installed";
  VEXIL_REQUIRE_TESTDATA(root);
  const fs::path real = root / "staden" / "mutations" / "000906_11cR.scf";
  if (!fs::exists(real)) GTEST_SKIP() << real << " not found";
  TScfObj a;
  ASSERT_TRUE(a.LoadFromFile(real.string()));
  TempDir dir;
  // The comparison afterwards uses a as it is after saving, because the writer may adjust fields
  // such as the sample size.
  ASSERT_TRUE(a.SaveToFile(dir / "copy.scf"));
  ExpectToolReadsAsWritten(a, dir / "copy.scf");
}

// ---------------------------------------------------------------------------------------
// Damaged files: every cut and flipped byte ends in true or in exactly one known error line.

void ExpectCleanOutcome(const std::string& bytes, const std::string& what) {
  // The shared rule for damaged input: a load either succeeds without an error line and with
  // usable peaks, or fails with exactly one error from a fixed set. What was damaged does not
  // matter here, so callers pass it only as text for the message.
  auto res = LoadBytes(bytes);
  const auto errors = Errors(res.scf->Log);
  static const std::vector<std::string> known = {kTooSmall, kInvalid,    kNotScf,
                                                 kAbif,     kOldVersion, kEmpty};
  if (res.ok) {
    EXPECT_TRUE(errors.empty()) << what;
    // Code that uses a loaded file indexes the traces with these peaks, so each must name an
    // existing sample, or be 0 if there are none.
    for (std::size_t i = 1; i <= res.scf->NrOfBases(); ++i) {
      const auto p = res.scf->BaseArray[i].Ptr2Smpl;
      ASSERT_TRUE(res.scf->NrOfSamples() ? (p >= 1 && p <= res.scf->NrOfSamples()) : p == 0)
          << what;
    }
  } else {
    ASSERT_EQ(errors.size(), 1u) << what;
    // Or a layout the header makes that would read as another one, named.
    const bool layout = errors[0].rfind("  Invalid SCF file: ", 0) == 0;
    EXPECT_TRUE(layout || std::find(known.begin(), known.end(), errors[0]) != known.end())
        << what << ": " << errors[0];
  }
}

// A damaged header word never changes the read without a word: the repairs the format
// prescribes keep their reading and say so, a block that would be read as another layout
// (one running into the next, or into the header) refuses the file, and bytes that no block
// reads are named.
TEST(ScfRead, DamagedHeaderWordsAreRefusedOrWarnedAbout) {
  // Without changes the bases start at 448, the comment at 628 and the private block at 640, and
  // the file ends at 642. Being above 512 bytes, it is not subject to the small-file rule.
  RawScf base = ValidScf("ACGTACGTACGTAAA", 40);
  base.comment = "NAME=damaged";
  base.privateData = "pv";
  const std::uint32_t nb = 15, basesOffset = 128 + 40 * 4 * 2,
                      commentsOffset = basesOffset + 12 * nb;
  // The numbers in the messages follow from the layout. At sample size 3 the traces are read with
  // one byte per value, 160 of their 320 bytes. One base less leaves 12 bytes unread and one
  // sample less 8. One sample more makes the traces end at 456, behind the start of the bases at
  // 448.
  struct Case {
    const char* what;
    std::function<void(RawScf&)> change;
    bool ok;
    std::string line;  // the error line of a refusal, or a warning of the load
  } cases[] = {
      {"sample size 0", [](RawScf& r) { r.overrides[40] = 0; }, true,
       "  Damaged SCF header: the sample size 0 is not 1 or 2; the traces are read with 1 byte per "
       "value."},
      {"sample size 3", [](RawScf& r) { r.overrides[40] = 3; }, true,
       "  Damaged SCF header: the 160 bytes between the trace block and the base block are not "
       "read."},
      {"one base more", [&](RawScf& r) { r.overrides[kOffNoOfBases] = nb + 1; }, false,
       "  Invalid SCF file: the base block overlaps the comment block."},
      {"one base less", [&](RawScf& r) { r.overrides[kOffNoOfBases] = nb - 1; }, true,
       "  Damaged SCF header: the 12 bytes between the base block and the comment block are not "
       "read."},
      {"one sample more", [](RawScf& r) { r.overrides[kOffNoOfSamples] = 41; }, false,
       "  Invalid SCF file: the trace block overlaps the base block."},
      {"one sample less", [](RawScf& r) { r.overrides[kOffNoOfSamples] = 39; }, true,
       "  Damaged SCF header: the 8 bytes between the trace block and the base block are not "
       "read."},
      {"traces in the header", [](RawScf& r) { r.overrides[kOffSamplesOffset] = 100; }, false,
       "  Invalid SCF file: the header overlaps the trace block."},
      {"bases into the traces", [&](RawScf& r) { r.overrides[kOffBasesOffset] = basesOffset - 4; },
       false, "  Invalid SCF file: the trace block overlaps the base block."},
      {"comments into the bases",
       [&](RawScf& r) { r.overrides[kOffCommentsOffset] = commentsOffset - 1; }, false,
       "  Invalid SCF file: the base block overlaps the comment block."},
      {"private inside the comments",
       [&](RawScf& r) { r.overrides[kOffPrivateOffset] = commentsOffset; }, true,
       "  Damaged SCF header: the comment block overlaps the private block."},
      {"version 9.99", [](RawScf& r) { r.version = "9.99"; }, true,
       "  SCF version 9.99 is not known; the file is read as version 3.10."},
      {"version 3.05", [](RawScf& r) { r.version = "3.05"; }, true,
       "  SCF version 3.05 is not known; the file is read as version 3.00."},
  };
  for (const Case& c : cases) {
    // Each case changes its own copy, so the damage does not add up.
    RawScf r = base;
    c.change(r);
    auto res = LoadBytes(r.Bytes());
    EXPECT_EQ(res.ok, c.ok) << c.what << "\n" << res.scf->Log.GetText();
    const std::vector<std::string> lines = c.ok ? Warnings(res.scf->Log) : Errors(res.scf->Log);
    // The line is looked for among all warnings or errors of the load, so others may stand beside
    // it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.what << "\n"
                                                                          << res.scf->Log.GetText();
  }
  // The file as written has none of these lines.
  auto res = LoadBytes(base.Bytes());
  ASSERT_TRUE(res.ok);
  // Shows that the warnings above come from the damage and not from the base file.
  EXPECT_TRUE(Warnings(res.scf->Log).empty()) << res.scf->Log.GetText();
}

// Peaks that run backwards all through the file leave, once repaired, most bases on one
// sample: nothing of the file's map is left, and the file is refused rather than kept.
TEST(ScfRead, PeaksRepairedOntoOneSampleRefuseTheFile) {
  RawScf r = ValidScf(std::string(40, 'A') + "CGT", 400);
  r.peaks.clear();
  // The peaks fall by 9 from 400 to 22, so all lie inside the trace and only their order is wrong.
  for (std::uint32_t i = 0; i < 43; ++i) r.peaks.push_back(400 - 9 * i);
  auto res = LoadBytes(r.Bytes());
  EXPECT_FALSE(res.ok) << res.scf->Log.GetText();
  ASSERT_EQ(Errors(res.scf->Log).size(), 1u) << res.scf->Log.GetText();
  // The count and the sample number depend on the details of the repair and are left out of the
  // check.
  EXPECT_NE(Errors(res.scf->Log)[0].find(" bases point at sample "), std::string::npos)
      << res.scf->Log.GetText();
}

TEST(ScfRead, DamagedCopiesOfAFileFailCleanly) {
  RawScf r = ValidScf("ACGTACGTACGTAAA");
  r.comment = "NAME=damaged";
  r.privateData = "pv";
  const std::string good = r.Bytes();
  // The blocks end at byte 482 and the rest up to 512 is padding. Every cut is therefore below 512
  // bytes; shorter ones lose data, while those from 483 on can still be read.
  for (std::size_t len = 0; len < good.size(); len += 7)
    ExpectCleanOutcome(good.substr(0, len), "cut");
  std::mt19937 rng(7);
  for (int k = 0; k < 300; ++k) {
    std::string bad = good;
    const std::size_t pos = rng() % 128;  // the header decides most paths
    // Flips a single bit, so the damaged file always differs from the good one.
    bad[pos] = static_cast<char>(bad[pos] ^ (1 << (rng() % 8)));
    ExpectCleanOutcome(bad, "flip " + std::to_string(pos));
  }
}

// ---------------------------------------------------------------------------------------
// The real files against the independent reader's output.

TEST(ScfOracle, Md5HelperIsRight) {
  // Checked on its own because the trace comparison below relies on this digest. The second text
  // has the comma-separated form that ExpectTraceEquals builds.
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("0,0,12,7"), "f20f74a74cbbc6f21010849fdb07a7d4");
}

// The oracle's comment lines: the text up to its first NUL read as Latin-1, split the way the
// tool split it (Python's line boundaries), blank lines dropped.
std::vector<std::string> OracleCommentLines(const std::string& utf8Comments) {
  // Undoes the reader's conversion to UTF-8 to get the stored bytes back. They are then widened
  // one by one, so the byte 80 becomes U+0080 here and not the euro sign, as in the Latin-1
  // reading of the oracle.
  std::string bytes = TextToAnsi(utf8Comments);
  bytes = bytes.substr(0, bytes.find('\0'));
  std::vector<std::string> lines;
  std::string cur;
  // Ends the current line: it is kept only if it has something other than white space, and the
  // buffer is emptied either way.
  auto flush = [&] {
    bool blank =
        std::all_of(cur.begin(), cur.end(), [](unsigned char c) { return std::isspace(c); });
    if (!blank) {
      std::string u;
      for (unsigned char c : cur) AppendUtf8(u, c);
      lines.push_back(u);
    }
    cur.clear();
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // Skips the CR of a CR LF pair, so that the LF alone ends the line.
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x1C || c == 0x1D || c == 0x1E ||
        c == 0x85)
      flush();
    else
      cur += static_cast<char>(c);
  }
  // The last line may have no line end.
  if (!cur.empty()) flush();
  return lines;
}

struct OracleCase {
  fs::path scf;    // the SCF file read
  fs::path json;   // what the independent reader made of it
  bool converted;  // an SCF that the independent converter wrote from the json's source
};

// Collects the pairs to compare from the oracle's result files. A result that names an scf_file
// belongs to an SCF lying next to it; otherwise its source counts if it is an SCF itself, and the
// converter's copy is added when there is one. Sources in other formats are left out.
std::vector<OracleCase> FindOracleCases(const fs::path& root) {
  std::vector<OracleCase> cases;
  for (const auto& e : fs::recursive_directory_iterator(root / "oracle")) {
    const std::string name = e.path().filename().string();
    const std::string suffix = ".iolib.json";
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const JValue j = ReadJson(e.path());
    const fs::path dir = e.path().parent_path();
    if (const JValue* scf = j.Find("scf_file")) {
      cases.push_back({dir / scf->str, e.path(), true});
      continue;
    }
    std::string src = j["source_file"].str;
    std::string lower = src;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // The extension is compared in lower case, but the path keeps the spelling of the file, which
    // matters where file names are case-sensitive.
    if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".scf") != 0) continue;
    cases.push_back({root / src, e.path(), false});
    // The converter's copy of an original SCF holds the same data.
    const fs::path copy = dir / (name.substr(0, name.size() - suffix.size()) + ".iolib.scf");
    if (fs::exists(copy)) cases.push_back({copy, e.path(), true});
  }
  // A directory is walked in no fixed order. Sorting gives every run the same sequence, on which
  // the random damage drawn from one generator further down depends.
  std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.scf < b.scf; });
  return cases;
}

// Applies the reader's peak repair to the raw peaks the independent reader reports.
std::vector<std::uint32_t> RepairedPeaks(const JValue& raw, std::uint32_t nSamples) {
  // The order matters: a repeat is pushed on first, then the upper limit is applied, then a zero
  // is raised to 1, and the next peak is compared with this adjusted value. With 100 samples 0, 5,
  // 5, 9 becomes 1, 5, 6, 9. Peaks that run backwards are not handled, so a real file with such
  // peaks would fail the comparison.
  std::vector<std::uint32_t> out;
  std::uint32_t previous = 0;
  for (const auto& v : raw.arr) {
    auto p = static_cast<std::uint32_t>(v.Int());
    if (p == previous && previous < nSamples) p = previous + 1;
    p = std::min(p, nSamples);
    if (p == 0 && nSamples > 0) p = 1;
    out.push_back(p);
    previous = p;
  }
  return out;
}

void ExpectTraceEquals(const TWordTrace& t, const JValue& stats, const std::string& what) {
  ASSERT_EQ(static_cast<long long>(t.size()), stats["n"].Int()) << what;
  // min_element and max_element return the end of an empty range, which must not be dereferenced.
  if (t.empty()) return;
  long long sum = 0;
  // The digest over all values as comma-separated text decides whether the traces are equal;
  // minimum, maximum, sum and the ten values at each end help to see where a difference lies.
  std::string csv;
  for (std::size_t i = 0; i < t.size(); ++i) {
    sum += t[i];
    if (i) csv += ',';
    csv += std::to_string(t[i]);
  }
  EXPECT_EQ(*std::min_element(t.begin(), t.end()), stats["min"].Int()) << what;
  EXPECT_EQ(*std::max_element(t.begin(), t.end()), stats["max"].Int()) << what;
  EXPECT_EQ(sum, stats["sum"].Int()) << what;
  for (std::size_t i = 0; i < stats["first10"].arr.size(); ++i)
    EXPECT_EQ(t[i], stats["first10"].arr[i].Int()) << what << " first10 " << i;
  // Aligned with the end of the trace, whatever number of values the oracle lists.
  const auto& last = stats["last10"].arr;
  for (std::size_t i = 0; i < last.size(); ++i)
    EXPECT_EQ(t[t.size() - last.size() + i], last[i].Int()) << what << " last10 " << i;
  EXPECT_EQ(Md5Hex(csv), stats["md5_csv"].str) << what;
}

TEST(ScfOracle, RealFilesEqualTheIndependentReader) {
  VEXIL_REQUIRE_TESTDATA(root);
  const auto cases = FindOracleCases(root);
  // Without a lower limit the loop could run over nothing and the test would still pass.
  ASSERT_GE(cases.size(), 30u) << "oracle layout not recognised";
  int compared = 0, refusedOld = 0, basesRepaired = 0, peaksRepaired = 0, filesWithRepairs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scf.string());
    const JValue j = ReadJson(c.json);
    const JValue& h = j["header"];
    TScfObj s;
    const bool ok = s.LoadFromFile(c.scf.string());
    // The digits and the point stand at the same places in both strings, so comparing text orders
    // the versions correctly. A converted copy is a file of its own, and the version in the json,
    // that of the original, does not apply to it.
    if (!c.converted && h["version"].str < "3.00") {
      // An SCF 2 file is refused with the version message alone.
      EXPECT_FALSE(ok);
      EXPECT_EQ(Errors(s.Log), std::vector<std::string>{kOldVersion});
      EXPECT_EQ(s.Log.Count(), 1);
      ++refusedOld;
      continue;
    }
    ASSERT_TRUE(ok) << s.Log.GetText();
    ++compared;
    EXPECT_TRUE(Errors(s.Log).empty());

    EXPECT_EQ(s.NrOfSamples(), h["samples"].Int());
    EXPECT_EQ(s.NrOfBases(), h["bases"].Int());
    EXPECT_EQ(s.H.SampleSize, h["sample_size"].Int());
    // Leaves out the converter's copies of original SCF files, because the json describes the
    // header of the original.
    if (!c.converted || j.Find("scf_file")) {
      // Header fields as stored (a converted copy of an SCF 2 file has its own layout).
      EXPECT_EQ(s.H.VersionText(), h["version"].str);
      // The four signature characters are compared as one big-endian number, the form in which the
      // oracle gives them.
      EXPECT_EQ(LoadBE32(s.H.MagicNumber.data()), h["magic_number"].Int());
      EXPECT_EQ(s.H.SamplesOffset, h["samples_offset"].Int());
      EXPECT_EQ(s.H.BasesOffset, h["bases_offset"].Int());
      EXPECT_EQ(s.H.ClipLeft, h["bases_left_clip"].Int());
      EXPECT_EQ(s.H.ClipRight, h["bases_right_clip"].Int());
      EXPECT_EQ(s.H.CommentsSize, h["comments_size"].Int());
      EXPECT_EQ(s.H.CommentsOffset, h["comments_offset"].Int());
      EXPECT_EQ(s.H.Code_set, h["code_set"].Int());
      EXPECT_EQ(s.H.PrivateSize, h["private_size"].Int());
      EXPECT_EQ(s.H.PrivateOffset, h["private_offset"].Int());
      for (int i = 0; i < 18; ++i)
        EXPECT_EQ(s.H.Spare[i], h["spare[" + std::to_string(i) + "]"].Int());
      EXPECT_EQ(OracleCommentLines(s.Comments), [&] {
        std::vector<std::string> v;
        for (const auto& x : j["comments"].arr) v.push_back(x.str);
        return v;
      }());
    }

    // Bases: equal, except the calls the reader repairs to N (with its one warning).
    const std::string& want = j["bases"].str;
    ASSERT_EQ(want.size(), s.NrOfBases());
    const std::string got = s.Bases();
    int repaired = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const char w = want[i];
      // strchr also finds the terminator of the list, so a zero byte counts as valid here, as it
      // does in the reader.
      const bool valid = std::strchr("ABCDGHKMRSTUVWYabcdghkmrstuvwy", w) != nullptr;
      EXPECT_EQ(got[i], valid ? w : 'N') << "base " << i + 1;
      // An N in the file stays N and so is not counted as repaired, though it does bring the
      // warning. That is why the warning check uses anyInvalid and not this counter.
      if (w != got[i]) ++repaired;
    }
    const bool anyInvalid = std::any_of(want.begin(), want.end(), [](char w) {
      return !std::strchr("ABCDGHKMRSTUVWYabcdghkmrstuvwy", w);
    });
    // Counts all warnings of the load, so a peak or layout warning on a real file fails here too.
    EXPECT_EQ(Warnings(s.Log).size(), anyInvalid ? 1u : 0u);
    basesRepaired += repaired;

    // Qualities and spare bytes: exactly as stored.
    const char* probNames[4] = {"prob_A", "prob_C", "prob_G", "prob_T"};
    for (int k = 0; k < 4; ++k) {
      const auto& arr = j[probNames[k]].arr;
      ASSERT_EQ(arr.size(), s.NrOfBases());
      for (std::size_t i = 0; i < arr.size(); ++i) {
        const TBase_v30& b = s.BaseArray[i + 1];
        const std::uint8_t v = k == 0 ? b.prob_A : k == 1 ? b.prob_C : k == 2 ? b.prob_G : b.prob_T;
        ASSERT_EQ(v, arr[i].Int()) << probNames[k] << " " << i + 1;
      }
    }
    const auto& spare = j["spare"].arr;
    // Walks over the entries the oracle has; a json without spare data is passed over.
    for (std::size_t i = 0; i < spare.size(); ++i)
      for (int k = 0; k < 3; ++k) ASSERT_EQ(s.BaseArray[i + 1].Spare[k], spare[i].arr[k].Int());

    // Peaks: as stored, except where the repair pushes a repeated index on.
    const auto expectPeaks = RepairedPeaks(j["peak_index"], s.NrOfSamples());
    EXPECT_EQ(Peaks(s), expectPeaks);
    int peakDiffs = 0;
    for (std::size_t i = 0; i < expectPeaks.size(); ++i)
      if (expectPeaks[i] != j["peak_index"].arr[i].Int()) ++peakDiffs;
    peaksRepaired += peakDiffs;
    if (repaired || peakDiffs) ++filesWithRepairs;

    ExpectTraceEquals(s.TraceA, j["traces"]["A"], "A");
    ExpectTraceEquals(s.TraceC, j["traces"]["C"], "C");
    ExpectTraceEquals(s.TraceG, j["traces"]["G"], "G");
    ExpectTraceEquals(s.TraceT, j["traces"]["T"], "T");
  }
  // Ties the test to its data: exactly one original SCF 2 file is expected, so another one in the
  // set needs a new number here.
  EXPECT_EQ(refusedOld, 1);
  std::printf(
      "[ oracle ] %d SCF 3 files equal the independent reader (%d bases repaired to N, %d peaks "
      "pushed on, "
      "in %d files); %d SCF 2 file refused\n",
      compared, basesRepaired, peaksRepaired, filesWithRepairs, refusedOld);
}

TEST(ScfOracle, RealFilesSurviveAWriteAndARead) {
  VEXIL_REQUIRE_TESTDATA(root);
  int n = 0;
  for (const auto& c : FindOracleCases(root)) {
    SCOPED_TRACE(c.scf.string());
    TScfObj a;
    if (!a.LoadFromFile(c.scf.string())) continue;  // the SCF 2 file
    TempDir dir;
    // Copied before saving, because the writer adds a blank to the object's own comments.
    const std::string comments = a.Comments;
    ASSERT_TRUE(a.SaveToFile(dir / "copy.scf"));
    TScfObj b;
    ASSERT_TRUE(b.LoadFromFile(dir / "copy.scf")) << b.Log.GetText();
    ExpectSameData(a, b);
    EXPECT_EQ(b.Comments, comments + " ");
    // The size must follow from the blocks alone: header, four traces, 12 bytes per base and the
    // comment, counted in Windows-1252 bytes and not in UTF-8. The ull suffixes keep the products
    // in 64 bits.
    EXPECT_EQ(fs::file_size(dir / "copy.scf"), 128 + 4ull * a.NrOfSamples() * a.H.SampleSize +
                                                   12ull * a.NrOfBases() +
                                                   TextToAnsi(b.Comments).size());
    ++n;
  }
  // Files that do not load are skipped above, so this limit keeps a reader that refuses everything
  // from passing.
  EXPECT_GE(n, 30);
}

TEST(ScfOracle, CutAndFlippedRealFilesFailCleanly) {
  VEXIL_REQUIRE_TESTDATA(root);
  // One generator serves all files, so the damage done to a file depends on those before it;
  // adding a file changes the cases after it.
  std::mt19937 rng(11);
  for (const auto& c : FindOracleCases(root)) {
    const std::string good = ReadFileBytes(c.scf);
    for (int k = 0; k < 12; ++k) {
      // The remainder is below the full size, so at least one byte is always lost, and the result
      // may be an empty file.
      const std::size_t len = rng() % good.size();
      ExpectCleanOutcome(good.substr(0, len),
                         c.scf.filename().string() + " cut " + std::to_string(len));
    }
    for (int k = 0; k < 12; ++k) {
      std::string bad = good;
      // Eight of the twelve changes hit the header, where most decisions are made; the other four
      // can fall anywhere in the file.
      const std::size_t pos = k < 8 ? rng() % 128 : rng() % bad.size();
      // The new byte can by chance equal the old one. The file is then intact, which the check
      // accepts as a successful load.
      bad[pos] = static_cast<char>(rng());
      ExpectCleanOutcome(bad, c.scf.filename().string() + " flip " + std::to_string(pos));
    }
  }
}

}  // namespace
