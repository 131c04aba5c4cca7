#pragma once
// What programs written for another system ask of it, answered for this one: the program
// version, the system and its rights, and registry texts kept in ini files.
#include <cstdint>
#include <string>
#include <string_view>

namespace vexil {

// ---- Version ------------------------------------------------------------------------

// The four numbers of a program version.
struct TFixedFileInfo {
  std::uint32_t FileVersionMS = 0;  // major << 16 | minor
  std::uint32_t FileVersionLS = 0;  // release << 16 | build
};
// Only the running executable carries version numbers (those of the build).
bool ReadFixedFileInfo(const std::string& fileName, TFixedFileInfo& info);
std::string VersionToText(const TFixedFileInfo& info);
// The running program's version, or "Cannot obtain version info!".
std::string ProgramVersionText();
// ProgramVersionText without the build number; empty without version information.
std::string ProgramVersionShort();
// A version text up to, not including, its last ".".
std::string VersionWithoutBuild(std::string_view versionText);
void NoOperation();

// ---- System queries -----------------------------------------------------------------

enum class TPlatformId { piWin32s = 0, piWindows9x = 1, piWindowsNT = 2, piOther = 3 };
// Names of the codes of DetectWindowsVersion.
extern const char* const kWindowsVersionNames[10];
bool IsWindows9x();
bool IsWindowsNT();
bool HasPowerCreateRequest();
// 0 Unknown, 1 Win95, 2 Win98, 3 WinMe, 4 WinNT4, 5 Win2000, 6 WinXP, 7 WinServer2003,
// 8 WinVista, 9 Win7, from the reported platform and version.
int DetectWindowsVersion(TPlatformId platform, std::uint32_t major, std::uint32_t minor,
                         bool hasPowerCreateRequest);
// Of this system: always 0.
int DetectWindowsVersion();
// Whether the process runs with the rights of the superuser.
bool IsInAdministratorsGroup();
// 2 (full) for the superuser, 1 (default) otherwise.
int GetElevationType();
bool IsFullyElevated();
bool UserIsAdministrator();
bool UserIsAdministrator(bool isWindows9x, int windowsVersion, bool fullyElevated,
                         bool inAdministratorsGroup);

// ---- Registry texts -----------------------------------------------------------------

// Every root is kept in the user's store.
enum class TRegRoot { rrCurrentUser, rrLocalMachine };
// The store of a key: $XDG_CONFIG_HOME/<first part after "Software">/registry.ini, section =
// the rest of the key path ("Software\KTR\Swaptrel": .../KTR/registry.ini, [Swaptrel]).
// False when the key names no store.
bool RegistryStoreFor(std::string_view key, std::string& fileName, std::string& section);
bool RegWriteText(TRegRoot root, const std::string& key, const std::string& name,
                  const std::string& value, bool lazyWrite);
// Never creates anything.
std::string RegReadText(TRegRoot root, const std::string& key, const std::string& name,
                        const std::string& defaultValue);

}  // namespace vexil
