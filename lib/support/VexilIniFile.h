#pragma once
// The settings file of the programs: an ini file in UTF-8 with CR LF line ends. Section and
// key names match without regard to ASCII case; the file keeps its order, comments and
// spelling. Every read looks at the file as it is on disk, every write goes straight to the
// disk by replacing the file through a temporary file and a rename, so a crash never leaves
// a half-written file and two objects on the same file always agree. A settings file that is
// a symbolic link is written through it: its target is replaced in the target's folder and
// the link stays. Nothing is created until the first write.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VexilGraphics.h"

namespace vexil {

// The style bits of a stored font.
inline constexpr int fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

// A font as the settings file keeps it.
struct TFontSettings {
  std::string Name = "Sans Serif";
  std::int32_t CharSet = 1;
  TColor Color = clWindowText;
  std::int32_t Size = 8;
  std::int32_t Style = 0;  // fsBold | fsItalic | ...
};

class TVexilIniFile {
 public:
  explicit TVexilIniFile(std::string fileName);
  // The file IniFilePathFor(appName), its folder created when missing.
  static TVexilIniFile CreateEx(std::string_view appName);

  const std::string& FileName() const { return FFileName; }

  // Values are trimmed of surrounding blanks and one pair of surrounding quotes.
  std::string ReadString(std::string_view section, std::string_view ident,
                         std::string_view defaultValue) const;
  // A value that is not a whole number (decimal or "$"/"0x" hex) gives the default.
  std::int32_t ReadInteger(std::string_view section, std::string_view ident,
                           std::int32_t defaultValue) const;
  // True for any non-zero number; the default when the value is not a number.
  bool ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const;
  // C-locale number; the default when it cannot be read.
  double ReadFloat(std::string_view section, std::string_view ident, double defaultValue) const;

  // Each write returns false, keeping the old file, when the file cannot be replaced, when a
  // file stands there that cannot be read (its other settings would be lost), or when the
  // section or key name cannot be stored (empty, a line break, "]" in a section, "=" in a key).
  // Line breaks inside a value are stored as blanks.
  bool WriteString(std::string_view section, std::string_view ident, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view ident, std::int32_t value);
  bool WriteBool(std::string_view section, std::string_view ident, bool value);  // 1 or 0
  bool WriteFloat(std::string_view section, std::string_view ident, double value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view ident) const;
  // The key names of a section, in file order.
  std::vector<std::string> ReadSection(std::string_view section) const;
  std::vector<std::string> ReadSections() const;
  bool EraseSection(std::string_view section);
  bool DeleteKey(std::string_view section, std::string_view ident);
  // Writes go through at once; kept so that callers of a buffered ini class need no change.
  void UpdateFile() {}

  // The colour under section/ident; a missing or unreadable value gives defaultColor.
  TColor ReadColor(std::string_view section, std::string_view ident, TColor defaultColor) const;
  // The colour's name where it has one, otherwise "$" and eight hex digits.
  bool WriteColor(std::string_view section, std::string_view ident, TColor value);

  // Five keys: ident + "Name", "CharSet", "Color" (decimal), "Size", "Style" (bits).
  bool WriteFont(std::string_view section, std::string_view ident, const TFontSettings& font);
  // False, leaving the font unchanged, unless ident + "Name" exists; otherwise every field
  // from its key, with defaultName, 0, 0, 8 and 0 for missing or unreadable ones.
  bool ReadFont(std::string_view section, std::string_view ident, TFontSettings& storedFont,
                std::string_view defaultName) const;

 private:
  std::string FFileName;
};

}  // namespace vexil
