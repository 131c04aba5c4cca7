// The text sequence readers (FASTA, SEQ, TXT, multi-FASTA, GenBank) on arbitrary bytes. The
// readers choose by extension and take file names, so every input is written under each
// extension into the process's private folder. A record the single-record reader accepted
// must come back unchanged after a save through the writer of its own kind.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "ReadGBK.h"
#include "ReadSecv.h"
#include "VexilAnsi.h"
#include "VexilDNA.h"

namespace {

void CheckBases(const std::string& bases) {
  for (char c : bases)
    if (!vexil::IsDnaChar(c)) __builtin_trap();
}

// FASTA keeps the comment line; SEQ and TXT hold the bases alone.
void CheckSingleRecord(const std::string& in, const std::string& out, bool keepsComment) {
  vexil::TSimpleSeqObj s;
  if (!s.LoadFromFile(in)) return;
  CheckBases(s.Bases());
  s.FileName = out;
  if (!s.Save_AutoDetect()) __builtin_trap();
  vexil::TSimpleSeqObj back;
  if (!back.LoadFromFile(out)) __builtin_trap();
  if (back.Bases() != s.Bases()) __builtin_trap();
  // The header line is stored in Windows-1252: a comment read from a UTF-8 file comes back
  // as that code page can hold it.
  if (keepsComment && back.Comment() != vexil::AnsiToText(vexil::TextToAnsi(s.Comment())))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vexil::fuzz::TSilentNotifier notifier;
  vexil::SetNotifier(&notifier);
  static const std::string fasta = vexil::fuzz::PrivateFile("in.fasta");
  static const std::string seq = vexil::fuzz::PrivateFile("in.seq");
  static const std::string txt = vexil::fuzz::PrivateFile("in.txt");
  static const std::string gbk = vexil::fuzz::PrivateFile("in.gb");
  for (const std::string* path : {&fasta, &seq, &txt, &gbk})
    vexil::fuzz::WriteInput(*path, data, size);

  CheckSingleRecord(fasta, vexil::fuzz::PrivateFile("out.fasta"), true);
  CheckSingleRecord(seq, vexil::fuzz::PrivateFile("out.seq"), false);
  CheckSingleRecord(txt, vexil::fuzz::PrivateFile("out.txt"), false);
  {
    vexil::TMultiFasta m;
    m.LoadFromFile(fasta);
    for (int k = 0; k < m.Count(); ++k) {
      if (m.GetItem(k).NrOfBases() < 4) __builtin_trap();
      CheckBases(m.GetItem(k).Bases());
    }
  }
  {
    vexil::TMultiGbk g;
    g.LoadFromFile(gbk);
    for (int k = 0; k < g.Count(); ++k) {
      vexil::TGbkObj& rec = g.GetItem(k);
      if (rec.NrOfBases() < 5) __builtin_trap();
      CheckBases(rec.Bases());
      (void)rec.Comment();
    }
  }
  vexil::SetNotifier(nullptr);
  return 0;
}
