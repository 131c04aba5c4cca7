// libFuzzer entry for the SCF reader. The reader opens files by name, so every input goes
// through one temporary file of this process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ReadSCF.h"

namespace {

std::string TempPath() {
  std::error_code ec;
  const std::filesystem::path dir =
      std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
  return (dir / ("fuzz_ReadSCF." + std::to_string(::getpid()) + ".scf")).string();
}

}  // namespace

// Removes the temporary file when the process ends normally.
struct TempFile {
  std::string path = TempPath();
  ~TempFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TempFile temp;
  const std::string& path = temp.path;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (!written) return 0;
  vexil::TScfObj scf;
  if (scf.LoadFromFile(path)) {
    // What a caller does next: walk the bases and the traces they point at.
    unsigned sum = 0;
    for (std::size_t i = 1; i <= scf.NrOfBases(); ++i) {
      const std::uint32_t p = scf.BaseArray[i].Ptr2Smpl;
      if (p > scf.NrOfSamples() || (p == 0 && scf.NrOfSamples() > 0)) __builtin_trap();
      if (p > 0) sum += scf.TraceA[p - 1] + scf.TraceT[p - 1];
    }
    (void)sum;
    (void)scf.Bases();
  }
  return 0;
}
