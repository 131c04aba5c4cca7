#pragma once
// What the two alignment units (Alignments, AlignmentsAsm) share and their callers never see.
#include <cstdint>
#include <stdexcept>

namespace vexil {

// Throws the EAlignmentMemoryError of an alignment of la x lb letters that needs bytes it may
// not have: Tag 1 for the local alignment, 2 for the placement ("[2] There is not sufficient
// memory to complete this task. Memory required: ... KBytes").
[[noreturn]] void ThrowAlignmentNoMemory(int Tag, std::uint64_t Bytes, std::int64_t La, std::int64_t Lb);

// A walk back left the bands of the matrix it was proven to stay in: a fault of the band
// filter. Whoever fills bands catches it and decides over the whole matrix instead; a walk
// over the whole matrix cannot leave it, and reports it as an invalid alignment if it did.
class EBandLeft : public std::logic_error {
public:
  EBandLeft() : std::logic_error("The traceback left the bands of the alignment") {}
};

}  // namespace vexil
