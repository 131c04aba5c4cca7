// The text sequence readers (FASTA, multi-FASTA, GenBank) on arbitrary bytes. The readers take
// file names, so every input is written to a private temporary folder first. A FASTA file the
// single-record reader accepted must come back unchanged after a save.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ReadGBK.h"
#include "ReadSecv.h"
#include "VexilDNA.h"
#include "VexilPlatform.h"

namespace {

class SilentNotifier : public vexil::INotifier {
public:
  void Show(vexil::TMsgKind, const std::string&, const std::string&) override {}
  bool Confirm(const std::string&, const std::string&) override { return false; }
  void Beep(int, int) override {}
};

// Never destroyed, so the exit handler that removes the folder can still read it.
const std::string& Folder() {
  static const std::string* folder = [] {
    char tmpl[] = "/tmp/fuzz_PlainSeq.XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (!made) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Folder(), ec);
    });
    return new std::string(std::string(made) + "/");
  }();
  return *folder;
}

void WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void CheckBases(const std::string& bases) {
  for (char c : bases)
    if (!vexil::IsDnaChar(c)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SilentNotifier notifier;
  vexil::SetNotifier(&notifier);
  const std::string fasta = Folder() + "in.fasta";
  const std::string gbk = Folder() + "in.gb";
  WriteBytes(fasta, data, size);
  WriteBytes(gbk, data, size);

  {
    vexil::TSimpleSeqObj s;
    if (s.LoadFromFile(fasta)) {
      CheckBases(s.Bases());
      const std::string out = Folder() + "out.fasta";
      if (!s.SaveAsFasta(out)) __builtin_trap();
      vexil::TSimpleSeqObj back;
      if (!back.LoadFromFile(out)) __builtin_trap();
      if (back.Bases() != s.Bases() || back.Comment() != s.Comment()) __builtin_trap();
    }
  }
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
