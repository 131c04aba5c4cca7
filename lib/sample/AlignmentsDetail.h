#pragma once
// What the two alignment units (Alignments, AlignmentsAsm) share and their callers never see.
#include <stdexcept>

namespace vexil {

// A walk back left the bands of the matrix it was proven to stay in: a fault of the band
// filter. Whoever fills bands catches it and decides over the whole matrix instead; a walk
// over the whole matrix cannot leave it, and reports it as an invalid alignment if it did.
class EBandLeft : public std::logic_error {
public:
  EBandLeft() : std::logic_error("The traceback left the bands of the alignment") {}
};

}  // namespace vexil
