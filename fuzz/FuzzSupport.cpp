/*
 * Gives a fuzz process one scratch folder, made by the first call that asks for a path and shared
 * by the later ones, and writes inputs to files there, aborting the process when the folder or a
 * file cannot be made.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vexil::fuzz {

const std::string& PrivateFolder() {
  // Never destroyed, so the exit handler that removes the folder can still read its name.
  static const std::string* folder = [] {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "vexil-fuzz.XXXXXX").string();
    // mkdtemp replaces the X letters in place, so pattern holds the real folder name afterwards.
    if (!::mkdtemp(pattern.data())) std::abort();
    auto* made = new std::string(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(PrivateFolder(), ignored);
    });
    return made;
  }();
  return *folder;
}

std::string PrivateFile(const std::string& Name) {
  return PrivateFolder() + "/" + Name;
}

void WriteInput(const std::string& Path, const std::uint8_t* Data, std::size_t Size) {
  std::FILE* f = std::fopen(Path.c_str(), "wb");
  bool written = f && (Size == 0 || std::fwrite(Data, 1, Size, f) == Size);
  // Buffered bytes may reach the disk only at fclose, so a full disk can show here after fwrite
  // has reported success.
  if (f && std::fclose(f) != 0) written = false;
  if (written) return;
  std::fprintf(stderr, "fuzz: cannot write the input to %s\n", Path.c_str());
  std::abort();
}

}  // namespace vexil::fuzz
