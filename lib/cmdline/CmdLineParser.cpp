/*
 * Turns a command line into typed option values and nameless arguments, working from a table of
 * declared properties. The declare methods fill propertyArray with defaults. parseText then scans
 * one line of text and writes what it finds into those entries, into nameless and into warnings. A
 * list of separate arguments is first joined into such a line, with quotes added so that each
 * argument's limits survive the scan. The read methods by name start a parse of the process's own
 * arguments if none has succeeded yet, so options must be declared before the first read. Errors
 * in the scan mostly end in showAndThrow, which shows a text if wanted and throws.
 */
#include "CmdLineParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

#include "VexilTPU.h"

namespace vexil {
namespace {

bool StartsIgnoringCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() &&
         SameText(std::string_view(s).substr(0, prefix.size()), prefix);
}

// Writes value only on success, so a caller can pass a field that holds a default and keep it on
// failure. The whole text must be a number within 32 bits: "12x", "" and "2147483648" all fail.
bool TryTextToInt(const std::string& text, std::int32_t& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // std::from_chars accepts a leading "-" but no "+", so one plus sign is skipped by hand.
  if (first != last && *first == '+') ++first;
  if (first == last || *first == '+') return false;
  std::int32_t v = 0;
  const auto r = std::from_chars(first, last, v);
  if (r.ec != std::errc() || r.ptr != last) return false;
  value = v;
  return true;
}

// Numbers on a command line are read in the C locale ("." as separator), whatever the user's
// settings say, so that a script gives the same values on every machine.
bool TryTextToFloat(const std::string& text, long double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  if (first == last || *first == '+') return false;
  long double v = 0;
  const auto r = std::from_chars(first, last, v);
  // std::from_chars also reads "inf" and "nan"; the isfinite test turns them down, so a float
  // option cannot become either.
  if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return false;
  value = v;
  return true;
}

std::int32_t TextToInt(const std::string& text) {
  std::int32_t v = 0;
  if (!TryTextToInt(text, v)) throw EConvertError("'" + text + "' is not a valid integer value");
  return v;
}

long double TextToFloat(const std::string& text) {
  long double v = 0;
  if (!TryTextToFloat(text, v))
    throw EConvertError("'" + text + "' is not a valid floating point value");
  return v;
}

// The general form with up to 15 significant digits: 0.5, 1E20, 1.5E-5.
std::string FloatText(long double value) {
  // With 15 digits, a sign, a point and an exponent the text stays far below 64 characters, so the
  // conversion cannot run out of room.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::string s(buf, r.ptr);
  // to_chars writes 1e+20 and 1.5e-05. The steps below drop the plus sign and the leading zeros of
  // the exponent, giving 1E20 and 1.5E-5.
  const std::size_t e = s.find('e');
  if (e == std::string::npos) return s;
  std::string mantissa = s.substr(0, e);
  std::string exponent = s.substr(e + 1);
  bool negative = false;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    negative = exponent[0] == '-';
    exponent.erase(0, 1);
  }
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return mantissa + "E" + (negative ? "-" : "") + exponent;
}

bool NeedsQuotes(const std::string& s) {
  return s.empty() || s.find_first_of(" \t\"'") != std::string::npos;
}

// Single quotes are used only when the text holds a double quote. A text with both kinds therefore
// contains its own closing quote, which is why BuildLine notes where such a text ends.
std::string Quoted(const std::string& s) {
  const char q = s.find('"') != std::string::npos ? '\'' : '"';
  return q + s + q;
}

// The kernel ends each argument with a zero byte, so an empty argument shows up as two zero bytes
// in a row and is kept as an empty string. If the file can't be opened, the list is empty.
std::vector<std::string> ProcessArguments() {
  std::vector<std::string> args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in) return args;
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());  // the program name
  return args;
}

const char* const kTrueWords[] = {"true", "yes", "1"};
const char* const kFalseWords[] = {"false", "no", "0"};

// A flag written --Flag=value takes the value when it is one of these words.
bool FlagWord(const std::string& word, bool& value) {
  for (const char* w : kTrueWords)
    if (SameText(word, w)) {
      value = true;
      return true;
    }
  for (const char* w : kFalseWords)
    if (SameText(word, w)) {
      value = false;
      return true;
    }
  return false;
}

}  // namespace

TCommandLineReader::TCommandLineReader(TReaderHost host)
    : automaticalShowError(host != TReaderHost::rhLibrary), FHost(host) {}

// The lower-case name serves look-ups and the list of options, while the spelling as declared is
// kept for messages. A name declared twice is not refused: look-ups stop at the first entry.
void TCommandLineReader::addProperty(const std::string& name, const std::string& description,
                                     TKindOfProperty kind, const std::string& value) {
  TProperty p;
  p.name = LowerCaseAscii(name);
  p.spelling = name;
  p.desc = description;
  p.kind = kind;
  p.strvalue = value;
  propertyArray.push_back(p);
}

void TCommandLineReader::declareString(const std::string& name, const std::string& description,
                                       const std::string& value) {
  addProperty(name, description, kpStr, value);
}

void TCommandLineReader::declareFile(const std::string& name, const std::string& description,
                                     const std::string& defaultValue) {
  addProperty(name, description, kpFile, defaultValue);
}

void TCommandLineReader::declareInt(const std::string& name, const std::string& description,
                                    std::int32_t value) {
  // The default is stored as text too, so that readString gives a sensible answer for a number
  // option that was not on the command line.
  addProperty(name, description, kpInt, std::to_string(value));
  propertyArray.back().intvalue = value;
}

void TCommandLineReader::declareFloat(const std::string& name, const std::string& description,
                                      long double value) {
  addProperty(name, description, kpFloat, FloatText(value));
  propertyArray.back().floatvalue = value;
}

void TCommandLineReader::declareFlag(const std::string& name, const std::string& description,
                                     char flagNameAbbreviation, bool defaultValue) {
  addProperty(name, description, kpFlag, "");
  TProperty& p = propertyArray.back();
  p.flagvalue = defaultValue;
  // The default is kept apart from the current value because a bare flag is set to the opposite of
  // its default, not of its current value. Giving it twice thus has the same effect as giving it
  // once.
  p.flagdefault = defaultValue;
  p.abbreviation = flagNameAbbreviation;
}

void TCommandLineReader::declareFlag(const std::string& name, const std::string& description,
                                     bool defaultValue) {
  declareFlag(name, description, '\0', defaultValue);
}

// The reference points into propertyArray, so a later declare call may leave it dangling. Use it
// at once and don't keep it.
TProperty& TCommandLineReader::findProperty(const std::string& name) {
  const std::string lower = LowerCaseAscii(name);
  for (TProperty& p : propertyArray)
    if (p.name == lower) return p;
  throw ECommandLineParseException("Property not found: " + lower);
}

// Returns null for an unknown name, where findProperty throws. With flagsOnly set, an option that
// takes a value is passed over, as --enable- and --disable- make sense for flags alone.
TProperty* TCommandLineReader::lookUp(const std::string& name, bool flagsOnly) {
  for (TProperty& p : propertyArray) {
    if (flagsOnly && p.kind != kpFlag) continue;
    if (SameText(p.name, name)) return &p;
  }
  return nullptr;
}

void TCommandLineReader::parse() {
  parseArguments(ProcessArguments());
}

void TCommandLineReader::parse(const std::string& s) {
  parseText(s, allowDOSStyle, false);
}

void TCommandLineReader::parseArguments(const std::vector<std::string>& args) {
  // An empty list returns before parsed is set. The defaults stay in place, and each later read by
  // name asks for the process's arguments again.
  if (args.empty()) return;
  std::vector<TWholeValue> whole;
  const std::string line = BuildLine(args, &whole);
  // The slash style is off here whatever allowDOSStyle says, so an argument such as /tmp/a stays a
  // path and does not become an option.
  parseText(line, false, true, whole);
}

std::string TCommandLineReader::BuildCommandLine(const std::vector<std::string>& args) {
  return BuildLine(args, nullptr);
}

// Joins the arguments with blanks. When whole is given, it receives the positions of those quoted
// values whose end can't be found by searching for the next quote.
std::string TCommandLineReader::BuildLine(const std::vector<std::string>& args,
                                          std::vector<TWholeValue>* whole) {
  std::string line;
  auto addQuoted = [&](const std::string& value) {
    const std::size_t open = line.size();
    line += Quoted(value);
    // For the value a"b'c at the start of the line, the text becomes 'a"b'c' with its quotes at 0
    // and 6. A search would stop at the inner quote at 4, so the pair 0 and 6 is recorded with the
    // value.
    if (whole && value.find('"') != std::string::npos && value.find('\'') != std::string::npos)
      whole->push_back({open, line.size() - 1, value});
  };
  for (const std::string& a : args) {
    if (!line.empty()) line += ' ';
    const std::size_t eq = a.find('=');
    // A value after "=" is put in quotes even if it has no blanks: --offset=-5 becomes
    // --offset="-5", so the scan does not take -5 for flags, and --name= becomes --name="", which
    // gives an empty value. If a blank or quote comes before the "=", the argument is no option
    // and is quoted as a whole.
    if (a.size() > 2 && a.compare(0, 2, "--") == 0 && eq != std::string::npos &&
        a.find_first_of(" \t\"'") > eq) {
      line += a.substr(0, eq + 1);
      addQuoted(a.substr(eq + 1));
    } else if (NeedsQuotes(a)) {
      addQuoted(a);
    } else {
      line += a;
    }
  }
  return line;
}

// Scans the text from left to right, with i at the start of the next piece. Option values from an
// earlier parse are not set back to their defaults; just the nameless arguments, the warnings and
// the found marks are cleared.
void TCommandLineReader::parseText(const std::string& s, bool dosStyle, bool quotesAreOurs,
                                   const std::vector<TWholeValue>& whole) {
  nameless.clear();
  warnings.clear();
  for (TProperty& p : propertyArray) p.found = false;

  // The option that still waits for its value, or null. It points into propertyArray, which must
  // not grow during the scan.
  TProperty* pending = nullptr;
  const std::size_t n = s.size();
  std::size_t i = 0;
  // A word that begins with "-" is read as options, also right after an option that waits
  // for its value. When that option then never gets one, the value was most likely that word:
  // the error says so, instead of the option going on with its default without a word.
  std::size_t pendingAt = 0;    // where the waiting option stands in the text
  std::string pendingWritten;   // the waiting option as the user wrote it, "--name"
  bool pendingFresh = false;    // nothing has come after it yet
  std::string pendingDashWord;  // the "-" word that came right after it
  auto waitFor = [&](TProperty* p, std::size_t at, const std::string& written) {
    pending = p;
    pendingAt = at;
    pendingWritten = written;
    pendingFresh = p != nullptr;
    pendingDashWord.clear();
  };
  // Not each "-" word is an error. In "--size -v 7" the option goes on waiting past -v and gets 7.
  // In "--size -5" nothing follows, so the error names -5 as the value probably meant. An option
  // at the very end with no word after it keeps its value without an error.
  auto checkNoLostValue = [&]() {
    if (pending && !pendingDashWord.empty())
      missingValueError(pendingWritten, pendingDashWord, s.substr(pendingAt));
  };

  // The quoted text opening at s[open]: its content, and the position of its closing quote
  // (npos when the text ends first).
  auto quotedAt = [&](std::size_t open, std::string& text) {
    // Recorded positions come first, because a search for the closing quote would cut these values
    // short.
    for (const TWholeValue& w : whole)
      if (w.Open == open) {
        text = w.Value;
        return w.Close;
      }
    const std::size_t close = s.find(s[open], open + 1);
    text = s.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    return close;
  };

  // A quoted text given to the waiting option; rest is the text after the closing quote.
  auto assignQuoted = [&](TProperty& p, const std::string& written, const std::string& text,
                          const std::string& rest) {
    p.strvalue = text;
    // For quotes added by BuildLine the user typed a plain argument, so a bad number gets the same
    // full message as an unquoted one. For quotes in a caller's own text, TextToInt and
    // TextToFloat throw EConvertError instead.
    if (quotesAreOurs) {
      if (p.kind == kpInt && !TryTextToInt(text, p.intvalue))
        conversionError(p, written, text, rest);
      if (p.kind == kpFloat && !TryTextToFloat(text, p.floatvalue))
        conversionError(p, written, text, rest);
      return;
    }
    if (p.kind == kpInt) p.intvalue = TextToInt(text);
    if (p.kind == kpFloat) p.floatvalue = TextToFloat(text);
  };

  while (i < n) {
    const char c = s[i];
    if (c == ' ') {
      ++i;
      continue;
    }
    if (c == '-' || (c == '/' && dosStyle)) {
      // Without a further blank, find gives npos and the count becomes huge; substr then takes the
      // word up to the end of the text.
      if (pendingFresh) pendingDashWord = s.substr(i, s.find(' ', i) - i);
      pendingFresh = false;
      if (c == '/' || (i + 1 < n && s[i + 1] == '-')) {
        // Whatever this option is, the one that waited gets no value from here on.
        checkNoLostValue();
        const std::size_t at = i;
        const std::size_t start = c == '/' ? i + 1 : i + 2;
        std::size_t e = start;
        while (e < n && s[e] != ' ' && s[e] != '=') ++e;
        const std::string name = s.substr(start, e - start);
        i = e;
        const bool enable = StartsIgnoringCase(name, "enable-");
        if (enable || StartsIgnoringCase(name, "disable-")) {
          // The prefixes are 7 and 8 characters long, so --enable-log and --disable-log both leave
          // "log". If no flag has that name, the word passes without an error.
          const std::string rest = name.substr(enable ? 7 : 8);
          if (TProperty* p = lookUp(rest, true)) {
            p->flagvalue = enable;
            p->found = true;
          }
          waitFor(nullptr, 0, {});
        } else {
          TProperty* p = lookUp(name, false);
          // unknownOptionError always throws, so p is not null below.
          if (!p) unknownOptionError(s.substr(at, e - at), s.substr(i));
          p->found = true;
          if (p->kind == kpFlag) {
            p->flagvalue = !p->flagdefault;
            waitFor(nullptr, 0, {});
            // --Flag=true / =false (yes/no, 1/0) sets the value; anything else stays a
            // nameless argument as before.
            if (i < n && s[i] == '=') {
              // On --log=no the flag is set to false and i moves past the word. On --log=5 the
              // flag keeps the opposite of its default, i stays at the "=", and 5 is read next as
              // a nameless argument.
              const std::size_t v = i + 1;
              std::string word;
              std::size_t after = v;
              if (v < n && (s[v] == '"' || s[v] == '\'')) {
                const std::size_t close = quotedAt(v, word);
                after = close == std::string::npos ? n : close;  // skipped below
              } else {
                while (after < n && s[after] != ' ') ++after;
                word = s.substr(v, after - v);
              }
              bool value = false;
              if (FlagWord(word, value)) {
                p->flagvalue = value;
                i = after;
              }
            }
          } else {
            waitFor(p, at, s.substr(at, e - at));
          }
        }
        if (i < n) ++i;  // the blank or "=" that ended the name
      } else {
        // A "-" standing alone is an error with no further explanation.
        if (i + 1 >= n || s[i + 1] == ' ') parseError(s.substr(i));
        std::size_t e = i + 1;
        std::string unknown;  // the letters of no flag, each once
        while (e < n && s[e] != ' ') {
          bool known = false;
          // The loop does not stop at the first match, so flags that share a letter are all set.
          // Letters are compared with regard to case, unlike long names.
          for (TProperty& p : propertyArray)
            if (p.kind == kpFlag && p.abbreviation != 0 && p.abbreviation == s[e]) {
              p.flagvalue = !p.flagdefault;
              p.found = true;
              known = true;
            }
          if (!known && unknown.find(s[e]) == std::string::npos) unknown += s[e];
          ++e;
        }
        // The letters of no flag change nothing; the user most likely meant a long option,
        // so the word is named instead of passed over unsaid.
        if (!unknown.empty()) {
          const std::string word = s.substr(i, e - i);
          std::string letters;
          for (const char l : unknown) letters += (letters.empty() ? "" : ", ") + std::string(1, l);
          std::string text =
              word + ": after a single \"-\" each letter is a one-letter flag, and " + letters +
              (unknown.size() == 1 ? " is none, so it is ignored."
                                   : " are none, so they are ignored.");
          // The name runs from after the dash to the "=", if there is one: for -size=5 the "=" is
          // at 5, so 4 characters are taken, "size". If that is an option, the warning proposes
          // --size=5.
          const std::string name = word.substr(
              1, word.find('=') == std::string::npos ? std::string::npos : word.find('=') - 1);
          if (lookUp(name, false)) text += " Options with a name begin with \"--\": -" + word;
          warnings.push_back(text);
        }
        i = e;
        if (i < n) ++i;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      std::string text;
      const std::size_t close = quotedAt(i, text);
      if (pending) {
        TProperty& p = *pending;
        // A copy is needed because waitFor empties pendingWritten, and the error message still has
        // to name the option.
        const std::string written = pendingWritten;
        waitFor(nullptr, 0, {});
        assignQuoted(p, written, text,
                     close == std::string::npos ? std::string() : s.substr(close + 1));
      } else {
        nameless.push_back(text);
      }
      i = close == std::string::npos ? n : close + 1;
      continue;
    }

    std::size_t e = i;
    while (e < n && s[e] != ' ') ++e;
    if (pending) {
      TProperty& p = *pending;
      const std::string written = pendingWritten;
      waitFor(nullptr, 0, {});
      p.strvalue = s.substr(i, e - i);
      if (p.kind == kpFile) {
        // An unquoted path with blanks: take the following words until a file of that name
        // exists. When none does, the value is the rest of the line.
        while (!NonFolderExists(p.strvalue)) {
          std::size_t next = e;
          while (next < n && s[next] == ' ') ++next;
          if (next >= n) {
            e = n;
            break;
          }
          while (next < n && s[next] != ' ') ++next;
          e = next;
          p.strvalue = s.substr(i, e - i);
        }
      } else if (p.kind == kpInt) {
        if (!TryTextToInt(p.strvalue, p.intvalue))
          conversionError(p, written, p.strvalue, s.substr(e));
      } else if (p.kind == kpFloat) {
        if (!TryTextToFloat(p.strvalue, p.floatvalue))
          conversionError(p, written, p.strvalue, s.substr(e));
      }
    } else {
      nameless.push_back(s.substr(i, e - i));
    }
    i = e;
    if (i < n) ++i;
  }
  checkNoLostValue();
  // Reached only when nothing was thrown. After a failed first parse the mark stays unset, and the
  // next read by name parses the process's arguments, even if the failed text came from a caller.
  parsed = true;
}

void TCommandLineReader::parseError(const std::string& rest) {
  showAndThrow(rest, std::string());
}

void TCommandLineReader::unknownOptionError(const std::string& written, const std::string& rest) {
  // For "--" or "/" alone there is no name to compare, so the message says that the name is
  // missing.
  const std::size_t name = written.find_first_not_of("-/");
  if (name == std::string::npos)
    showAndThrow(rest, "The option's name is missing after " + written + ".\r\n");
  std::string why = "There is no option " + written + ".";
  if (const TProperty* near = nearestOption(written.substr(name)))
    why += " The nearest valid option is --" + near->spelling + ".";
  showAndThrow(rest, why + "\r\n");
}

void TCommandLineReader::conversionError(const TProperty& p, const std::string& written,
                                         const std::string& value, const std::string& rest) {
  showAndThrow(rest,
               "The option " + written + " takes " +
                   (p.kind == kpInt ? "a whole number" : "a number (with \".\" for decimals)") +
                   ", and \"" + value + "\" is none.\r\n");
}

// Returns the declared name that needs the fewest inserted, removed or changed letters, however
// many that is; on a tie the one declared first wins. The result is null when nothing is declared.
const TProperty* TCommandLineReader::nearestOption(const std::string& name) const {
  const std::string word = LowerCaseAscii(name);
  const TProperty* best = nullptr;
  std::size_t bestDistance = 0;
  std::vector<std::size_t> row;
  for (const TProperty& p : propertyArray) {
    // Levenshtein distance over two rows.
    row.resize(p.name.size() + 1);
    // After round i, row[j] is the distance between the first i letters of the word and the first
    // j of the name. For "siz" against "size" the row goes from 0 1 2 3 4 to 3 2 1 0 1, and its
    // last entry, 1, is the result.
    for (std::size_t j = 0; j <= p.name.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= word.size(); ++i) {
      std::size_t diagonal = row[0];
      row[0] = i;
      for (std::size_t j = 1; j <= p.name.size(); ++j) {
        // The old entry is saved before it is overwritten, since the next column needs it as its
        // diagonal.
        const std::size_t up = row[j];
        row[j] = std::min(
            {row[j] + 1, row[j - 1] + 1, diagonal + (word[i - 1] == p.name[j - 1] ? 0 : 1)});
        diagonal = up;
      }
    }
    if (!best || row.back() < bestDistance) {
      best = &p;
      bestDistance = row.back();
    }
  }
  return best;
}

void TCommandLineReader::missingValueError(const std::string& option, const std::string& word,
                                           const std::string& rest) {
  showAndThrow(rest, "The option " + option + " has no value: the word after it, " + word +
                         ", begins with \"-\" and is read as an option. To give " + option +
                         " that value, write " + option + "=" + word + "\r\n");
}

// Does not return, and callers rely on that. The message is built only if somebody will see it;
// the handler gets it first, then the console or message box. The shown text quotes at most 100
// characters of the rest, while the exception carries all of it.
void TCommandLineReader::showAndThrow(const std::string& rest, const std::string& why) {
  if (onShowError || automaticalShowError) {
    std::string text = "Parse error at this position: " + rest.substr(0, 100) + "\r\n" + why;
    if (!propertyArray.empty())
      text += "The following command line options are valid: \r\n" + avaibleOptions();
    else
      text = "you are not allowed to use command line options starting with -";
    if (onShowError) onShowError(text);
    if (automaticalShowError) {
      if (FHost == TReaderHost::rhWindowedProgram) {
        ShowPlainMessage(text);
      } else {
        std::cout << CrLfToLf(text) << '\n' << std::flush;
      }
    }
  }
  throw ECommandLineParseException("Unknown command line parameter!   " + rest);
}

void TCommandLineReader::ensureParsed() {
  if (!parsed) parse();
}

// Works for options of any kind: numbers give their text, and flags give an empty string because
// their state is kept in flagvalue.
std::string TCommandLineReader::readString(const std::string& name) {
  ensureParsed();
  return findProperty(name).strvalue;
}

std::int32_t TCommandLineReader::readInt(const std::string& name) {
  ensureParsed();
  const TProperty& p = findProperty(name);
  if (p.kind != kpInt) throw ECommandLineParseException("No integer property: " + name);
  return p.intvalue;
}

long double TCommandLineReader::readFloat(const std::string& name) {
  ensureParsed();
  const TProperty& p = findProperty(name);
  if (p.kind != kpFloat) throw ECommandLineParseException("No extended property: " + name);
  return p.floatvalue;
}

bool TCommandLineReader::readFlag(const std::string& name) {
  ensureParsed();
  const TProperty& p = findProperty(name);
  if (p.kind != kpFlag) throw ECommandLineParseException("No flag property: " + name);
  return p.flagvalue;
}

// Tells whether the last parse met the option, which also holds for one that was named but got no
// value.
bool TCommandLineReader::existsProperty(const std::string& name) {
  ensureParsed();
  return findProperty(name).found;
}

// Unlike the reads by name, this does not start a parse, so one must have run before. Arguments
// that are no whole number are left out, so positions in the result need not match those in
// nameless.
TLongintArray TCommandLineReader::readNamelessInt() const {
  TLongintArray out;
  for (const std::string& s : nameless) {
    std::int32_t v = 0;
    if (TryTextToInt(s, v)) out.push_back(v);
  }
  return out;
}

TFloatArray TCommandLineReader::readNamelessFloat() const {
  TFloatArray out;
  for (const std::string& s : nameless) {
    long double v = 0;
    if (TryTextToFloat(s, v)) out.push_back(v);
  }
  return out;
}

// Takes "true" and "false" alone, in any case; the other words that --Flag=value accepts are
// skipped here.
TBooleanArray TCommandLineReader::readNamelessFlag() const {
  TBooleanArray out;
  for (const std::string& s : nameless) {
    if (SameText(s, "true"))
      out.push_back(true);
    else if (SameText(s, "false"))
      out.push_back(false);
  }
  return out;
}

std::string TCommandLineReader::bareFlagsNote() const {
  std::vector<const TProperty*> flags;
  for (const TProperty& p : propertyArray)
    if (p.kind == kpFlag) flags.push_back(&p);
  if (flags.empty()) return {};
  std::string names, defaults;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    // The last name is joined with "or" and the ones before it with commas: "--A, --B or --C".
    if (i > 0) names += i + 1 == flags.size() ? " or " : ", ";
    names += "--" + flags[i]->spelling;
    defaults += (i > 0 ? ", " : "") + flags[i]->spelling + (flags[i]->flagdefault ? " on" : " off");
  }
  return "A bare " + names + " turns the setting to the opposite of its default (" + defaults +
         "); --" + flags[0]->spelling + "=true or --" + flags[0]->spelling +
         "=false sets it either way.";
}

std::string TCommandLineReader::ShellWord(const std::string& word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_./,+:@%=-").find(c) != std::string_view::npos;
  });
  if (plain) return word;
  std::string out = "'";
  // Nothing can be escaped inside single quotes in a POSIX shell, so a quote in the word closes
  // the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string TCommandLineReader::avaibleOptions() const {
  std::string out;
  for (const TProperty& p : propertyArray) {
    out += "--" + p.name;
    if (p.kind == kpFlag) {
      if (p.abbreviation != 0) out += std::string(" or -") + p.abbreviation;
    } else {
      // The "=" marks the options that need a value; flags are listed without it.
      out += "=";
    }
    out += "\t" + p.desc + "\r\n";
  }
  return out;
}

}  // namespace vexil
