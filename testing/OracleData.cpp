/*
 * Turns stored reference results into values a test can compare with: JSON trees, integer lists,
 * MD5 digests and rows of a tab-separated table. ReadJson loads a file's bytes and passes them to
 * ParseJson, which runs one JsonReader over them. OracleFileList loads its table through the same
 * ReadFileBytes and cuts each row with SplitTabs. Structural errors in JSON throw, whereas looking
 * up an absent member of a parsed tree yields a Null value.
 */
#include "OracleData.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "VexilAnsi.h"
#include "VexilTestUtil.h"

namespace vexil::testing {
namespace {

// A recursive-descent parser over one cursor, p, which each method leaves just past what it
// consumed. It keeps a reference to the text, so the string must outlive the reader.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s(text) {}
  // After the value only white space may remain: "1 2" throws.
  JValue Parse() {
    JValue v = Value();
    Skip();
    if (p != s.size()) throw std::runtime_error("JSON: trailing text");
    return v;
  }

 private:
  const std::string& s;
  std::size_t p = 0;

  void Skip() {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\n' || s[p] == '\r' || s[p] == '\t')) ++p;
  }
  // Does the bounds check for its callers; code that looks at s[p] directly has to test p itself.
  char Next() {
    if (p >= s.size()) throw std::runtime_error("JSON: unexpected end");
    return s[p++];
  }
  void Expect(const char* word) {
    for (const char* c = word; *c; ++c)
      if (Next() != *c) throw std::runtime_error("JSON: bad literal");
  }
  // Each digit shifts the earlier ones up by four bits: "00e9" gives 0xE9. The unsigned char keeps
  // the argument of isxdigit in its valid range for bytes above 127.
  std::uint32_t Hex4() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const auto c = static_cast<unsigned char>(Next());
      if (!std::isxdigit(c)) throw std::runtime_error("JSON: bad \\u escape");
      v = v * 16 +
          static_cast<std::uint32_t>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return v;
  }
  // The caller has already consumed the opening quote; the closing one is consumed here.
  std::string Str() {
    std::string out;
    for (;;) {
      char c = Next();
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      c = Next();
      switch (c) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          std::uint32_t cp = Hex4();
          // Characters above U+FFFF are written as two escapes, a high and a low surrogate. D83D
          // DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          if (cp >= 0xD800 && cp < 0xDC00 && s.compare(p, 2, "\\u") == 0) {
            const std::size_t back = p;
            p += 2;
            const std::uint32_t lo = Hex4();
            if (lo >= 0xDC00 && lo < 0xE000)
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            else
              p = back;  // not a pair: the next escape stands on its own
          }
          AppendUtf8(out, cp);
          break;
        }
        // An escaped quote, backslash or slash stands for itself.
        default: out += c;
      }
    }
  }
  JValue Value() {
    Skip();
    JValue v;
    const char c = Next();
    if (c == '{') {
      v.kind = JValue::Object;
      Skip();
      // The loop below insists on a key, so an empty object has to be caught first.
      if (p < s.size() && s[p] == '}') return ++p, v;
      for (;;) {
        Skip();
        if (Next() != '"') throw std::runtime_error("JSON: key expected");
        std::string key = Str();
        Skip();
        if (Next() != ':') throw std::runtime_error("JSON: ':' expected");
        // Key and value are added together, so that keys[i] keeps naming values[i]. A repeated key
        // is stored again, and Find returns the first.
        v.keys.push_back(std::move(key));
        v.values.push_back(Value());
        Skip();
        const char d = Next();
        if (d == '}') return v;
        if (d != ',') throw std::runtime_error("JSON: ',' expected");
      }
    }
    if (c == '[') {
      v.kind = JValue::Array;
      Skip();
      if (p < s.size() && s[p] == ']') return ++p, v;
      for (;;) {
        v.arr.push_back(Value());
        Skip();
        const char d = Next();
        if (d == ']') return v;
        if (d != ',') throw std::runtime_error("JSON: ',' expected");
      }
    }
    if (c == '"') {
      v.kind = JValue::String;
      v.str = Str();
      return v;
    }
    if (c == 't') return Expect("rue"), v.kind = JValue::Bool, v.num = 1, v;
    if (c == 'f') return Expect("alse"), v.kind = JValue::Bool, v;
    if (c == 'n') return Expect("ull"), v;
    // Next already took the first character of the number; step back so that the scan includes it.
    --p;
    // The NUL test matters because strchr also matches the terminator of its set.
    const std::size_t start = p;
    while (p < s.size() && s[p] != '\0' && std::strchr("+-0123456789.eE", s[p])) ++p;
    if (p == start) throw std::runtime_error("JSON: value expected");
    v.kind = JValue::Number;
    v.num = std::stod(s.substr(start, p - start));
    return v;
  }
};

}  // namespace

// The pointer leads into this object's values and holds only while they are neither changed nor
// destroyed. A value that is not an object has no keys and gives nullptr.
const JValue* JValue::Find(const std::string& key) const {
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return &values[i];
  return nullptr;
}

// An absent name yields one shared Null value, so chained lookups such as v["a"]["b"] work without
// checks in between.
const JValue& JValue::operator[](const std::string& key) const {
  static const JValue none;
  const JValue* v = Find(key);
  return v ? *v : none;
}

// The fraction is cut off, 2.9 giving 2, and a Null gives 0. A String with no leading number makes
// std::stoll throw.
long long JValue::Int() const {
  return kind == String ? std::stoll(str) : static_cast<long long>(num);
}

JValue ParseJson(const std::string& text) {
  return JsonReader(text).Parse();
}

JValue ReadJson(const std::filesystem::path& path) {
  return ParseJson(ReadFileBytes(path));
}

// Reads num directly, so a String element counts as 0, unlike in Int(); a value that is not an
// array gives an empty list.
std::vector<int> IntList(const JValue& v) {
  std::vector<int> out;
  for (const auto& e : v.arr) out.push_back(static_cast<int>(e.num));
  return out;
}

std::string Md5Hex(const std::string& bytes) {
  static const std::uint32_t K[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
      0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
      0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
      0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
      0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
      0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
      0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
      0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
      0xeb86d391};
  static const int R[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  std::uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::string m = bytes;
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  // Padding leaves room for the 8-byte length at the end of a 64-byte block. 55 bytes fill one
  // block exactly; 56 bytes become 57 with the marker, are padded to 120 and end at 128.
  m += static_cast<char>(0x80);
  while (m.size() % 64 != 56) m += '\0';
  for (int k = 0; k < 8; ++k) m += static_cast<char>((bits >> (8 * k)) & 0xFF);
  for (std::size_t off = 0; off < m.size(); off += 64) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) {
      // Words are little-endian: bytes 01 02 03 04 give 0x04030201. The unsigned char cast
      // prevents sign extension.
      w[i] = 0;
      for (int k = 3; k >= 0; --k)
        w[i] = (w[i] << 8) | static_cast<unsigned char>(m[off + 4 * i + k]);
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; ++i) {
      std::uint32_t f;
      int g;
      // Each group of 16 rounds has its own mixing function and its own order of message words;
      // round 17 takes word (5 * 17 + 1) % 16 = 6.
      if (i < 16)
        f = (b & c) | (~b & d), g = i;
      else if (i < 32)
        f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
      else if (i < 48)
        f = b ^ c ^ d, g = (3 * i + 5) % 16;
      else
        f = c ^ (b | ~d), g = (7 * i) % 16;
      const std::uint32_t t = d;
      d = c;
      c = b;
      const std::uint32_t x = a + f + K[i] + w[g];
      // A left rotation; the counts in R run from 4 to 23, so neither shift reaches 0 or 32.
      b = b + ((x << R[i]) | (x >> (32 - R[i])));
      a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d;
  }
  std::string out;
  char buf[3];
  // The digest prints the low byte of each word first: 0x67452301 would appear as 01234567.
  for (std::uint32_t v : h)
    for (int i = 0; i < 4; ++i) {
      std::snprintf(buf, sizeof buf, "%02x", (v >> (8 * i)) & 0xFF);
      out += buf;
    }
  return out;
}

// Empty fields between tabs are kept, but a final tab adds none: "a\t\tb" gives three fields,
// "a\t" one.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> col;
  std::stringstream ls(line);
  std::string c;
  while (std::getline(ls, c, '\t')) col.push_back(c);
  return col;
}

std::vector<OracleListed> OracleFileList(const std::filesystem::path& testData) {
  std::vector<OracleListed> out;
  std::istringstream in(ReadFileBytes(testData / "oracle" / "FILES.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> col = SplitTabs(line);
    // Shorter rows, blank lines among them, are skipped, and columns after the third are ignored.
    if (col.size() >= 3) out.push_back({col[0], col[1], col[2]});
  }
  return out;
}

}  // namespace vexil::testing
