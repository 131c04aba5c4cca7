/*
 * Answers version, system-rights and registry questions with what this system has. The version
 * numbers are build constants, handed out when the file asked about is the running executable,
 * then turned into text by the version functions. The platform queries are fixed or derived from
 * the effective user id, so the Windows decision tables stay usable with explicit arguments while
 * the parameterless forms take the Unix path. Registry calls first turn a key into an ini file and
 * a section through RegistryStoreFor, then read or write a text there.
 */
#include "VexilPlatformStubs.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "VexilFolders.h"
#include "VexilIniFile.h"
#include "VexilShell.h"
#include "VexilTPUDetail.h"
#include "VexilText.h"
#include "VexilVersion.h"

namespace vexil {

// ---- Version ------------------------------------------------------------------------

bool ReadFixedFileInfo(const std::string& fileName, TFixedFileInfo& info) {
  std::error_code ec;
  const std::string exe = ProgramPath();
  // The comparison is by file identity, so a link to the executable or another spelling of its
  // path also matches. A file that does not exist sets ec and gives false instead of throwing.
  if (fileName.empty() || exe.empty() || !std::filesystem::equivalent(fileName, exe, ec) || ec)
    return false;
  info.FileVersionMS = (std::uint32_t{VEXIL_VERSION_MAJOR} << 16) | (VEXIL_VERSION_MINOR + 0);
  info.FileVersionLS = (std::uint32_t{VEXIL_VERSION_PATCH + 0} << 16) | (VEXIL_VERSION_TWEAK + 0);
  return true;
}

std::string VersionToText(const TFixedFileInfo& info) {
  return std::to_string(info.FileVersionMS >> 16) + "." +
         std::to_string(info.FileVersionMS & 0xFFFFu) + "." +
         std::to_string(info.FileVersionLS >> 16) + "." +
         std::to_string(info.FileVersionLS & 0xFFFFu);
}

std::string ProgramVersionText() {
  TFixedFileInfo info;
  if (!ReadFixedFileInfo(ProgramPath(), info)) return "Cannot obtain version info!";
  return VersionToText(info);
}

std::string ProgramVersionShort() {
  TFixedFileInfo info;
  if (!ReadFixedFileInfo(ProgramPath(), info)) return {};
  return VersionWithoutBuild(VersionToText(info));
}

std::string VersionWithoutBuild(std::string_view versionText) {
  const std::size_t dot = versionText.rfind('.');
  return dot == std::string_view::npos ? std::string(versionText)
                                       : std::string(versionText.substr(0, dot));
}

void NoOperation() {}

// ---- System queries -----------------------------------------------------------------

const char* const kWindowsVersionNames[10] = {"Unknown",  "Win95",   "Win98", "WinMe",
                                              "WinNT4",   "Win2000", "WinXP", "WinServer2003",
                                              "WinVista", "Win7"};

bool IsWindows9x() {
  return false;
}
bool IsWindowsNT() {
  return false;
}
bool HasPowerCreateRequest() {
  return false;
}

// The result is an index into kWindowsVersionNames, so the codes and that table must keep the same
// order.
int DetectWindowsVersion(TPlatformId platform, std::uint32_t major, std::uint32_t minor,
                         bool hasPowerCreateRequest) {
  if (platform == TPlatformId::piWindows9x && major == 4) {
    switch (minor) {
      case 0: return 1;
      case 10: return 2;
      case 90: return 3;
      default: return 0;
    }
  }
  if (platform != TPlatformId::piWindowsNT) return 0;
  switch (major) {
    case 4: return minor == 0 ? 4 : 0;
    // Minor 0 to 2 map to codes 5 to 7: version 5.1 gives 6, the entry "WinXP".
    case 5: return minor <= 2 ? static_cast<int>(5 + minor) : 0;
    // The minor number is not consulted for major 6; the presence of the power request function
    // tells 9 from 8.
    case 6: return hasPowerCreateRequest ? 9 : 8;
    case 7: return 9;
    default: return 0;
  }
}

int DetectWindowsVersion() {
  return DetectWindowsVersion(TPlatformId::piOther, 0, 0, HasPowerCreateRequest());
}

bool IsInAdministratorsGroup() {
  return ::geteuid() == 0;
}
int GetElevationType() {
  return ::geteuid() == 0 ? 2 : 1;
}
bool IsFullyElevated() {
  return GetElevationType() == 2;
}

// Codes above 7 are decided by elevation, the older ones by group membership; Windows 9x counts
// every user as administrator.
bool UserIsAdministrator(bool isWindows9x, int windowsVersion, bool fullyElevated,
                         bool inAdministratorsGroup) {
  if (isWindows9x) return true;
  if (windowsVersion > 7) return fullyElevated;
  return inAdministratorsGroup;
}

bool UserIsAdministrator() {
  if (IsWindows9x()) return true;
  const int version = DetectWindowsVersion();
  return version > 7 ? IsFullyElevated() : IsInAdministratorsGroup();
}

// ---- Registry texts -----------------------------------------------------------------

bool RegistryStoreFor(std::string_view key, std::string& fileName, std::string& section) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  // Empty parts are dropped, so leading, trailing or doubled backslashes do not change the store.
  while (from <= key.size()) {
    std::size_t at = key.find('\\', from);
    if (at == std::string_view::npos) at = key.size();
    if (at > from) parts.emplace_back(key.substr(from, at - from));
    from = at + 1;
  }
  // One leading "Software" is removed, in any letter case: "SOFTWARE\A\B\C" gives A/registry.ini
  // with the section [B\C].
  if (!parts.empty() && LowerCaseAscii(parts.front()) == "software") parts.erase(parts.begin());
  if (parts.empty()) return false;
  const std::string store = MakeValidFileName(parts.front(), '_');
  // These two names would place the file outside a folder of its own under the configuration
  // folder.
  if (store == "." || store == "..") return false;
  const std::string config = ConfigHome();
  if (config.empty()) return false;
  fileName = config + "/" + store + "/registry.ini";
  section.clear();
  for (std::size_t i = 1; i < parts.size(); ++i) section += (i > 1 ? "\\" : "") + parts[i];
  // A key with a single part has no rest to name the section, so "Software\A" uses [A].
  if (section.empty()) section = parts.front();
  return true;
}

// The root is ignored, so both roots share one value per key and name. The store's folder is made
// first, and an exception is reported as false.
bool RegWriteText(TRegRoot, const std::string& key, const std::string& name,
                  const std::string& value, bool) {
  try {
    std::string fileName, section;
    if (!RegistryStoreFor(key, fileName, section)) return false;
    if (EnsureFolder(ParentFolder(fileName)) < 0) return false;
    return TVexilIniFile(fileName).WriteString(section, name, value);
  } catch (...) {
    return false;
  }
}

std::string RegReadText(TRegRoot, const std::string& key, const std::string& name,
                        const std::string& defaultValue) {
  std::string fileName, section;
  if (!RegistryStoreFor(key, fileName, section)) return defaultValue;
  return TVexilIniFile(fileName).ReadString(section, name, defaultValue);
}

}  // namespace vexil
