// Writes the demo folder of the console assembler: simulated Sanger reads of one made-up
// region, as SCF trace files. The reads tile the region with long overlaps, every second one
// from the reverse strand, with low-quality ends and a few miscalled bases there, so that
// trimming, orientation and consensus all have work to do. Seeded: the same files every time.
//
//   sorlo_demo_samples FOLDER [READS] [SEED]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ReadSCF.h"

namespace {

char Complement(char b) {
  switch (b) {
    case 'A': return 'T';
    case 'C': return 'G';
    case 'G': return 'C';
    default: return 'A';
  }
}

// Reverses first, then swaps each base for its partner: AACG turns to GCAA and comes out as CGTT.
std::string ReverseComplement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = Complement(c);
  return r;
}

// One read as an SCF file: Gaussian peaks, 12 trace samples per base, QVs as the called
// base's confidence.
void WriteRead(const std::string& fileName, const std::string& bases,
               const std::vector<std::uint8_t>& qv, std::mt19937& rng) {
  constexpr int kSpacing = 12;
  vexil::TScfObj scf;
  const auto n = static_cast<std::uint32_t>(bases.size());
  // Two spacings beyond the bases leave room for both end peaks: 700 bases give 8424 samples, and
  // the last centre at 8400 plus 12 still fits.
  const std::uint32_t samples = (n + 2) * kSpacing;
  scf.H.SetVersionText("3.00");
  scf.H.SampleSize = 2;
  scf.SetNrOfBases(n);
  scf.SetNrOfSamples(samples);
  std::uniform_int_distribution<int> noise(0, 40);
  // The baseline goes into all four traces first, because the peaks below are added to what is
  // already there.
  for (std::uint32_t s = 0; s < samples; ++s) {
    scf.TraceA[s] = static_cast<std::uint16_t>(noise(rng));
    scf.TraceC[s] = static_cast<std::uint16_t>(noise(rng));
    scf.TraceG[s] = static_cast<std::uint16_t>(noise(rng));
    scf.TraceT[s] = static_cast<std::uint16_t>(noise(rng));
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const int centre = static_cast<int>((i + 1) * kSpacing);
    // Height follows quality: QV 4 gives 420 and QV 55 gives 1950, so a poor base also looks weak
    // in the trace.
    const double height = 300.0 + 30.0 * qv[i];
    vexil::TWordTrace& t = bases[i] == 'A'   ? scf.TraceA
                           : bases[i] == 'C' ? scf.TraceC
                           : bases[i] == 'G' ? scf.TraceG
                                             : scf.TraceT;
    // Peaks reach into the neighbours' space, and equal neighbouring letters add up in one trace.
    // At 12 samples from the centre the factor is exp(-8), about 0.0003, so the cut leaves no
    // visible edge.
    for (int d = -kSpacing; d <= kSpacing; ++d) {
      const int s = centre + d;
      if (s < 0 || s >= static_cast<int>(samples)) continue;
      const double v = t[s] + height * std::exp(-(d * d) / 18.0);
      t[s] = static_cast<std::uint16_t>(std::min(v, 32767.0));
    }
    // BaseArray is filled from index 1, while bases and qv count from 0.
    vexil::TBase_v30& b = scf.BaseArray[i + 1];
    b.Ptr2Smpl = static_cast<std::uint32_t>(centre);
    b.Base = bases[i];
    std::uint8_t* prob = bases[i] == 'A'   ? &b.prob_A
                         : bases[i] == 'C' ? &b.prob_C
                         : bases[i] == 'G' ? &b.prob_G
                                           : &b.prob_T;
    *prob = qv[i];
  }
  scf.Comments = "NAME=" + std::filesystem::path(fileName).stem().string() + "\nMACH=simulated\n";
  if (!scf.SaveToFile(fileName)) throw std::runtime_error("cannot write " + fileName);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sorlo_demo_samples FOLDER [READS] [SEED]\n");
    return 1;
  }
  const std::filesystem::path folder = argv[1];
  const int reads = argc > 2 ? std::atoi(argv[2]) : 6;
  const unsigned seed =
      argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 2026u;
  // atoi yields 0 for text that is no number, so such a READS is refused here too.
  if (reads < 1 || reads > 10000) {
    std::fprintf(stderr, "READS must lie in 1..10000\n");
    return 1;
  }
  try {
    std::filesystem::create_directories(folder);
    // All random draws, the trace noise included, come from this one generator, so adding or
    // reordering a draw changes what is written after it.
    std::mt19937 rng(seed);
    constexpr int kReadLen = 700, kStep = 250;
    // For 6 reads this is 1990 letters. The last read starts at 1250 plus at most 30, within the
    // limit of 1290.
    const int regionLen = kReadLen + kStep * (reads - 1) + 40;
    std::string region;
    std::uniform_int_distribution<int> letter(0, 3);
    for (int i = 0; i < regionLen; ++i) region += "ACGT"[letter(rng)];

    std::uniform_int_distribution<int> goodQv(30, 55), poorQv(4, 14), jitter(0, 30);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    for (int r = 0; r < reads; ++r) {
      const int start = std::min(r * kStep + jitter(rng), regionLen - kReadLen);
      std::string bases = region.substr(static_cast<std::size_t>(start), kReadLen);
      const bool reverse = r % 2 == 1;
      // Turned before the qualities are set, so the poor ends follow the direction of reading, not
      // the region.
      if (reverse) bases = ReverseComplement(bases);
      std::vector<std::uint8_t> qv(bases.size());
      for (std::size_t i = 0; i < bases.size(); ++i) {
        // In a 700-base read, positions 0 to 24 and 640 to 699 are poor. About 13 of these 85 are
        // redrawn, and as a redraw can hit the same letter, about 10 really change.
        const bool poor = i < 25 || i + 60 >= bases.size();
        qv[i] = static_cast<std::uint8_t>(poor ? poorQv(rng) : goodQv(rng));
        if (poor && chance(rng) < 0.15) bases[i] = "ACGT"[letter(rng)];
      }
      char name[64];
      std::snprintf(name, sizeof name, "demo_%02d_%s.scf", r + 1, reverse ? "R" : "F");
      WriteRead((folder / name).string(), bases, qv, rng);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sorlo_demo_samples: %s\n", e.what());
    return 2;
  }
  return 0;
}
