#pragma once
// What the two alignment units (Alignments, AlignmentsAsm) share and their callers never see.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

// The AVX2 and AVX-512 kernels, and the processor checks that choose them, are compiled only
// for x86; elsewhere the generic kernels, which give the same results, serve alone.
#if defined(__x86_64__) || defined(__i386__)
#define VEXIL_ALIGN_X86 1
#else
#define VEXIL_ALIGN_X86 0
#endif

namespace vexil {

// Which alignment ran out of memory; the number opens the message ("[2] There is not
// sufficient memory to complete this task. Memory required: ... KBytes").
enum class TAlignmentTask { Local = 1, Placement = 2 };

// Throws the EAlignmentMemoryError of an alignment of La x Lb letters that needs Bytes it may
// not have; the caller tells the user.
[[noreturn]] void ReportNoMemory(TAlignmentTask Task, std::uint64_t Bytes, std::int64_t La,
                                 std::int64_t Lb);

// Long fills ask whether the user aborted after about this many cells.
constexpr std::int64_t kPollCells = std::int64_t(1) << 22;

// Scratch kept by a thread between its calls is given back once it grows beyond these: the
// local alignment's score pass, checkpoints, tiles and bands (large, and reused by every pair
// of an assembly), and the placement's checkpoints and traceback (one read against the
// precontig at a time).
constexpr std::size_t kKeepLocalScratchBytes = std::size_t(160) << 20;
constexpr std::size_t kKeepPlacementScratchBytes = std::size_t(64) << 20;

// A band of diagonals Lo .. Hi of an alignment matrix, a diagonal being a letter of the long
// text (SeqA, the precontig) minus a letter of the short one (SeqB, the sample).
struct TDiagonalBand {
  std::int64_t Lo = 0, Hi = 0;
};

// The bands clipped to the matrix's diagonals Lo .. Hi, without the empty ones, sorted, and
// merged where their diagonals meet or touch, so that every diagonal lies in at most one band
// and a band is filled as one. The result does not depend on the order of the input.
std::vector<TDiagonalBand> MergedBands(std::vector<TDiagonalBand> Bands, std::int64_t Lo,
                                       std::int64_t Hi);

// A walk back left the bands of the matrix it was proven to stay in: a fault of the band
// filter. Whoever fills bands catches it and decides over the whole matrix instead; a walk
// over the whole matrix cannot leave it, and reports it as an invalid alignment if it did.
class EBandLeft : public std::logic_error {
 public:
  EBandLeft() : std::logic_error("The traceback left the bands of the alignment") {}
};

}  // namespace vexil
