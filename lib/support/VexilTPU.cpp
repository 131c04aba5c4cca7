#include "VexilTPU.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

#include "VexilErrors.h"
#include "VexilIniFile.h"
#include "VexilPlatform.h"
#include "VexilVersion.h"

namespace vexil {
namespace {

// Replace-all on `text`, matching in `folded` (same length, same positions).
std::string ReplaceAllFolded(std::string_view text, std::string_view folded,
                             std::string_view pattern, std::string_view with) {
  if (pattern.empty()) return std::string(text);
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = folded.find(pattern, from);
    if (at == std::string_view::npos) break;
    out.append(text.substr(from, at - from));
    out.append(with);
    from = at + pattern.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view with) {
  return ReplaceAllFolded(text, text, pattern, with);
}

}  // namespace

// ---- Text and number utilities --------------------------------------------------------

namespace {

// Case folding that keeps every byte position: ASCII letters and the Windows-1252 Latin
// letters (which come in same-length pairs) map to their lower-case form.
std::string FoldAnsi(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z')
      c = static_cast<char>(b + 32);
    else if (b >= 0xC0 && b <= 0xDE && b != 0xD7)
      c = static_cast<char>(b + 32);
    else if (b == 0x8A || b == 0x8C || b == 0x8E)
      c = static_cast<char>(b + 16);
    else if (b == 0x9F)
      c = static_cast<char>(0xFF);
  }
  return out;
}

// The same letters in UTF-8; each pair has the same encoded length.
std::string FoldText(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(out[i]);
    if (b >= 'A' && b <= 'Z') {
      out[i] = static_cast<char>(b + 32);
    } else if (i + 1 < out.size()) {
      const unsigned char n = static_cast<unsigned char>(out[i + 1]);
      if (b == 0xC3 && n >= 0x80 && n <= 0x9E && n != 0x97) {
        out[++i] = static_cast<char>(n + 32);
      } else if (b == 0xC5 && (n == 0xA0 || n == 0x92 || n == 0xBD)) {
        out[++i] = static_cast<char>(n + 1);  // S, OE, Z with caron or ligature
      } else if (b == 0xC5 && n == 0xB8) {
        out[i] = static_cast<char>(0xC3);  // Y with diaeresis
        out[++i] = static_cast<char>(0xBF);
      }
    }
  }
  return out;
}

bool IsUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Length of the UTF-8 character starting at i (1 for a stray byte).
std::size_t Utf8CharLength(std::string_view text, std::size_t i) {
  std::size_t n = 1;
  while (i + n < text.size() && IsUtf8Continuation(text[i + n]) && n < 4) ++n;
  return n;
}

std::string WrapUnits(std::string_view text, std::int32_t rowLength, bool utf8) {
  std::string out;
  if (text.empty()) return out;
  const std::int64_t row = rowLength < 1 ? 1 : rowLength;
  out.reserve(text.size() + 2 * (text.size() / static_cast<std::size_t>(row) + 1));
  std::int64_t inRow = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = utf8 ? Utf8CharLength(text, i) : 1;
    out.append(text.substr(i, n));
    i += n;
    if (++inRow == row) {
      out += "\r\n";
      inRow = 0;
    }
  }
  return out;
}

// Characters from..to of UTF-8 text, stepping as WrapEvery does (a stray byte is one character).
std::string CopyRangeChars(std::string_view text, int from, int to) {
  if (from < 1) from = 1;
  if (to < from) return {};
  std::size_t begin = text.size();
  int position = 0;
  for (std::size_t i = 0; i < text.size();) {
    ++position;
    if (position == from) begin = i;
    i += Utf8CharLength(text, i);
    if (position == to) return begin < i ? std::string(text.substr(begin, i - begin)) : std::string();
  }
  return begin < text.size() ? std::string(text.substr(begin)) : std::string();
}

std::string CopyRangeBytes(std::string_view text, int from, int to) {
  if (from < 1) from = 1;
  if (to < from || static_cast<std::size_t>(from) > text.size()) return {};
  const std::size_t len = std::min<std::size_t>(static_cast<std::size_t>(to - from) + 1,
                                                text.size() - static_cast<std::size_t>(from - 1));
  return std::string(text.substr(static_cast<std::size_t>(from - 1), len));
}

// npos when sub or text is empty or sub does not occur (ASCII folding).
std::size_t FindFolded(std::string_view text, std::string_view sub) {
  if (sub.empty() || text.empty()) return std::string_view::npos;
  return LowerCaseAscii(text).find(LowerCaseAscii(sub));
}

}  // namespace

bool ParseDigits(std::string_view digits, int base, std::uint64_t limit, std::uint64_t& value) {
  if (digits.empty()) return false;
  value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    if (value > limit) return false;
  }
  return true;
}

std::string FloatToDotText(double value, std::uint8_t decimals) {
  std::string s;
  if (std::isnan(value)) {
    s = "NAN";
  } else if (std::isinf(value)) {
    s = value < 0 ? "-INF" : "INF";
  } else if (value == 0) {
    s = "0";
  } else {
    // 15 significant digits, then the shortest form: fixed while the exponent lies in
    // -5..14, otherwise d.dddE[-]x with no plus sign and no leading exponent zeros.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14E", value);
    std::string m(buf);
    const std::size_t e = m.find('E');
    const int exponent = std::atoi(m.c_str() + e + 1);
    const bool negative = m[0] == '-';
    std::string digits;
    // Digits only, so the locale's decimal separator never matters.
    for (std::size_t i = 0; i < e; ++i)
      if (m[i] >= '0' && m[i] <= '9') digits += m[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    if (negative) s = "-";
    if (exponent >= 15 || exponent < -5) {
      s += digits.substr(0, 1);
      if (digits.size() > 1) s += "." + digits.substr(1);
      s += "E" + std::to_string(exponent);
    } else if (exponent < 0) {
      s += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
      const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= intDigits) {
        s += digits + std::string(intDigits - digits.size(), '0');
      } else {
        s += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
      }
    }
  }
  ReplaceCharInPlace(s, ',', '.');
  const std::size_t point = s.find('.');
  if (point == std::string::npos) return s;
  // Only the digits behind the point are cut; an exponent stays whole.
  const std::size_t exp = s.find('E');
  const std::size_t digitsEnd = exp == std::string::npos ? s.size() : exp;
  const std::size_t keep = std::min(digitsEnd, point + 1 + decimals);
  return s.substr(0, keep) + s.substr(digitsEnd);
}

std::string IntegerToText(std::int32_t value) {
  return std::to_string(value);
}
std::string Int64ToText(std::int64_t value) {
  return std::to_string(value);
}

std::string ExpandCrlfMarkers(std::string_view text) {
  std::string s = ReplaceAll(text, "CRLF ", "CRLF");
  s = ReplaceAll(s, " CRLF ", "CRLF");
  return ReplaceAll(s, "CRLF", "\r\n");
}

void ReplaceCharInPlace(std::string& text, char oldChar, char newChar) {
  std::replace(text.begin(), text.end(), oldChar, newChar);
}

void ReplaceAnsiCharInPlace(std::string& text, char oldChar, char newChar) {
  std::replace(text.begin(), text.end(), oldChar, newChar);
}

std::string ReplaceCharCopy(std::string_view text, char oldChar, char newChar) {
  std::string out(text);
  ReplaceCharInPlace(out, oldChar, newChar);
  return out;
}

std::string ReplaceAllAnsi(std::string_view text, std::string_view oldPattern,
                           std::string_view newPattern) {
  return ReplaceAllFolded(text, FoldAnsi(text), FoldAnsi(oldPattern), newPattern);
}

std::string RemoveChar(std::string_view text, char ch) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ch) out += c;
  return out;
}

std::string RemoveBlanks(std::string_view text) {
  return RemoveChar(text, ' ');
}
std::string RemoveBlanksAnsi(std::string_view text) {
  return RemoveChar(text, ' ');
}
std::string RemoveLineBreaks(std::string_view text) {
  return RemoveChar(RemoveChar(text, '\n'), '\r');
}
std::string RemoveLineBreaksAnsi(std::string_view text) {
  return RemoveLineBreaks(text);
}

std::string ReplaceLineBreaks(std::string_view text, std::string_view replacement) {
  return ReplaceAll(ReplaceAll(text, "\n", replacement), "\r", replacement);
}

std::string RemoveDigitsAnsi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c < '0' || c > '9') out += c;
  return out;
}

std::string RemoveControlChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 32 || b == '\t' || b == '\n' || b == '\r') out += c;
  }
  return out;
}

std::string LfToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool crBefore = i > 0 && text[i - 1] == '\r';
    const bool crAfter = i + 1 < text.size() && text[i + 1] == '\r';
    if (text[i] == '\n' && !crBefore && !crAfter)
      out += "\r\n";
    else
      out += text[i];
  }
  return out;
}

std::string RemoveCrLfAndTabs(std::string_view text) {
  return ReplaceCharCopy(ReplaceAll(text, "\r\n", ""), '\t', ' ');
}

std::string CrLfToLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string TrimText(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return std::string(text.substr(b, e - b));
}

std::string_view TrimSpacesTabs(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string LowerCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string UpperCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::size_t Utf8CharCount(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if (!IsUtf8Continuation(c)) ++n;
  return n;
}

std::string Utf8Prefix(std::string_view text, std::size_t count) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsUtf8Continuation(text[i])) {
      if (chars == count) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

std::string WrapEvery(std::string_view text, std::int32_t rowLength) {
  return WrapUnits(text, rowLength, true);
}
std::string WrapEveryAnsi(std::string_view text, std::int32_t rowLength) {
  return WrapUnits(text, rowLength, false);
}

std::string PadZerosLeft(std::string_view text, int width) {
  std::string out(text);
  if (width > 0 && out.size() < static_cast<std::size_t>(width))
    out.insert(0, static_cast<std::size_t>(width) - out.size(), '0');
  return out;
}

std::string PadZerosToWidth(std::string_view text, std::int32_t number) {
  return PadZerosLeft(text, static_cast<int>(IntegerToText(number).size()));
}

std::string RepeatChar(int count, char ch) {
  return count > 0 ? std::string(static_cast<std::size_t>(count), ch) : std::string();
}

std::string TextAfter(std::string_view text, std::string_view sub) {
  const std::size_t at = FindFolded(text, sub);
  return at == std::string_view::npos ? std::string() : std::string(text.substr(at + sub.size()));
}
std::string TextBefore(std::string_view text, std::string_view sub) {
  const std::size_t at = FindFolded(text, sub);
  return at == std::string_view::npos ? std::string() : std::string(text.substr(0, at));
}
std::string TextFrom(std::string_view text, std::string_view sub) {
  const std::size_t at = FindFolded(text, sub);
  return at == std::string_view::npos ? std::string() : std::string(text.substr(at));
}
std::string TextThrough(std::string_view text, std::string_view sub) {
  const std::size_t at = FindFolded(text, sub);
  return at == std::string_view::npos ? std::string()
                                      : std::string(text.substr(0, at + sub.size()));
}

std::string CopyRange(std::string_view text, int from, int to) {
  return CopyRangeChars(text, from, to);
}
std::string CopyRangeAnsi(std::string_view text, int from, int to) {
  return CopyRangeBytes(text, from, to);
}

std::int32_t CountOccurrences(std::string_view sub, std::string_view text, bool ignoreCase) {
  if (sub.empty() || text.empty()) return 0;
  const std::string s = ignoreCase ? FoldText(sub) : std::string(sub);
  const std::string t = ignoreCase ? FoldText(text) : std::string(text);
  std::int32_t count = 0;
  for (std::size_t at = t.find(s); at != std::string::npos; at = t.find(s, at + s.size())) ++count;
  return count;
}

int PosFrom(std::string_view sub, std::string_view text, int offset) {
  if (sub.empty()) return 0;
  const std::size_t start = offset < 1 ? 0 : static_cast<std::size_t>(offset - 1);
  if (start >= text.size()) return 0;
  const std::size_t at = text.find(sub, start);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string ReverseText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t begin = end - 1;
    while (begin > 0 && IsUtf8Continuation(text[begin]) && end - begin < 4) --begin;
    if (Utf8CharLength(text, begin) != end - begin) begin = end - 1;  // stray byte
    out.append(text.substr(begin, end - begin));
    end = begin;
  }
  return out;
}

int LastPos(std::string_view sub, std::string_view text) {
  if (sub.empty() || sub.size() > text.size()) return 0;
  const std::size_t at = text.rfind(sub);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

bool StartsWithChar(std::string_view text, char ch) {
  return !text.empty() && text[0] == ch;
}

std::int32_t MinOfThree(std::int32_t a, std::int32_t b, std::int32_t c) {
  return std::min({a, b, c});
}
std::int32_t MaxOfThree(std::int32_t a, std::int32_t b, std::int32_t c) {
  return std::max({a, b, c});
}

double ApplyPercent(double value, double percent) {
  return value * percent / 100;
}

double PercentOfTotal(std::int64_t part, std::int64_t total) {
  std::int64_t scaled;
  if (__builtin_mul_overflow(part, std::int64_t{100}, &scaled))
    throw EOverflowError("Integer overflow");
  if (total == 0) return 0;
  return static_cast<double>(scaled) / static_cast<double>(total);
}

void SwapWordBytes(std::uint16_t& value) {
  value = static_cast<std::uint16_t>((value >> 8) | (value << 8));
}
void SwapWordBytes(std::int16_t& value) {
  std::uint16_t u = static_cast<std::uint16_t>(value);
  SwapWordBytes(u);
  value = static_cast<std::int16_t>(u);
}
void SwapIntegerBytes(std::uint32_t& value) {
  value = (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}
void SwapIntegerBytes(std::int32_t& value) {
  std::uint32_t u = static_cast<std::uint32_t>(value);
  SwapIntegerBytes(u);
  value = static_cast<std::int32_t>(u);
}
void SwapLongIntBytes(std::int32_t& value) {
  SwapIntegerBytes(value);
}
void SwapLongIntBytes(std::uint32_t& value) {
  SwapIntegerBytes(value);
}

std::uint8_t ByteOfLongword(std::uint8_t n, std::uint32_t value) {
  if (n < 1 || n > 4) return 0;
  return static_cast<std::uint8_t>(value >> (8 * (4 - n)));
}

void ShortBeep() {
  Notifier().Beep(800, 5);
}

// ---- File and folder utilities --------------------------------------------------------

namespace {

namespace fs = std::filesystem;

// The folder part of a path, up to and including its last "/"; empty when it has none.
std::string_view FolderPart(std::string_view path) {
  const std::size_t at = path.rfind(kPathDelim);
  return at == std::string_view::npos ? std::string_view() : path.substr(0, at + 1);
}

std::string_view NamePart(std::string_view path) {
  const std::size_t at = path.rfind(kPathDelim);
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

std::string HomeFolder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  return {};
}

// All of data to fd; 0 or the errno of the failed write.
int WriteAll(int fd, std::string_view data) {
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Eight letters that make a temporary name unlikely to be taken.
std::string RandomLetters() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t x = (static_cast<std::uint64_t>(::getpid()) << 32) ^ ++counter ^
                    static_cast<std::uint64_t>(
                        std::chrono::steady_clock::now().time_since_epoch().count());
  std::string out;
  for (int i = 0; i < 8; ++i) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 29;
    out += "abcdefghijklmnopqrstuvwxyz0123456789"[x % 36];
  }
  return out;
}

std::function<int(int)>& FsyncHook() {
  static std::function<int(int)> hook;
  return hook;
}

}  // namespace

int SyncDescriptor(int fd) {
  const std::function<int(int)>& hook = FsyncHook();
  if ((hook ? hook(fd) : ::fsync(fd)) == 0) return 0;
  return errno != 0 ? errno : EIO;
}

std::string TempFileNameFor(std::string_view name) {
  // A long name is cut, so that the temporary one stays within the name limit too.
  return "." + std::string(name.substr(0, 200)) + "." + std::to_string(::getpid()) + "-" + RandomLetters() + ".tmp";
}

bool IsTempFileName(std::string_view name, std::string* base, long* pid) {
  constexpr std::string_view kExt = ".tmp";
  constexpr std::size_t kLetters = 8;
  if (name.size() < 1 + 1 + 1 + kLetters + kExt.size() || name[0] != '.' ||
      name.substr(name.size() - kExt.size()) != kExt)
    return false;
  const std::string_view rest = name.substr(1, name.size() - 1 - kExt.size());
  const std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view tag = rest.substr(dot + 1);
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (tag.size() < kLetters || !std::all_of(tag.end() - kLetters, tag.end(), letter)) return false;
  long owner = 0;
  if (tag.size() > kLetters) {
    // "PID-letters"; a bare "letters" tag is what writers gave before the process id was in it.
    const std::string_view digits = tag.substr(0, tag.size() - kLetters - 1);
    if (tag[tag.size() - kLetters - 1] != '-' || digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    owner = std::stol(std::string(digits));
  }
  if (base) *base = std::string(rest.substr(0, dot));
  if (pid) *pid = owner;
  return true;
}

std::vector<std::string> RemoveDeadTempFiles(const std::string& folder,
                                             const std::function<bool(const std::string& base)>& own) {
  std::vector<std::string> removed;
  const std::string dir = folder.empty() ? std::string("./") : WithTrailingDelimiter(folder);
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string base;
    long pid = 0;
    // A name without its writer's process id may belong to a run still going: it stays.
    if (!IsTempFileName(name, &base, &pid) || pid <= 0 || !own(base)) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = dir + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    // Made before this run began: a process of that id that ran and ended in the meantime
    // (a number used again) cannot have written it after this look.
    const bool older = st.st_mtim.tv_sec < now.tv_sec ||
                       (st.st_mtim.tv_sec == now.tv_sec && st.st_mtim.tv_nsec < now.tv_nsec);
    if (!older) continue;
    std::error_code rec;
    // A staging folder (WriteUnderFreeName) goes with what it holds; a link is removed itself.
    if (S_ISDIR(st.st_mode) ? fs::remove_all(path, rec) > 0 : ::unlink(path.c_str()) == 0)
      removed.push_back(path);
  }
  return removed;
}

namespace {

// An existing regular file this user may write (a link at the name followed). Asked of the system rather than tried, so that no file watcher sees the file opened for
// writing; errno tells why not.
bool FileMayBeWritten(const std::string& fileName) {
  return ::access(fileName.c_str(), W_OK) == 0;
}

// The errors of a folder that refuses a new file or a rename in it, while the file itself
// may still be writable.
bool FolderRefused(int err) {
  return err == EACCES || err == EPERM || err == EROFS;
}

// Rewrites the regular file seen as `seen` in place: from its start, cut to the new length.
// Used only where the folder refuses a file beside it, so the old bytes are read first and
// put back when the write fails halfway (a full disk); a file that may be written but not read
// cannot get them back.
TFileWriteResult WriteInPlace(const std::string& fileName, const struct stat& seen,
                              const TFileContent& content) {
  TFileWriteResult r;
  bool readable = true;
  int fd = ::open(fileName.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) {
    readable = false;
    fd = ::open(fileName.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) {
    r.Error = errno;
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino != seen.st_ino ||
      st.st_dev != seen.st_dev) {
    // Something else took the name meanwhile: not the file that was asked for.
    ::close(fd);
    r.Error = ENOTSUP;
    return r;
  }
  r.Opened = true;
  std::string old;
  if (readable && static_cast<std::uint64_t>(st.st_size) < kMaxFileSize) {
    old.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < old.size()) {
      const ssize_t n = ::pread(fd, old.data() + got, old.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    readable = got == old.size();
  } else {
    readable = false;
  }
  int err = content(fd);
  if (err == 0) {
    const off_t length = ::lseek(fd, 0, SEEK_CUR);
    if (length < 0 || ::ftruncate(fd, length) != 0) err = errno;
  }
  if (err == 0) err = SyncDescriptor(fd);
  if (err != 0 && readable) {
    // Best effort: the old length was the file's before, so its blocks are there to take it.
    const bool back = ::pwrite(fd, old.data(), old.size(), 0) == static_cast<ssize_t>(old.size());
    if (back && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0) SyncDescriptor(fd);
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  r.Error = err;
  if (err == 0) r.Name = fileName;
  return r;
}

// Publishes the finished temporary file under the name without replacing anything there:
// whatever took the name meanwhile, another run's file included, gives EEXIST.
int LinkNoReplace(int dirfd, const std::string& temp, const std::string& target) {
  if (::renameat2(dirfd, temp.c_str(), dirfd, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without that rename: a hard link refuses a taken name just as well.
  if (::linkat(dirfd, temp.c_str(), dirfd, target.c_str(), 0) == 0) {
    ::unlinkat(dirfd, temp.c_str(), 0);
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP) return errno;
  // Nor hard links (a memory card): a look first, then the rename.
  struct stat st {};
  if (::fstatat(dirfd, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(dirfd, temp.c_str(), dirfd, target.c_str()) == 0 ? 0 : errno;
}

// Appends data to the regular file (made when create and missing); a link put there meanwhile
// is not followed. 0 or an errno value; opened tells whether the file could be opened.
int AppendToFile(const std::string& fileName, std::string_view data, bool& opened, bool create = false) {
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  opened = fd >= 0;
  if (fd < 0) return errno;
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : ENOTSUP);
  if (err != 0) opened = false;
  if (err == 0 && !data.empty()) {
    // One write of an appending descriptor: entries of runs at once never interleave, and a
    // write cut short (a full disk) is cut back off, so no fragment of an entry stays.
    ssize_t n;
    do {
      n = ::write(fd, data.data(), data.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) err = errno;
    else if (static_cast<std::size_t>(n) < data.size()) {
      err = ENOSPC;
      const off_t end = ::lseek(fd, 0, SEEK_CUR);
      if (end >= n && ::ftruncate(fd, end - n) != 0) {
        // Nothing more can be done; the error is reported all the same.
      }
    }
  }
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

TFileContent BytesContent(std::string_view data) {
  return [data](int fd) { return WriteAll(fd, data); };
}

}  // namespace

std::string BareFileName(std::string_view path) {
  if (path.find('.') == std::string_view::npos) return std::string(path);
  const std::string_view name = NamePart(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(0, dot));
}

std::string PrefixFileName(std::string_view fileName, std::string_view prefix) {
  std::string out(FolderPart(fileName));
  out += prefix;
  out += NamePart(fileName);
  return out;
}

std::string WithTrailingDelimiter(std::string_view path) {
  std::string out(path);
  if (!out.empty() && out.back() != kPathDelim) out += kPathDelim;
  return out;
}

std::string ParentFolder(std::string_view path) {
  if (!path.empty() && path.back() == kPathDelim) path.remove_suffix(1);
  return std::string(FolderPart(path));
}

std::string ProgramFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return WithTrailingDelimiter(fs::current_path(ec).string());
  return WithTrailingDelimiter(exe.parent_path().string());
}

std::string MakeValidFileName(std::string_view text, char replaceChar) {
  std::string out(text);
  for (char& c : out) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 32 || std::strchr("\"*/:<>?\\|", c)) c = replaceChar;
  }
  return out;
}

std::string LongPathName(std::string_view path) {
  std::error_code ec;
  if (path.empty() || !fs::exists(fs::path(path), ec)) return {};
  return std::string(path);
}

std::string IniFilePathFor(std::string_view name) {
  return AppDataFolderFor(name) + std::string(name) + ".ini";
}

std::string AppDataPathFor(std::string_view name) {
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
    base = x;
  else if (const std::string home = HomeFolder(); !home.empty())
    base = home + "/.config";
  else
    base = ProgramFolder();
  return WithTrailingDelimiter(WithTrailingDelimiter(base) + std::string(name));
}

std::string AppDataFolderFor(std::string_view name) {
  const std::string path = AppDataPathFor(name);
  if (!FolderExists(path)) EnsureFolder(path);
  return path;
}

bool FolderExists(std::string_view path) {
  if (path.empty() || path.back() == ' ') return false;
  std::error_code ec;
  return fs::is_directory(fs::path(path), ec);
}

bool IsExistingFolder(std::string_view path) {
  return FolderExists(path);
}

namespace {

// Whether a folder stands at the path, whatever its name ends in: FolderExists refuses names
// ending in a blank, but such a folder is made and found like any other.
bool IsFolder(std::string_view path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(fs::path(path), ec);
}

}  // namespace

bool CreateFolderTree(std::string_view path) {
  if (path.empty()) return false;
  if (path.back() == kPathDelim) path.remove_suffix(1);
  // The root, an existing folder or a bare relative name with no parent to create.
  if (path.empty() || IsFolder(path)) return true;
  const std::string_view parent = FolderPart(path);
  if (parent.empty() || parent == path) return ::mkdir(std::string(path).c_str(), 0777) == 0;
  if (!CreateFolderTree(parent)) return false;
  return ::mkdir(std::string(path).c_str(), 0777) == 0;
}

int EnsureFolder(std::string_view path) {
  if (IsFolder(path)) return 0;
  return CreateFolderTree(path) && IsFolder(path) ? 1 : -1;
}

int EnsureFolderMsg(std::string_view path) {
  const int code = EnsureFolder(path);
  if (code == -1)
    ShowErrorBox("Cannot create folder: " + std::string(path) +
                 "\r\nProbably you are trying to write to a folder to which you don't have "
                 "write permissions.");
  return code;
}

std::string UniqueFolderName(std::string_view folder, std::string_view name) {
  const std::string base = WithTrailingDelimiter(folder) + std::string(name);
  if (!FolderExists(base)) return base;
  for (int n = 1;; ++n) {
    const std::string candidate = base + " " + std::to_string(n);
    if (!FolderExists(candidate)) return candidate;
  }
}

std::string FileMissingText(const std::string& fileName) {
  return "File \"" + fileName + "\" does not exist";
}

bool CheckFileExistsMsg(const std::string& fileName) {
  if (RegularFileExists(fileName)) return true;
  if (fileName.empty())
    ShowPlainMessage("No file specified!");
  else
    ShowPlainMessage(FileMissingText(fileName));
  return false;
}

bool CanWriteTo(const std::string& path) {
  const std::string_view folder = FolderPart(path);
  if (!folder.empty() && !FolderExists(folder)) return false;
  struct stat st {};
  const bool taken = ::lstat(path.c_str(), &st) == 0;
  // A file the user has can be written whatever its folder allows: in place when the folder
  // takes no new file, as the writers then do.
  if (taken && S_ISREG(st.st_mode)) return FileMayBeWritten(path);
  // Nothing else but a folder or a link is a file the writers would write.
  if (taken && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
  // A symbolic link is never written through: a save replaces the link itself, so what
  // counts is whether a new file can be made in its folder.
  std::string probe = path;
  if (taken && S_ISDIR(st.st_mode)) probe = WithTrailingDelimiter(path) + kWriteAccessTestFile;
  if (taken && S_ISLNK(st.st_mode))
    probe = std::string(folder.empty() ? "./" : folder) + kWriteAccessTestFile;
  const bool existed = probe == path ? taken : ::lstat(probe.c_str(), &st) == 0;
  if (existed) return S_ISREG(st.st_mode) && FileMayBeWritten(probe);
  // O_NONBLOCK keeps the test from hanging on a FIFO.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

std::string WriteAccessAdvice(std::string_view path) {
  return "Cannot write to \"" + std::string(path) +
         "\" because you don't have necessary privileges or the drive is not ready!\r\n\r\n"
         "You can try to:\r\n"
         " * change the privileges of this folder/file\r\n"
         " * contact your system administrator to change the permissions\r\n"
         " * move your files to a different folder\r\n"
         " * run the program as a user who may write there";
}

bool CanWriteToMsg(const std::string& path) {
  if (CanWriteTo(path)) return true;
  ShowErrorBox(WriteAccessAdvice(path));
  return false;
}

bool FileTooLargeMsg(std::uint64_t size, const std::string& fileName) {
  if (size < kMaxFileSize) return false;
  ShowErrorBox(FileTooLargeText(fileName));
  return true;
}

std::string FileTooLargeText(const std::string& fileName) {
  return "File is larger than 2GB! Only files below 2GB are supported.\r\n" + fileName;
}

std::string ReadWholeFile(const std::string& fileName) {
  if (!CheckFileExistsMsg(fileName)) return {};
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f) throw EFileOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  struct FileCloser {
    std::FILE* f;
    ~FileCloser() { std::fclose(f); }
  } closer{f};
  struct stat st {};
  if (::fstat(::fileno(f), &st) != 0)
    throw EFileOpenError("Cannot read file \"" + fileName + "\". " + std::strerror(errno));
  if (FileTooLargeMsg(static_cast<std::uint64_t>(st.st_size), fileName)) return {};
  std::string data;
  data.resize(static_cast<std::size_t>(st.st_size));
  const std::size_t got = std::fread(data.data(), 1, data.size(), f);
  if (std::ferror(f))
    throw EFileOpenError("Cannot read file \"" + fileName + "\". " + std::strerror(errno));
  data.resize(got);
  // A file that grew since fstat (or reports no size, as /proc files do) is read to its end.
  char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
    if (FileTooLargeMsg(data.size() + n, fileName)) return {};
    data.append(chunk, n);
  }
  return data;
}

void WriteString(std::ostream& file, std::string_view data) {
  if (data.empty()) {
    ShowBugReport("[WriteString]", "String can not be empty!");
    return;
  }
  file.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!file) throw EWriteError("I/O error: cannot write to file");
}

bool SaveStringToFileEx(const std::string& fileName, std::string_view data, bool overwrite,
                        bool showErrors) {
  struct stat old {};
  const bool regular = !fileName.empty() && ::lstat(fileName.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const bool append = !overwrite && regular;
  TFileWriteResult r;
  if (append) {
    r.Error = AppendToFile(fileName, data, r.Opened);
  } else {
    // A file the user has is replaced as a whole and durably, so an interrupted save or a
    // power cut leaves the old contents in place; a link is replaced by the new file.
    r = WriteWholeFile(fileName, BytesContent(data), TFileReplace::frReplace, regular);
  }
  if (r.Error == 0) return true;
  if (showErrors) {
    if (!r.Opened)
      ShowErrorBox("Cannot " + std::string(append ? "open" : "create") + " file \"" + fileName +
                   "\". " + WriteFailureReason(fileName, r.Error));
    else if (FolderRefused(r.Error))
      ShowErrorBox(WriteAccessAdvice(fileName));
    else
      // A full disk, a quota, a file size limit: the privileges are not the cause.
      ShowErrorBox("Cannot write file \"" + fileName + "\". " + WriteFailureReason(fileName, r.Error));
  }
  errno = r.Error;
  return false;
}

bool SaveStringToFile(const std::string& fileName, std::string_view data, bool overwrite) {
  return SaveStringToFileEx(fileName, data, overwrite, false);
}

int AppendEntry(const std::string& fileName, std::string_view data) {
  bool opened = false;
  const int err = AppendToFile(fileName, data, opened, true);
  struct stat st {};
  // A symbolic link at the name is replaced by the log, never written through.
  if (err == ELOOP && ::lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return WriteWholeFile(fileName, BytesContent(data), TFileReplace::frReplace, false).Error;
  return err;
}

int ShellDeleteFile(bool toRecycleBin, bool confirm, const std::string& fileName) {
  if (confirm && !Notifier().Confirm("Confirmation",
                                     "Are you sure you want to delete this file?\r\n" + fileName))
    return 0;
  std::error_code ec;
  if (fileName.empty() || !fs::exists(fs::symlink_status(fileName, ec))) return ENOENT;
  if (toRecycleBin) return DesktopServices().MoveToTrash(fileName) ? 0 : EIO;
  return fs::remove(fileName, ec) ? 0 : (ec ? ec.value() : ENOENT);
}

bool IsFileSystemName(std::string_view name) {
  return !name.empty() && name != "Control Panel" && name != "Recycle Bin" &&
         name.find("nethood") == std::string_view::npos;
}

bool ShellFileOperation(const std::string& source, const std::string& dest, int operation,
                        std::uint16_t flags) {
  if (!IsFileSystemName(source)) return false;
  try {
    std::error_code ec;
    const fs::path from(source);
    if (!fs::exists(fs::symlink_status(from, ec))) return false;
    if (operation == kFoDelete) {
      if (!(flags & kFofNoConfirmation) &&
          !Notifier().Confirm("Confirmation",
                              "Are you sure you want to move this to the trash?\r\n" + source))
        return false;
      return DesktopServices().MoveToTrash(source);
    }
    if (dest.empty()) return false;
    fs::path to(dest);
    if (operation == kFoRename && !to.has_parent_path()) to = from.parent_path() / to;
    if ((operation == kFoMove || operation == kFoCopy) && fs::is_directory(to, ec))
      to /= from.filename();
    if (fs::exists(fs::symlink_status(to, ec))) return false;
    // A file goes through the write path of every save: whole or not at all, and on the disk
    // before a move removes its source.
    const bool file = fs::is_regular_file(fs::symlink_status(from, ec));
    const auto copy = [&](bool durable) {
      if (file) return CopyWholeFile(from.string(), to.string(), TFileReplace::frNever, durable).Error == 0;
      fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
      return !ec;
    };
    switch (operation) {
      case kFoMove:
      case kFoRename:
        fs::rename(from, to, ec);
        if (ec && ec.value() == EXDEV && operation == kFoMove) {
          // Another file system: copy, then remove the source only once the copy is whole.
          ec.clear();
          if (!copy(true)) return false;
          fs::remove_all(from, ec);
        }
        return !ec;
      case kFoCopy: return copy(false);
      default: return false;
    }
  } catch (...) {
    return false;
  }
}

bool RegularFileExists(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  return !ec && std::filesystem::is_regular_file(st);
}

bool NonFolderExists(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

bool PathIsTaken(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string FileReadProblem(const std::string& path, bool* missing) {
  if (missing) *missing = false;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    const int err = path.empty() ? ENOENT : errno;
    if (err == ENOENT || err == ENOTDIR) {
      if (missing) *missing = true;
      return "File does not exist";
    }
    if (err == ELOOP) return "This is a symbolic link loop (too many levels of symbolic links), not a file";
    return std::string("Cannot read the file: ") + std::strerror(err);
  }
  if (S_ISDIR(st.st_mode)) return "This is a folder, not a file";
  if (S_ISFIFO(st.st_mode)) return "This is a FIFO (named pipe), not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "This is a device, not a file";
  if (S_ISSOCK(st.st_mode)) return "This is a socket, not a file";
  if (!S_ISREG(st.st_mode)) return "This is not a regular file";
  if (static_cast<std::uint64_t>(st.st_size) >= kMaxFileSize)
    return "The file is larger than 2GB (" + std::to_string(st.st_size) + " bytes); only files below 2GB are read";
  // O_NONBLOCK: should a FIFO have been put there meanwhile, the open does not wait for it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string("Cannot read the file: ") + std::strerror(errno);
  ::close(fd);
  return {};
}

bool SameExistingFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  const bool same = std::filesystem::equivalent(a, b, ec);
  return !ec && same;
}

std::string FreeNameCandidate(const std::string& fileName, int k) {
  if (k <= 1) return fileName;
  const std::size_t slash = fileName.rfind('/');
  const std::size_t dot = fileName.rfind('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExt ? fileName.substr(0, dot) : fileName;
  const std::string ext = hasExt ? fileName.substr(dot) : std::string();
  return stem + " (" + IntegerToText(k) + ")" + ext;
}

std::string FreeFileName(const std::string& fileName) {
  for (int k = 1;; ++k) {
    std::string candidate = FreeNameCandidate(fileName, k);
    if (!PathIsTaken(candidate)) return candidate;
  }
}

int ClaimFreeName(int dirfd, const std::string& temp, const std::function<std::string(int k)>& candidate,
                  std::string& used) {
  for (int k = 1; k < 100000; ++k) {
    used = candidate(k);
    const int err = LinkNoReplace(dirfd, temp, used);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

TFileWriteResult WriteUnderFreeName(const std::string& wanted,
                                    const std::function<bool(const std::string& path)>& write) {
  TFileWriteResult r;
  const std::string folder(FolderPart(wanted));
  const std::string name(NamePart(wanted));
  if (name.empty()) {
    r.Error = EISDIR;
    return r;
  }
  // A folder of its own beside the name, so that the writer sees the real name (its extension
  // chooses the format) while nothing of it stands under a name the user sees.
  std::string stage;
  for (int attempt = 0;; ++attempt) {
    stage = folder + TempFileNameFor(name);
    if (::mkdir(stage.c_str(), 0700) == 0) break;
    if (errno == EEXIST && attempt < 100) continue;
    r.Error = errno;
    return r;
  }
  const auto removeStage = [&stage] {
    std::error_code ec;
    fs::remove_all(stage, ec);
  };
  bool claimed = false;
  try {
    const std::string staged = stage + "/" + name;
    bool written = false;
    errno = 0;
    written = write(staged);
    r.Opened = true;
    int err = written ? 0 : (errno != 0 ? errno : EIO);
    if (err == 0) {
      const int fd = ::open(staged.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      struct stat st {};
      if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) err = fd < 0 ? errno : ENOTSUP;
      if (err == 0) err = SyncDescriptor(fd);
      if (fd >= 0) ::close(fd);
    }
    if (err == 0) {
      err = ClaimFreeName(AT_FDCWD, staged, [&wanted](int k) { return FreeNameCandidate(wanted, k); }, r.Name);
      claimed = err == 0;
    }
    removeStage();
    if (claimed)
      err = SyncFolderOf(r.Name);
    else
      r.Name.clear();
    r.Error = err;
  } catch (...) {
    // Memory that ran out on the way: the caller reports a failure, so nothing of this write
    // stays, not even a whole file under the name it claimed.
    const int why = errno;  // the writer's reason, for the caller that catches
    if (claimed) ::unlink(r.Name.c_str());
    removeStage();
    errno = why;
    throw;
  }
  return r;
}

namespace {
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool NameLess(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(FoldAscii(a[i]));
    const auto y = static_cast<unsigned char>(FoldAscii(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask == "*.*" || mask == "*") return true;
  // Iterative match with one back-track point for the last "*": linear in practice and
  // never exponential, whatever the mask.
  std::size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || FoldAscii(mask[m]) == FoldAscii(name[n]))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0, i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

bool ReplaceFileAtomically(const std::string& fileName, std::string_view data) {
  if (fileName.empty()) return false;
  return WriteWholeFile(fileName, BytesContent(data), TFileReplace::frReplace, true).Error == 0;
}

TFileWriteResult WriteWholeFile(const std::string& fileName, const TFileContent& content,
                                TFileReplace replace, bool durable, unsigned newMode) {
  TFileWriteResult r;
  struct stat old {};
  const bool taken = ::lstat(fileName.c_str(), &old) == 0;
  if (!taken && errno != ENOENT) {
    r.Error = errno;
    return r;
  }
  const bool regular = taken && S_ISREG(old.st_mode);
  if (taken && replace == TFileReplace::frNever) r.Error = EEXIST;
  else if (taken && S_ISDIR(old.st_mode)) r.Error = EISDIR;
  else if (taken && !regular && !S_ISLNK(old.st_mode)) r.Error = ENOTSUP;  // device, FIFO, socket
  // A read-only file stays read-only: its folder may let a rename replace it, but the user
  // said no to writing it.
  else if (regular && !FileMayBeWritten(fileName)) r.Error = errno;
  if (r.Error != 0) return r;

  const std::string folder(FolderPart(fileName));
  // A long name is cut in the temporary one, which must stay within the name limit too.
  const std::string name(NamePart(fileName).substr(0, 200));
  if (name.empty()) {
    r.Error = EISDIR;
    return r;
  }
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = folder + TempFileNameFor(name);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                regular ? 0600 : newMode);
    if (fd >= 0) break;
    if (errno == EEXIST && attempt < 100) continue;
    r.Error = errno;
    // The folder takes no new file, but the user may write the file itself.
    if (regular && FolderRefused(r.Error)) return WriteInPlace(fileName, old, content);
    return r;
  }
  r.Opened = true;
  if (regular) {
    // The owner first: a change of owner clears set-id bits, which the mode then restores.
    // Both are best effort, the save does not depend on them.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only the superuser may give a file away; the saver then owns the new file.
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
      // A file system without modes (a memory card, say) keeps none.
    }
  }
  int err = content(fd);
  // A file that claims a new name is on the disk before it takes it, so that the name never
  // shows a file a power cut could leave empty.
  if (err == 0 && (durable || replace == TFileReplace::frNever)) err = SyncDescriptor(fd);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) {
    if (replace == TFileReplace::frReplace)
      err = std::rename(temp.c_str(), fileName.c_str()) == 0 ? 0 : errno;
    else
      err = LinkNoReplace(AT_FDCWD, temp, fileName);
    if (err != 0 && regular && FolderRefused(err)) {
      // A sticky folder (/tmp) lets only the owner replace a file that others may write.
      ::unlink(temp.c_str());
      return WriteInPlace(fileName, old, content);
    }
  }
  if (err != 0) {
    ::unlink(temp.c_str());
    r.Error = err;
    return r;
  }
  r.Name = fileName;
  if (durable) r.Error = SyncFolderOf(fileName);
  return r;
}

TFileWriteResult CopyWholeFile(const std::string& source, const std::string& dest,
                               TFileReplace replace, bool durable, bool sourceMode) {
  TFileWriteResult r;
  const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    r.Error = in < 0 ? errno : ENOTSUP;
    if (in >= 0) ::close(in);
    return r;
  }
  const TFileContent content = [in, sourceMode, mode = st.st_mode & 07777](int fd) {
    if (sourceMode && ::fchmod(fd, mode) != 0) {
      // Another user's file, written in place, keeps its own permissions.
    }
    char buf[65536];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(in, buf, sizeof buf, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;
      if (const int err = WriteAll(fd, std::string_view(buf, static_cast<std::size_t>(n)))) return err;
      at += n;
    }
  };
  r = WriteWholeFile(dest, content, replace, durable, st.st_mode & 0777);
  ::close(in);
  return r;
}

int SyncFolderOf(const std::string& path) {
  const std::string_view folder = FolderPart(path);
  const std::string name = folder.empty() ? std::string(".") : std::string(folder);
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder this user may write but not read (mode -wx) cannot be opened to sync it: like a
  // file system that refuses a folder sync, it keeps what the rename did.
  if (fd < 0) return errno == EACCES ? 0 : errno;
  int err = SyncDescriptor(fd);
  ::close(fd);
  // Some file systems cannot sync a folder; what they keep is then up to them.
  if (err == EINVAL || err == ENOTSUP) err = 0;
  return err;
}

void SetFsyncHook(std::function<int(int fd)> hook) {
  FsyncHook() = std::move(hook);
}

std::string WriteFailureReason(const std::string& fileName, int err) {
  std::string folder(FolderPart(fileName));
  if (folder.empty()) folder = "./";
  struct stat st {};
  const bool regular = ::lstat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  switch (err) {
    case EACCES:
    case EPERM:
      if (regular && !FileMayBeWritten(fileName))
        return "Permission denied: the file is read-only for this user.";
      return "Permission denied: this user may not create files in the folder \"" + folder + "\".";
    case EROFS: return "The file system is mounted read-only.";
    case ENOENT: return "The folder \"" + folder + "\" does not exist.";
    case ENOTDIR: return "A part of the path is a file, not a folder.";
    case EISDIR: return "A folder stands at this name.";
    case ENOTSUP: return "Not a regular file.";
    case ENOSPC: return "No space left on the device.";
    case EDQUOT: return "The disk quota is used up.";
    case EFBIG: return "The file is too large for this file system or the file size limit.";
    case ENAMETOOLONG: return "The name is too long.";
    default: return std::strerror(err) + std::string(".");
  }
}

// ---- Shell and shortcuts --------------------------------------------------------------

namespace {

std::string ConfigHome() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return x;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.config";
}

std::string DataHome() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return x;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.local/share";
}

// A folder of user-dirs.dirs ("XDG_DESKTOP_DIR="$HOME/Desktop""), else $HOME/fallback.
std::string UserDir(std::string_view key, std::string_view fallback) {
  const std::string home = HomeFolder();
  const std::string config = ConfigHome();
  if (!config.empty()) {
    std::ifstream in(config + "/user-dirs.dirs", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string_view l(line);
      while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
      if (l.substr(0, key.size()) != key || l.substr(key.size(), 1) != "=") continue;
      l.remove_prefix(key.size() + 1);
      if (l.size() >= 2 && l.front() == '"' && l.back() == '"') l = l.substr(1, l.size() - 2);
      std::string value;
      if (l.substr(0, 5) == "$HOME") {
        if (home.empty()) break;
        value = home + std::string(l.substr(5));
      } else if (!l.empty() && l.front() == '/') {
        value = std::string(l);
      } else {
        break;
      }
      // Backslash escapes of the shell-style value.
      std::string unescaped;
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        unescaped += value[i];
      }
      return unescaped;
    }
  }
  return home.empty() ? std::string() : home + "/" + std::string(fallback);
}

// A value of type string in a desktop entry.
std::string DesktopEntryString(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

std::string DesktopEntryText(std::string_view name, std::string_view target,
                             std::string_view workFolder, bool autostart) {
  std::string text = "[Desktop Entry]\nType=Application\nName=" + DesktopEntryString(name) +
                     "\nExec=" + DesktopEntryExecArg(target) + "\n";
  text += "Icon=" + DesktopEntryString(LauncherIcon(name, std::string(FolderPart(target)))) + "\n";
  if (!workFolder.empty()) text += "Path=" + DesktopEntryString(workFolder) + "\n";
  text += "Terminal=false\n";
  if (autostart) text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

// The entry name of the program: its file name without the extension.
std::string ProgramEntryName(std::string_view exePath) {
  std::string_view name = exePath;
  if (const std::size_t at = name.rfind(kPathDelim); at != std::string_view::npos)
    name.remove_prefix(at + 1);
  return BareFileName(name);
}

}  // namespace

std::string LauncherIcon(std::string_view programName, const std::string& programFolder) {
  std::string id = "vexil-";
  for (char c : programName) id += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  if (!programFolder.empty()) {
    std::error_code ec;
    const std::filesystem::path installed =
        std::filesystem::path(programFolder) / ".." / "share/icons/hicolor/scalable/apps" / (id + ".svg");
    if (std::filesystem::is_regular_file(installed, ec)) {
      const std::filesystem::path full = std::filesystem::weakly_canonical(installed, ec);
      if (!ec) return full.string();
    }
  }
  return id;
}

std::string ShellFolderPath(int csidl) {
  std::string folder;
  switch (csidl) {
    case kCsidlPersonal: folder = UserDir("XDG_DOCUMENTS_DIR", "Documents"); break;
    case kCsidlDesktopDirectory: folder = UserDir("XDG_DESKTOP_DIR", "Desktop"); break;
    case kCsidlStartMenu: {
      const std::string data = DataHome();
      if (!data.empty()) folder = data + "/applications";
      break;
    }
    case kCsidlAppData: folder = ConfigHome(); break;
    default: break;
  }
  return WithTrailingDelimiter(folder);
}

std::string DesktopEntryExecArg(std::string_view arg) {
  // Reserved characters force quoting; inside quotes ", `, $ and \ take a backslash. A "%"
  // would start a field code, so it is doubled.
  const bool quote =
      arg.empty() || arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
  std::string quoted;
  if (quote) quoted += '"';
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  if (quote) quoted += '"';
  // The string escapes apply on top of the quoting.
  return DesktopEntryString(quoted);
}

void CreateShortcut(const std::string& name, const std::string& target, bool onDesktop) {
  std::string folder = ShellFolderPath(onDesktop ? kCsidlDesktopDirectory : kCsidlStartMenu);
  if (folder.empty()) throw EWriteError("Cannot find the folder for the shortcut " + name);
  if (!onDesktop && !FolderExists(folder)) EnsureFolder(folder);
  const std::string fileName = folder + MakeValidFileName(name, '_') + ".desktop";
  const std::string text = DesktopEntryText(name, target, ProgramFolder(), false);
  // The reason goes with the message: most often there is no desktop folder at all.
  const int err = FolderExists(folder)
                      ? WriteWholeFile(fileName, BytesContent(text), TFileReplace::frReplace, true).Error
                      : ENOENT;
  if (err != 0)
    throw EWriteError("Cannot save the shortcut " + fileName + ". " + WriteFailureReason(fileName, err));
  // Desktops start only launchers that are marked executable.
  ::chmod(fileName.c_str(), 0755);
}

std::string ProgramPath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

void CreateProgramShortcut(const std::string& name, bool onDesktop) {
  CreateShortcut(name, ProgramPath(), onDesktop);
}

bool ShellOpen(const std::string& target) {
  return !target.empty() && DesktopServices().OpenTarget(target);
}

bool ShellOpenWithParams(const std::string& program, const std::vector<std::string>& params) {
  return !program.empty() && DesktopServices().StartProgram(program, params);
}

void ExploreFolder(const std::string& path) {
  if (!path.empty()) DesktopServices().OpenTarget(path);
}

void ShowFileProperties(const std::string& fileName) {
  if (!fileName.empty()) DesktopServices().ShowFileProperties(fileName);
}

bool SetRunAtLogon(const std::string& exePath, bool enable) {
  try {
    const std::string config = ConfigHome();
    const std::string entry = ProgramEntryName(exePath);
    if (config.empty() || entry.empty()) return false;
    const std::string folder = config + "/autostart/";
    const std::string fileName = folder + MakeValidFileName(entry, '_') + ".desktop";
    if (!enable) {
      if (!FolderExists(folder)) return false;
      std::error_code ec;
      std::filesystem::remove(fileName, ec);
      return !ec;
    }
    if (EnsureFolder(folder) < 0) return false;
    return ReplaceFileAtomically(fileName, DesktopEntryText(entry, exePath, "", true));
  } catch (...) {
    return false;
  }
}

bool SetProgramRunAtLogon(bool enable) {
  return SetRunAtLogon(ProgramPath(), enable);
}

std::string FirstParamLongPath(const std::vector<std::string>& params) {
  if (params.empty()) return {};
  std::string_view first = params.front();
  while (!first.empty() && static_cast<unsigned char>(first.front()) <= ' ') first.remove_prefix(1);
  while (!first.empty() && static_cast<unsigned char>(first.back()) <= ' ') first.remove_suffix(1);
  return LongPathName(first);
}

std::string FirstParamLongPath() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> items;
  for (std::string item; std::getline(in, item, '\0');) items.push_back(item);
  if (items.size() < 2) return {};
  return FirstParamLongPath(std::vector<std::string>(items.begin() + 1, items.end()));
}

// ---- Version ------------------------------------------------------------------------

bool ReadFixedFileInfo(const std::string& fileName, TFixedFileInfo& info) {
  std::error_code ec;
  const std::string exe = ProgramPath();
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
    case 5: return minor <= 2 ? static_cast<int>(5 + minor) : 0;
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
  while (from <= key.size()) {
    std::size_t at = key.find('\\', from);
    if (at == std::string_view::npos) at = key.size();
    if (at > from) parts.emplace_back(key.substr(from, at - from));
    from = at + 1;
  }
  if (!parts.empty() && LowerCaseAscii(parts.front()) == "software") parts.erase(parts.begin());
  if (parts.empty()) return false;
  const std::string store = MakeValidFileName(parts.front(), '_');
  if (store == "." || store == "..") return false;
  const std::string config = ConfigHome();
  if (config.empty()) return false;
  fileName = config + "/" + store + "/registry.ini";
  section.clear();
  for (std::size_t i = 1; i < parts.size(); ++i) section += (i > 1 ? "\\" : "") + parts[i];
  if (section.empty()) section = parts.front();
  return true;
}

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

// ---- Clipboard and message boxes ------------------------------------------------------

void PutTextOnClipboard(const std::string& text) {
  for (int attempt = 1; attempt <= 5; ++attempt) {
    if (DesktopServices().SetClipboardText(text)) return;
    if (attempt == 5) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  throw EClipboardError("Cannot set clipboard");
}

void ShowPlainMessage(const std::string& text) {
  if (!text.empty())
    Notifier().Show(TMsgKind::mkPlain, ApplicationTitle(), ExpandCrlfMarkers(text));
}
void ShowErrorBox(const std::string& text) {
  if (!text.empty()) Notifier().Show(TMsgKind::mkError, "Error", ExpandCrlfMarkers(text));
}
void ShowErrorOnConsole(const std::string& text) {
  if (!text.empty()) TConsoleNotifier().Show(TMsgKind::mkError, "Error", ExpandCrlfMarkers(text));
}
void ShowWarningBox(const std::string& text) {
  if (!text.empty()) Notifier().Show(TMsgKind::mkWarning, "Warning", ExpandCrlfMarkers(text));
}
void ShowInfoBox(const std::string& text) {
  if (!text.empty()) Notifier().Show(TMsgKind::mkInfo, "Info", ExpandCrlfMarkers(text));
}
void ShowBugReport(const std::string& where, const std::string& msg) {
  Notifier().Show(TMsgKind::mkBugReport, "Error in " + where,
                  ExpandCrlfMarkers(msg) +
                      "\r\n\r\nPlease report this error to us and the exact steps to reproduce it "
                      "and we will fix it.\r\nHint: press Control+C to copy this message to "
                      "clipboard.");
}

}  // namespace vexil
