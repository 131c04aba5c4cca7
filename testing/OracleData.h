#pragma once
// Reading what the independent readers wrote about the real sample files (the oracle folder
// of the shared test data): their JSON files, the list of files, the digests of trace channels.
#include <filesystem>
#include <string>
#include <vector>

namespace vexil::testing {

// One JSON value; an object keeps its members in the order of the file.
struct JValue {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  double num = 0;   // a number; 1 or 0 for a Bool
  std::string str;  // UTF-8
  std::vector<JValue> arr;
  std::vector<std::string> keys;  // an object's members, keys[i] naming values[i]
  std::vector<JValue> values;

  // The first member of that name, or nullptr.
  const JValue* Find(const std::string& key) const;
  // The member of that name, or a Null value.
  const JValue& operator[](const std::string& key) const;
  // A number as an integer; a String holding a number is read as one.
  long long Int() const;
};

// Throws std::runtime_error when the text is not one JSON value.
JValue ParseJson(const std::string& text);
JValue ReadJson(const std::filesystem::path& path);

// The elements of an array as integers.
std::vector<int> IntList(const JValue& v);

// MD5 as 32 lower-case hex digits; the oracle gives one for each trace channel written as
// comma-separated numbers.
std::string Md5Hex(const std::string& bytes);

// The tab-separated fields of one line.
std::vector<std::string> SplitTabs(const std::string& line);

// A row of oracle/FILES.tsv: the reader kind ("abif", "scf", ...), the file's path below the
// test data folder, and the stem of the oracle's files for it below oracle/.
struct OracleListed {
  std::string kind, path, stem;
};
std::vector<OracleListed> OracleFileList(const std::filesystem::path& testData);

}  // namespace vexil::testing
