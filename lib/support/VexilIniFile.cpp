/*
 * Keeps settings in a text file of [section] headers and key=value lines. The object stores only
 * the file name: each call loads the file afresh, so edits made elsewhere are seen by the next
 * read. Reads go from LoadLines through FindSection and FindKey to SplitKey, and the typed readers
 * return the caller's default when a value is missing or does not convert. Writes load through
 * LoadLinesForWrite, change the list of lines and pass it to SaveLines, which replaces the whole
 * file, so comments and unknown lines survive. Load and save are separate steps without a lock, so
 * writers of one file must take turns.
 */
#include "VexilIniFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>

#include "VexilGccBugs.h"
#include "VexilTPU.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::vector<std::string> LinesOf(std::string text) {
  // A UTF-8 byte order mark would sit in front of the first "[" and hide that section from
  // SectionOf. A later save writes the text without it.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return SplitTextLines(text);
}

// The file as lines, split at CR LF, LF or CR; a missing or unreadable file has none.
std::vector<std::string> LoadLines(const std::string& fileName) {
  // Only a regular file: a folder at the name opens, then throws at the first read.
  std::error_code ec;
  if (!fs::is_regular_file(fileName, ec)) return {};
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return {};
  try {
    return LinesOf(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  } catch (const std::exception&) {
    // For a reader, a failure part way through counts as no settings at all, so callers get their
    // defaults and not half a file.
    return {};
  }
}

// The lines a write starts from: none for a missing file, nothing at all for a file that is
// there but cannot be read. Rewriting that one from no lines would replace every setting it
// holds with the single key being written.
std::optional<std::vector<std::string>> LoadLinesForWrite(const std::string& fileName) {
  std::error_code ec;
  const fs::file_status st = fs::status(fileName, ec);
  if (!fs::exists(st)) return std::vector<std::string>{};  // also a link to nothing
  if (!fs::is_regular_file(st)) return std::nullopt;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return LinesOf(std::move(text));
}

// The section name when the line is a section header.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = TrimSpacesTabs(line);
  // No value means "not a header", which differs from an empty name: "[]" is still a header and
  // ends the section before it.
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  const std::size_t close = line.find(']');
  // A missing "]" is tolerated and text behind it ignored: "[ Main ] x" and "[Main" both give
  // "Main". The result is a view into the caller's line.
  return TrimSpacesTabs(close == std::string_view::npos ? line : line.substr(0, close));
}

// Key and raw value when the line is a key line of a section.
bool SplitKey(std::string_view line, std::string_view& key, std::string_view& value) {
  const std::string_view t = TrimSpacesTabs(line);
  if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') return false;
  // The first "=" divides the line, so "a=b=c" has the key "a" and the value "b=c". A ";" inside
  // the value is ordinary text, as comments are recognised only at the start of a line.
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = TrimSpacesTabs(line.substr(0, eq));
  value = TrimSpacesTabs(line.substr(eq + 1));
  return !key.empty();
}

std::string Unquote(std::string_view value) {
  // Removes one matching pair only. The length test keeps a value that is a single quote character
  // from being taken as its own pair and lost.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// The form in which a value reads back unchanged.
std::string StoredValue(std::string_view value) {
  std::string v(value);
  // An entry must stay on one line; the text behind a line break would otherwise be read as a key,
  // comment or header of its own. This runs before the quoting test, so a break at either end
  // becomes a blank that gets protected by quotes.
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  const bool quotedLook =
      v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
  // SplitKey trims blanks and Unquote strips a pair of quotes, so values with either at the ends
  // get an extra pair: the text "x" including its quotes is stored as ""x"", and reading removes
  // just the outer ones.
  if (!v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) || quotedLook)) v = '"' + v + '"';
  return v;
}

// Accepts only names that SectionOf would return unchanged: it trims blanks and stops at the first
// "]", so a name with either could be written but not found again.
bool ValidSection(std::string_view s) {
  return !TrimSpacesTabs(s).empty() && TrimSpacesTabs(s).size() == s.size() &&
         s.find_first_of("]\r\n") == std::string_view::npos;
}

// The same round trip for keys: SplitKey cuts at "=" and skips lines starting with "[", ";" or
// "#". The first test also ensures that front() has a character to look at.
bool ValidIdent(std::string_view s) {
  return !TrimSpacesTabs(s).empty() && TrimSpacesTabs(s).size() == s.size() &&
         s.find_first_of("=\r\n") == std::string_view::npos && s.front() != '[' &&
         s.front() != ';' && s.front() != '#';
}

// A half-open range of line indexes, valid only until lines are inserted or erased.
struct TSectionRange {
  std::size_t header = 0;  // index of the header line
  std::size_t end = 0;     // one behind the last line of the section
};

std::optional<TSectionRange> FindSection(const std::vector<std::string>& lines,
                                         std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionOf(lines[i]);
    // The first section with the name wins; reads and key writes do not look at a later one of the
    // same name.
    if (!name || !SameText(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !SectionOf(lines[end])) ++end;
    return TSectionRange{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<std::string>& lines,
                                   const TSectionRange& range, std::string_view ident) {
  // Starts behind the header and returns the first match, so of two equal keys in a section the
  // upper one counts.
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    std::string_view key, value;
    if (SplitKey(lines[i], key, value) && SameText(key, ident)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> FindValue(const std::string& fileName, std::string_view section,
                                     std::string_view ident) {
  const std::vector<std::string> lines = LoadLines(fileName);
  const auto range = FindSection(lines, section);
  if (!range) return std::nullopt;
  const auto at = FindKey(lines, *range, ident);
  if (!at) return std::nullopt;
  // Both views point into the local lines, so the value has to leave as the string that Unquote
  // builds.
  std::string_view key, value;
  SplitKey(lines[*at], key, value);
  return Unquote(value);
}

// The file a settings path stands for: a symbolic link (a dotfile manager keeps the user's
// settings that way) followed to its final target, a relative one from the link's own folder.
// Empty for a chain of links that never ends.
std::string SettingsTarget(std::string path) {
  // The limit ends a ring such as a -> b -> a. A path that is no link, including one that does not
  // exist yet, is returned at once, so a first write can create the file.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    const fs::path target = fs::read_symlink(path, ec);
    // A link that cannot be read also gives an empty path, which SaveLines reports as a failed
    // write.
    if (ec || target.empty()) return {};
    path =
        target.is_absolute() ? target.string() : (fs::path(path).parent_path() / target).string();
  }
  return {};
}

bool SaveLines(const std::string& fileName, const std::vector<std::string>& lines) {
  std::string text;
  // Each line gets CR LF whatever it ended with before, so the first write converts a file that
  // used LF.
  for (const auto& line : lines) text += line + "\r\n";
  // The user's own settings go through a link to its target, replaced in the target's folder,
  // so the link stays; every file a program writes into an output folder is replaced instead.
  const std::string target = SettingsTarget(fileName);
  return !target.empty() && ReplaceFileAtomically(target, text);
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  text = TrimSpacesTabs(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t digits = 0;
  // The limit is the full unsigned 32-bit range because hex texts need it. A decimal such as
  // 3000000000 therefore passes here and is turned down by the range check in ReadInteger.
  if (!ParseDigits(text, base, 0xFFFFFFFFu, digits)) return std::nullopt;
  const auto value = static_cast<std::int64_t>(digits);
  if (base == 16) {
    // Hex texts are bit patterns: $FFFFFFFF is -1.
    const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    // Widened to 64 bits before the sign is flipped: -$80000000 becomes 2147483648, which a 32-bit
    // negation could not hold.
    return negative ? -static_cast<std::int64_t>(bits) : bits;
  }
  return negative ? -value : value;
}

}  // namespace

TVexilIniFile::TVexilIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

// Asking for the path already creates the settings folder when it is missing, even if nothing is
// ever written.
TVexilIniFile TVexilIniFile::CreateEx(std::string_view appName) {
  return TVexilIniFile(IniFilePathFor(appName));
}

std::string TVexilIniFile::ReadString(std::string_view section, std::string_view ident,
                                      std::string_view defaultValue) const {
  // A key that is present with nothing behind "=" yields an empty string, not the default.
  if (auto value = FindValue(FFileName, section, ident)) return *value;
  return std::string(defaultValue);
}

std::int32_t TVexilIniFile::ReadInteger(std::string_view section, std::string_view ident,
                                        std::int32_t defaultValue) const {
  const auto text = FindValue(FFileName, section, ident);
  if (!text) return defaultValue;
  const auto value = ParseInteger(*text);
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max())
    return defaultValue;
  return static_cast<std::int32_t>(*value);
}

bool TVexilIniFile::ReadBool(std::string_view section, std::string_view ident,
                             bool defaultValue) const {
  // Any number other than 0 is true. Words such as "true" are not numbers and give the default.
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

double TVexilIniFile::ReadFloat(std::string_view section, std::string_view ident,
                                double defaultValue) const {
  const auto text = FindValue(FFileName, section, ident);
  if (!text) return defaultValue;
  std::istringstream in{std::string(TrimSpacesTabs(*text))};
  // The classic locale fixes "." as the decimal point whatever the program's locale. The peek
  // below demands that the whole text was used, so "1,5" and "1.5x" give the default.
  in.imbue(std::locale::classic());
  double value;
  if (!(in >> value) || in.peek() != std::char_traits<char>::eof() || !std::isfinite(value))
    return defaultValue;
  return value;
}

bool TVexilIniFile::WriteString(std::string_view section, std::string_view ident,
                                std::string_view value) {
  // Checked before the file is loaded, so a name that could not be read back leaves the file
  // untouched.
  if (!ValidSection(section) || !ValidIdent(ident)) return false;
  auto loaded = LoadLinesForWrite(FFileName);
  if (!loaded) return false;
  std::vector<std::string>& lines = *loaded;
  const std::string entry = std::string(ident) + "=" + StoredValue(value);
  const auto range = FindSection(lines, section);
  // A new section goes to the end of the file, its header first and then the key.
  if (!range) {
    VEXIL_GCC_BUG_105651_BEGIN
    lines.push_back("[" + std::string(section) + "]");
    VEXIL_GCC_BUG_105651_END
    lines.push_back(entry);
  } else if (const auto at = FindKey(lines, *range, ident)) {
    std::string_view key, old;
    SplitKey(lines[*at], key, old);
    // Keeps the key as the file spells it, even if the caller's case differs. The new text is
    // complete before the assignment replaces the line that key points into.
    lines[*at] = std::string(key) + "=" + StoredValue(value);
  } else {
    // Behind the section's last non-empty line, so a blank separator line stays in place.
    std::size_t insertAt = range->end;
    while (insertAt > range->header + 1 && TrimSpacesTabs(lines[insertAt - 1]).empty()) --insertAt;
    // With the header at 0, "a=1" at 1, a blank line at 2 and the next header at 3, the entry goes
    // in at 2. In a section without keys it lands directly below the header.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
  }
  return SaveLines(FFileName, lines);
}

bool TVexilIniFile::WriteInteger(std::string_view section, std::string_view ident,
                                 std::int32_t value) {
  return WriteString(section, ident, std::to_string(value));
}

bool TVexilIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  return WriteString(section, ident, value ? "1" : "0");
}

bool TVexilIniFile::WriteFloat(std::string_view section, std::string_view ident, double value) {
  return WriteString(section, ident, FloatToDotText(value, 255));
}

bool TVexilIniFile::SectionExists(std::string_view section) const {
  return FindSection(LoadLines(FFileName), section).has_value();
}

bool TVexilIniFile::ValueExists(std::string_view section, std::string_view ident) const {
  return FindValue(FFileName, section, ident).has_value();
}

std::vector<std::string> TVexilIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> idents;
  const std::vector<std::string> lines = LoadLines(FFileName);
  const auto range = FindSection(lines, section);
  if (!range) return idents;
  // Keys come in file order, with repeated ones listed again.
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    std::string_view key, value;
    if (SplitKey(lines[i], key, value)) idents.emplace_back(key);
  }
  return idents;
}

std::vector<std::string> TVexilIniFile::ReadSections() const {
  std::vector<std::string> sections;
  for (const auto& line : LoadLines(FFileName))
    if (const auto name = SectionOf(line)) sections.emplace_back(*name);
  return sections;
}

bool TVexilIniFile::EraseSection(std::string_view section) {
  auto loaded = LoadLinesForWrite(FFileName);
  if (!loaded) return false;
  std::vector<std::string>& lines = *loaded;
  bool erased = false;
  // Removes each section of that name, since a second one would otherwise come into effect once
  // the first is gone. The range is searched anew each round because erasing shifts the indexes.
  while (const auto range = FindSection(lines, section)) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                lines.begin() + static_cast<std::ptrdiff_t>(range->end));
    erased = true;
  }
  // Nothing to erase counts as success and leaves the file unwritten.
  return !erased || SaveLines(FFileName, lines);
}

bool TVexilIniFile::DeleteKey(std::string_view section, std::string_view ident) {
  auto loaded = LoadLinesForWrite(FFileName);
  if (!loaded) return false;
  std::vector<std::string>& lines = *loaded;
  const auto range = FindSection(lines, section);
  // An absent section or key is already the wanted state, so both cases return true without a
  // rewrite.
  if (!range) return true;
  const auto at = FindKey(lines, *range, ident);
  if (!at) return true;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*at));
  return SaveLines(FFileName, lines);
}

TColor TVexilIniFile::ReadColor(std::string_view section, std::string_view ident,
                                TColor defaultColor) const {
  TColor color;
  // A hand-edited or damaged value must not stop a program from loading its settings.
  if (!TryStringToColor(ReadString(section, ident, ColorToString(defaultColor)), color))
    return defaultColor;
  return color;
}

bool TVexilIniFile::WriteColor(std::string_view section, std::string_view ident, TColor value) {
  // Stores a name where the colour has one. ReadColor understands names, but ReadFont reads its
  // colour as an integer, so the two formats are not interchangeable.
  return WriteString(section, ident, ColorToString(value));
}

// Each key is a complete load and save of its own, so after a false result some of the five may
// already be stored.
bool TVexilIniFile::WriteFont(std::string_view section, std::string_view ident,
                              const TFontSettings& font) {
  const std::string id(ident);
  // All five keys are attempted even when one fails.
  bool ok = WriteString(section, id + "Name", font.Name);
  // The write stands left of "&& ok" so that an earlier failure cannot short-circuit it.
  ok = WriteInteger(section, id + "CharSet", font.CharSet) && ok;
  ok = WriteInteger(section, id + "Color", static_cast<std::int32_t>(font.Color)) && ok;
  ok = WriteInteger(section, id + "Size", font.Size) && ok;
  ok = WriteInteger(section, id + "Style", font.Style & 15) && ok;
  return ok;
}

bool TVexilIniFile::ReadFont(std::string_view section, std::string_view ident,
                             TFontSettings& storedFont, std::string_view defaultName) const {
  const std::string id(ident);
  // The Name key alone decides whether a font is stored; without it storedFont keeps what the
  // caller put there. The other keys may be missing one by one and then take the fixed defaults
  // below.
  if (!ValueExists(section, id + "Name")) return false;
  storedFont.Name = ReadString(section, id + "Name", defaultName);
  storedFont.CharSet = ReadInteger(section, id + "CharSet", 0);
  // Undoes the signed form used by WriteFont: clWindowText, $FF000008, is stored as -16777208 and
  // the cast restores the same 32 bits.
  storedFont.Color = static_cast<TColor>(ReadInteger(section, id + "Color", 0));
  storedFont.Size = ReadInteger(section, id + "Size", 8);
  storedFont.Style = ReadInteger(section, id + "Style", 0) & 15;
  return true;
}

}  // namespace vexil
