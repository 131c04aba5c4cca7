#pragma once
// What the units behind VexilTPU.h share and their callers never see.
#include <string>
#include <string_view>

#include "VexilWritePath.h"

namespace vexil {

// The folder part of a path, up to and including its last "/"; empty when it has none.
std::string_view FolderPart(std::string_view path);
std::string_view NamePart(std::string_view path);
// $HOME; empty when it is not set.
std::string HomeFolder();
// $XDG_CONFIG_HOME, else ~/.config; empty when no home is known.
std::string ConfigHome();
// Content that writes the bytes (they must outlive the write).
TFileContent BytesContent(std::string_view data);

}  // namespace vexil
