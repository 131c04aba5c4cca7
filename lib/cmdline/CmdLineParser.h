#pragma once
// The option parser of the console assembler and the converter. A program declares its
// options with kind, description and default, then reads their values by name; the first
// read parses the process's command line. All names, values and texts are 8-bit strings.
//
// On POSIX there is no raw command line, only argv with the shell's quotes already removed.
// parse() rebuilds the text from argv so that every value arrives quoted (see
// BuildCommandLine), and the "/name" form is never accepted there, since every absolute path
// starts with "/".
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "VexilErrors.h"

namespace vexil {

enum TKindOfProperty { kpStr, kpFile, kpInt, kpFloat, kpFlag };
enum TCommandLineReaderLanguage { clrlEnglish, clrlGerman };
using TCommandLineReaderShowError = std::function<void(const std::string& errorDescription)>;

class ECommandLineParseException : public EVexilError {
 public:
  using EVexilError::EVexilError;
};

using TStringArray = std::vector<std::string>;
using TLongintArray = std::vector<std::int32_t>;
using TFloatArray = std::vector<long double>;
using TBooleanArray = std::vector<bool>;

struct TProperty {
  std::string name;      // lower-cased (A..Z)
  std::string spelling;  // as declared, for the messages that name it
  std::string desc;
  std::string strvalue;
  bool found = false;
  TKindOfProperty kind = kpStr;
  std::int32_t intvalue = 0;
  long double floatvalue = 0;
  bool flagvalue = false;
  bool flagdefault = false;
  char abbreviation = 0;  // 0 = none
};

// Where the reader runs; decides how a parse error is shown.
enum class TReaderHost {
  rhConsoleProgram,   // the error text goes to standard output
  rhWindowedProgram,  // the error text goes to a plain message box
  rhLibrary           // nothing is shown unless onShowError is set
};

class TCommandLineReader {
 public:
  explicit TCommandLineReader(TReaderHost host = TReaderHost::rhConsoleProgram);
  virtual ~TCommandLineReader() = default;

  void declareString(const std::string& name, const std::string& description,
                     const std::string& value = "");
  void declareFile(const std::string& name, const std::string& description,
                   const std::string& defaultValue = "");
  void declareInt(const std::string& name, const std::string& description, std::int32_t value = 0);
  void declareFloat(const std::string& name, const std::string& description, long double value = 0);
  void declareFlag(const std::string& name, const std::string& description,
                   char flagNameAbbreviation, bool defaultValue);
  void declareFlag(const std::string& name, const std::string& description, bool defaultValue);

  // The process's own arguments (from /proc/self/cmdline), through parseArguments.
  void parse();
  // The given text, in the syntax the README gives for sorlocon's options (the "/name" form
  // only with allowDOSStyle).
  void parse(const std::string& s);
  // argv without the program name: rebuilt with BuildCommandLine and parsed with the
  // "/name" form off, whatever allowDOSStyle says. An empty list parses nothing. The quotes
  // are the rebuild's, not the user's, so a number that does not convert is a parse error
  // here, as an unquoted one is in parse(s). A value holding both quote characters, which no
  // quoting of the rebuilt text can carry, is taken whole from its argv element.
  void parseArguments(const std::vector<std::string>& args);

  // The command-line text for a list of arguments: the value part of every "--name=value"
  // element becomes --name="value" ('value' when it holds a double quote); any other element
  // that is empty or holds a blank, TAB or quote is quoted whole the same way.
  static std::string BuildCommandLine(const std::vector<std::string>& args);
  // Word as a POSIX shell would take it literally: as it stands when it holds only letters,
  // digits and "_./,+:@%=-", else in single quotes ('\'' for a quote inside).
  static std::string ShellWord(const std::string& word);

  std::string readString(const std::string& name);
  std::int32_t readInt(const std::string& name);
  long double readFloat(const std::string& name);
  bool readFlag(const std::string& name);
  bool existsProperty(const std::string& name);

  TStringArray readNamelessFiles() const { return nameless; }
  TStringArray readNamelessString() const { return nameless; }
  TLongintArray readNamelessInt() const;
  TFloatArray readNamelessFloat() const;
  TBooleanArray readNamelessFlag() const;
  // What the last parse passed over without an error, one text per word (a word after a
  // single "-" that holds letters of no flag); the program shows them as warnings.
  TStringArray readWarnings() const { return warnings; }

  // One entry per option: "--name" + (" or -x" | "" for a flag, "=" otherwise) + TAB +
  // description + CR LF.
  std::string avaibleOptions() const;
  // One line (no line end) on what a bare --Flag does for the declared flags: it turns the
  // setting to the opposite of its default, and each default; empty when none is declared.
  std::string bareFlagsNote() const;

  TCommandLineReaderLanguage language = clrlEnglish;
  TCommandLineReaderShowError onShowError;
  bool automaticalShowError;
  bool allowDOSStyle = false;

 protected:
  bool parsed = false;
  std::vector<TProperty> propertyArray;
  TStringArray nameless;
  TStringArray warnings;

 private:
  // A quoted value of the rebuilt text that its quotes cannot delimit: the text from the
  // opening quote at Open to the closing one at Close stands for Value.
  struct TWholeValue {
    std::size_t Open = 0;
    std::size_t Close = 0;
    std::string Value;
  };
  static std::string BuildLine(const std::vector<std::string>& args,
                               std::vector<TWholeValue>* whole);

  void addProperty(const std::string& name, const std::string& description, TKindOfProperty kind,
                   const std::string& value);
  TProperty& findProperty(const std::string& name);
  TProperty* lookUp(const std::string& name, bool flagsOnly);
  void parseText(const std::string& s, bool dosStyle, bool quotesAreOurs,
                 const std::vector<TWholeValue>& whole = {});
  [[noreturn]] void parseError(const std::string& rest);
  // A long name (Written, with its dashes) that no option has: the line after the prescribed
  // text names it and the declared option nearest to it.
  [[noreturn]] void unknownOptionError(const std::string& Written, const std::string& Rest);
  // A number option whose value Value does not convert.
  [[noreturn]] void conversionError(const TProperty& P, const std::string& Written,
                                    const std::string& Value, const std::string& Rest);
  // The declared option whose name is the fewest letter edits away from Name (case ignored).
  const TProperty* nearestOption(const std::string& Name) const;
  // An option that waits for a value but is left without one, because the word right after it
  // (Word) began with "-" and was read as an option; Rest is the text from the option on.
  [[noreturn]] void missingValueError(const std::string& Option, const std::string& Word,
                                      const std::string& Rest);
  // Shows "Parse error at this position: " + Rest, the line Why (empty, or ending in CR LF)
  // and the option list, then throws "Unknown command line parameter!   " + Rest.
  [[noreturn]] void showAndThrow(const std::string& Rest, const std::string& Why);
  void ensureParsed();

  TReaderHost FHost;
};

}  // namespace vexil
