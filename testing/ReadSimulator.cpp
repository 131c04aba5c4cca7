/*
 * Makes repeatable synthetic sequencing reads and writes them as SCF files. The constructor takes
 * or draws a reference, cuts fragments from it, turns some to the other strand and adds errors
 * with matching qualities. Its random choices come from one generator seeded by the settings, so
 * adding, removing or reordering a draw changes the reads that follow. The static writers accept
 * reads from any source, including those ExactRead builds without errors.
 */
#include "ReadSimulator.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "ReadSCF.h"
#include "VexilDNA.h"

namespace vexil::testing {

// The state advances by a fixed odd step and so passes through all 2^64 values before repeating;
// the shifts and multiplications only scramble the output.
std::uint64_t TReadSimulator::TRng::Next() {
  std::uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Uses the top 53 bits, as many as a double holds exactly, divided by 2^53, so the result stays
// below 1.
double TReadSimulator::TRng::Uniform() {
  return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
}

// For n <= 1 nothing is drawn and the generator's state stays as it was.
std::int32_t TReadSimulator::TRng::Below(std::int32_t n) {
  if (n <= 1) return 0;
  return static_cast<std::int32_t>(Next() % static_cast<std::uint64_t>(n));
}

std::string TReadSimulator::RandomBases(TRng& Rng, std::int32_t Length) {
  std::string s;
  s.reserve(static_cast<std::size_t>(std::max(Length, 0)));
  for (std::int32_t i = 0; i < Length; ++i) s.push_back("ACGT"[Rng.Below(4)]);
  return s;
}

namespace {

char OtherBase(TReadSimulator::TRng& rng, char b) {
  char c;
  do c = "ACGT"[rng.Below(4)];
  while (c == b);
  return c;
}

}  // namespace

TReadSimulator::TReadSimulator(const RSimSettings& S) {
  TRng rng(S.Seed);
  FReference = S.Reference.empty() ? RandomBases(rng, S.RefLength) : S.Reference;
  const auto refLen = static_cast<std::int32_t>(FReference.size());
  const std::int32_t readLen = std::min(S.ReadLength, refLen);
  std::int32_t n = S.NrOfReads;
  // With the default settings 2.0 * 5000 / 800 = 12.5 is rounded up to 13 reads. An empty
  // reference leaves n as it is and avoids a division by zero.
  if (n <= 0 && readLen > 0)
    n = static_cast<std::int32_t>(std::ceil(S.Coverage * refLen / static_cast<double>(readLen)));
  const std::int32_t span = refLen - readLen;  // last possible start
  // Names are padded to one width so that they sort in read order: three digits for 13 reads, four
  // for 1200. No number is longer than that of n, so the subtraction below cannot wrap.
  const int digits = std::max(3, static_cast<int>(std::to_string(std::max(n, 1)).size()));
  for (std::int32_t r = 0; r < n; ++r) {
    RSimRead read;
    std::string num = std::to_string(r + 1);
    read.Name =
        S.NamePrefix + std::string(static_cast<std::size_t>(digits) - num.size(), '0') + num;
    // Even spacing puts the first read at 0 and the last at span: with span 4200 and 13 reads the
    // step is 350. The 64-bit product avoids overflow.
    read.RefStart =
        S.EvenlySpaced
            ? (n > 1 ? static_cast<std::int32_t>(static_cast<std::int64_t>(span) * r / (n - 1)) : 0)
            : rng.Below(span + 1);
    read.RefEnd = read.RefStart + readLen;
    read.Reverse = rng.Uniform() < S.ReverseFraction;
    std::string frag = FReference.substr(static_cast<std::size_t>(read.RefStart),
                                         static_cast<std::size_t>(readLen));
    if (read.Reverse) frag = ReverseComplement(frag);
    const auto L = static_cast<std::int32_t>(frag.size());
    // Errors are drawn by the position in the read, so both ends of every read are worse.
    auto errorAt = [&](std::int32_t x) {
      // With the defaults the error is 0.25 at either end, 0.002 + 0.248 * 0.25 = 0.064 at 30
      // bases in, and 0.002 from 60 bases on.
      const std::int32_t d = std::min(x, L - 1 - x);
      const double ramp =
          S.EndRamp > 0 ? std::max(0.0, 1.0 - static_cast<double>(d) / S.EndRamp) : 0.0;
      return S.ErrorMiddle + (S.ErrorEnd - S.ErrorMiddle) * ramp * ramp;
    };
    auto qvFor = [](double p) {
      // The Phred scale: 0.25 gives 6 and 0.002 gives 27. The floor of 1e-6 keeps a zero
      // probability away from the logarithm.
      const double q = -10.0 * std::log10(std::max(p, 1e-6));
      return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(q)), 2, 60));
    };
    for (std::int32_t x = 0; x < L; ++x) {
      const double p = errorAt(x);
      const std::uint8_t qv = qvFor(p);
      if (rng.Uniform() >= p) {
        read.Bases.push_back(frag[x]);
        read.QV.push_back(qv);
        continue;
      }
      ++read.Errors;
      const double kind = rng.Uniform();
      // Of the errors 70% are substitutions, 15% insertions and 15% deletions, so a read may
      // differ in length from its fragment. Bases and QV grow together because WriteReadAsScf
      // indexes both alike.
      if (kind < 0.7) {  // substitution
        read.Bases.push_back(OtherBase(rng, frag[x]));
        read.QV.push_back(static_cast<std::uint8_t>(std::max(2, qv / 2)));
      } else if (kind < 0.85) {  // insertion before the base
        read.Bases.push_back("ACGT"[rng.Below(4)]);
        read.QV.push_back(static_cast<std::uint8_t>(std::max(2, qv / 2)));
        read.Bases.push_back(frag[x]);
        read.QV.push_back(qv);
      }  // else: deletion
    }
    FReads.push_back(std::move(read));
  }
}

void TReadSimulator::WriteReadAsScf(const RSimRead& Read, const std::string& FileName,
                                    std::uint32_t SamplesPerBase) {
  const std::uint32_t kPerBase = std::max<std::uint32_t>(SamplesPerBase, 1);
  TScfObj scf;
  const auto nb = static_cast<std::uint32_t>(Read.Bases.size());
  scf.SetNrOfBases(nb);
  scf.SetNrOfSamples(nb * kPerBase);
  scf.H.SampleSize = 2;
  scf.H.SetVersionText("3.00");
  // A trace that stays low except for one bell under each base, in that base's channel.
  TRng noise(nb * 2654435761u + 17);
  // The noise floor is 10 to 29. Its seed depends only on the number of bases, so writing a read
  // again gives the same trace.
  for (TWordTrace* t : {&scf.TraceA, &scf.TraceC, &scf.TraceG, &scf.TraceT})
    for (auto& v : *t) v = static_cast<std::uint16_t>(10 + noise.Below(20));
  for (std::uint32_t i = 1; i <= nb; ++i) {
    const char b = Read.Bases[i - 1];
    const std::uint8_t qv = Read.QV[i - 1];
    // At 10 samples per base the first peaks are samples 5 and 15, stored 1-based in Ptr2Smpl as 6
    // and 16.
    const std::uint32_t peak = (i - 1) * kPerBase + kPerBase / 2;  // 0-based sample
    TWordTrace* t = b == 'A'   ? &scf.TraceA
                    : b == 'C' ? &scf.TraceC
                    : b == 'G' ? &scf.TraceG
                               : &scf.TraceT;
    const double height = 300.0 + 20.0 * qv;
    // At QV 40 the bell is 1100 high, 856 one sample away and 20 at four. Bells overlap when bases
    // are closer than nine samples, hence the maximum instead of a plain write.
    for (int dx = -4; dx <= 4; ++dx) {
      const auto s = static_cast<std::int64_t>(peak) + dx;
      if (s < 0 || s >= static_cast<std::int64_t>(t->size())) continue;
      const double v = height * std::exp(-(dx * dx) / 4.0);
      (*t)[static_cast<std::size_t>(s)] = static_cast<std::uint16_t>(std::max<double>((*t)[s], v));
    }
    // BaseArray is filled from index 1, while Bases and QV start at 0.
    TBase_v30& rec = scf.BaseArray[i];
    rec.Ptr2Smpl = peak + 1;
    rec.Base = b;
    rec.prob_A = b == 'A' ? qv : 0;
    rec.prob_C = b == 'C' ? qv : 0;
    rec.prob_G = b == 'G' ? qv : 0;
    rec.prob_T = b == 'T' ? qv : 0;
  }
  scf.Comments = "NAME=" + Read.Name;
  scf.SaveToFile(FileName);
}

std::vector<std::string> TReadSimulator::WriteReadsAsScf(const std::vector<RSimRead>& Reads,
                                                         const std::string& Folder) {
  std::vector<std::string> names;
  names.reserve(Reads.size());
  for (const RSimRead& r : Reads) {
    const std::string f = (std::filesystem::path(Folder) / (r.Name + ".scf")).string();
    WriteReadAsScf(r, f);
    names.push_back(f);
  }
  return names;
}

RSimRead ExactRead(const std::string& name, const std::string& bases) {
  RSimRead r;
  r.Name = name;
  r.Bases = bases;
  r.QV.assign(bases.size(), 40);
  // Works inwards from both ends: 12 bases keep two at QV 40, while a read of ten or fewer is QV 5
  // throughout.
  for (std::size_t i = 0; i < bases.size() && i < 5; ++i) r.QV[i] = r.QV[bases.size() - 1 - i] = 5;
  return r;
}

}  // namespace vexil::testing
