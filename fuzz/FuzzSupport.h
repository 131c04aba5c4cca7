#pragma once
// What the fuzz targets share: a private folder for the files their readers open by name, and
// a notifier that keeps the message boxes of the readers off the console.
#include <cstddef>
#include <cstdint>
#include <string>

#include "VexilPlatform.h"

namespace vexil::fuzz {

// A folder of this process alone, made on first use (in memory under /dev/shm where that
// exists, else in the system temporary folder) and removed with its files when the process
// ends normally. A crash leaves it behind with the input that caused it.
const std::string& PrivateFolder();
// PrivateFolder()/Name.
std::string PrivateFile(const std::string& Name);

// The input as the whole file at Path, 0 bytes included. A file that cannot be written (a full
// disk, say) stops the run with a message, since no later input could be tested.
void WriteInput(const std::string& Path, const std::uint8_t* Data, std::size_t Size);

class TSilentNotifier : public INotifier {
 public:
  void Show(TMsgKind, const std::string&, const std::string&) override {}
  bool Confirm(const std::string&, const std::string&) override { return false; }
  void Beep(int, int) override {}
};

}  // namespace vexil::fuzz
