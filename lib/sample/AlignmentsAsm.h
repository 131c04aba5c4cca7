#pragma once
// The assembler's placement of a read inside the growing consensus: a semi-global alignment
// in which every letter of the read is placed while the consensus may stand out on both
// sides. It belongs with the pairwise alignment routines (unit Alignments) and is kept in a
// unit of its own beside them.
#include <cstdint>
#include <string>

namespace vexil {

// Places Sample inside Precontig with fixed scores (match +1, mismatch -1, gap -2; exact byte
// comparison; blanks of both are ignored). Sample is replaced by its gapped form: all its
// letters in order, "^" wherever the precontig has a letter the sample lacks. The result is
// the 0-based position in Precontig (blanks removed) of the sample's first letter. Among end
// rows of equal score the first wins; letters standing before the precontig's first letter
// give offset 0.
// When the traceback matrix does not fit (AlignmentMemoryLimit of unit Alignments) the user
// is told ("[2] There is not sufficient memory ..."), Sample becomes "-" + its letters
// without blanks and the result is -1.
// Scores are kept in 32 bits in two rolling rows; a first pass finds the end row and keeps the
// score rows at the edges of row blocks, and the walk back refills the traceback of only the
// blocks it crosses. The buffers are kept per thread between calls.
// ReportNoMemory false leaves the message out (for a caller that computes placements ahead on
// other threads and reports the one it applies).
std::int32_t SubStringAlignment(const std::string& Precontig, std::string& Sample, bool ReportNoMemory = true);

}  // namespace vexil
