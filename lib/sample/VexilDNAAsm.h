#pragma once
// The assembler's additions to the DNA primitives (unit VexilDNA), kept in a unit of their
// own: the neighbour test of two samples, the orientation test by a common word, the file-kind
// tests and the assembly defaults.
#include <cstdint>
#include <string>

#include "Alignments.h"
#include "VexilDNA.h"

namespace vexil {

class TVexObj;

// WordSize 20, IdentProc 80, MinOverlap 25: the assembly defaults of the whole system.
void DefaultEngAsm(REngAsm& value);

// What the neighbour test needs of one sample, prepared once: its good bases upper-cased
// (ASCII letters), their reverse complement, and the word index of the forward form.
struct TNeighborProbe {
  std::string Good;
  std::string GoodRC;
  TWordIndex Words;

  void Prepare(TVexObj& Sample, std::int32_t WordSize);
};

// The neighbour test on prepared samples, without linking: whether B (forward, else reverse
// complemented) shares a WordSize-letter word with A and, for the first orientation that
// does, passes SequencesOverlap against A. Every window of B is tried, the one that ends at
// B's last letter included. Safe to call from several threads at once.
bool ProbesAreNeighbors(const TNeighborProbe& A, const TNeighborProbe& B, const REngScor& Scores,
                        const REngAsm& Params);

// ProbesAreNeighbors on the two samples; on true each is added to the other's neighbour list
// (A's list first).
bool SamplesAreNeighbors(TVexObj& SampleA, TVexObj& SampleB, const REngScor& Scores, const REngAsm& Params);

// 1 when a WordSize-letter window of Other (upper-cased) occurs in Seq (upper-cased), else -1
// when a window of Other's reverse complement does, else 0 (always 0 for a WordSize below 1
// or an Other shorter than WordSize). The forward orientation is tried first.
std::int32_t FindWordOrientation(const std::string& Seq, const std::string& Other, std::int32_t WordSize);

// ABIF, SCF, FASTA, SEQ, TXT or GenBank by extension.
bool IsSupportedFile(const std::string& FileName);
// The extension is ".SorloProj", ignoring case.
bool IsProjectFile(const std::string& FileName);
// A GenBank file with more than one record ("//" on a line of its own); false when missing.
bool IsMultiGbkFile(const std::string& FileName);
// A FASTA file with more than one record (">" at the start of a line); false when the file
// cannot be read (after ReadWholeFile's message).
bool IsMultiFastaFile(const std::string& FileName);

}  // namespace vexil
