/*
 * Checks the option parser through its public interface: a test declares options, parses a text or
 * an argument list, then reads the values, nameless words, warnings and error texts back. The
 * CmdLine fixture shares one reader among the parses of a test, and its callback gathers each
 * shown error, so tables that expect errors clear that list per case. Values outlive a parse while
 * the found marks, nameless words and warnings start afresh, which decides where a test needs a
 * new reader or a reset line. A parse has to come before the first read, or the reader takes the
 * test runner's own arguments. One test wants exactly that and starts this binary again as a child
 * process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "CmdLineParser.h"
#include "VexilTestUtil.h"

// POSIX names this variable but leaves its declaration to the program; posix_spawn below hands it
// on so that the child gets the same environment.
extern char** environ;

using namespace vexil;

namespace {

// The options of the console assembler, plus one of each remaining kind.
class CmdLine : public ::testing::Test {
 protected:
  // The library host shows nothing by itself, so the callback set here is the one place where
  // error texts arrive.
  CmdLine() : r(TReaderHost::rhLibrary) {
    r.declareFile("InputFolder", "Folder of the samples", "");
    r.declareFile("Reference", "Reference sample", "");
    r.declareInt("GoodBasesNo", "Good bases", 50);
    // One flag is off by default and the next one on, so the tests see a bare flag work in both
    // directions: --TrimEnds gives true, --KeepVector gives false.
    r.declareFlag("TrimEnds", "Trim the ends", false);
    r.declareFlag("KeepVector", "Keep the vectors", true);
    // The same pair of defaults for flags with a letter. The letter's case counts: "-a" turns
    // Alpha on, "-A" matches nothing.
    r.declareFlag("Alpha", "Flag a", 'a', false);
    r.declareFlag("Beta", "Flag b", 'b', true);
    r.declareString("Name", "A name", "none");
    r.declareFloat("Ratio", "A ratio", 0.5L);
    // Adds one entry per reported error and drops none, so a size of 1 means one error since the
    // list was last cleared.
    r.onShowError = [this](const std::string& text) { shown.push_back(text); };
  }
  TCommandLineReader r;
  std::vector<std::string> shown;
};

// One line, the option it sets and the text that readString gives for it, also when the option is
// a number.
struct ValueCase {
  const char* line;
  bool dos;
  const char* option;
  const char* value;
};

TEST_F(CmdLine, ValueForms) {
  // The value may follow "=", a blank or both, and an outer pair of either quote is removed while
  // the other kind inside stays. A missing closing quote lets the value run to the end of the
  // line. "--Name=" with nothing behind it leaves the default "none".
  const ValueCase cases[] = {
      {"--GoodBasesNo=80", false, "GoodBasesNo", "80"},
      {"/goodbasesno 80", true, "GoodBasesNo", "80"},
      {"--GoodBasesNo 80", false, "GoodBasesNo", "80"},
      {"--GoodBasesNo= 80", false, "GoodBasesNo", "80"},
      {"--GOODBASESNO=\"81\"", false, "goodbasesno", "81"},
      {"  --Name=plain   ", false, "Name", "plain"},
      {"--Name=\"a b\" tail", false, "Name", "a b"},
      {"--Name='say \"hi\"'", false, "Name", "say \"hi\""},
      {"--Name \"-x\"", false, "Name", "-x"},
      {"--Name=\"unclosed value", false, "Name", "unclosed value"},
      {"--Name=", false, "Name", "none"},
      {"--Ratio=2.25", false, "Ratio", "2.25"},
      {"/Name=slash", true, "Name", "slash"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.line);
    // A new reader for each case, because values persist across parses: on a shared one "--Name="
    // would show the value of an earlier case instead of "none".
    TCommandLineReader rr(TReaderHost::rhLibrary);
    rr.declareInt("GoodBasesNo", "", 50);
    rr.declareString("Name", "", "none");
    rr.declareFloat("Ratio", "", 0.5L);
    // Has to be set before the parse, which decides there whether "/name" is an option or a plain
    // word.
    rr.allowDOSStyle = c.dos;
    rr.parse(c.line);
    EXPECT_EQ(rr.readString(c.option), c.value);
  }
}

// The reader keeps a number both converted and as written: "1.5e2" reads as 150 through readFloat
// but stays "1.5e2" through readString. Names are matched without regard to case.
TEST_F(CmdLine, NumbersAreConverted) {
  r.parse("--GoodBasesNo=80 --Ratio=1.5e2");
  EXPECT_EQ(r.readInt("GoodBasesNo"), 80);
  EXPECT_EQ(r.readFloat("Ratio"), 150.0L);
  EXPECT_TRUE(r.existsProperty("GoodBasesNo"));
  EXPECT_FALSE(r.existsProperty("Name"));
  EXPECT_EQ(r.readString("Ratio"), "1.5e2");
  EXPECT_EQ(r.readInt("goodbasesNO"), 80);
}

TEST_F(CmdLine, DeclaredDefaults) {
  // An empty text finds no option but still counts as the parse, so the reads below return the
  // defaults and leave the process's own arguments alone.
  r.parse("");
  EXPECT_EQ(r.readInt("GoodBasesNo"), 50);
  EXPECT_EQ(r.readString("GoodBasesNo"), "50");
  EXPECT_EQ(r.readString("Ratio"), "0.5");
  EXPECT_EQ(r.readString("Name"), "none");
  EXPECT_FALSE(r.readFlag("TrimEnds"));
  EXPECT_TRUE(r.readFlag("KeepVector"));
  // The text of a float default has at most 15 significant digits, and its exponent has neither a
  // plus sign nor leading zeros: 1e20 becomes "1E20", and a third becomes "0." with fifteen
  // threes.
  TCommandLineReader f(TReaderHost::rhLibrary);
  f.declareFloat("Big", "", 1e20L);
  f.declareFloat("Small", "", 1.5e-7L);
  f.declareFloat("Third", "", 1.0L / 3);
  f.parse("");
  EXPECT_EQ(f.readString("Big"), "1E20");
  EXPECT_EQ(f.readString("Small"), "1.5E-7");
  EXPECT_EQ(f.readString("Third"), "0.333333333333333");
}

// The state expected of the four fixture flags after the line, counted from their defaults false,
// true, false, true, and the words left over as nameless.
struct FlagCase {
  const char* line;
  bool trimEnds, keepVector, alpha, beta;
  std::vector<std::string> nameless;
};

TEST_F(CmdLine, FlagForms) {
  // A bare flag takes the opposite of its default: "-ab" turns Alpha from false to true and Beta
  // from true to false. The enable and disable forms set a fixed state and pass over a name that
  // is unknown or no flag, just as unknown letters after a single "-" are passed over.
  const FlagCase cases[] = {
      {"", false, true, false, true, {}},
      {"--TrimEnds --KeepVector", true, false, false, true, {}},
      {"--enable-TrimEnds", true, true, false, true, {}},
      {"--ENABLE-trimends", true, true, false, true, {}},
      {"--disable-KeepVector", false, false, false, true, {}},
      {"--enable-Nothing --enable-Name", false, true, false, true, {}},
      {"-ab", false, true, true, false, {}},
      {"-xa", false, true, true, true, {}},
      {"-A", false, true, false, true, {}},
      // =value on a flag sets it to that value.
      {"--TrimEnds=true --KeepVector=false", true, false, false, true, {}},
      {"--TrimEnds=YES --KeepVector=no", true, false, false, true, {}},
      {"--TrimEnds=1 --KeepVector=0", true, false, false, true, {}},
      {"--TrimEnds=false --KeepVector=true", false, true, false, true, {}},
      {"--TrimEnds=\"false\" --KeepVector='1'", false, true, false, true, {}},
      // Anything else, and a separate word, keep a bare flag's toggle (the README's options).
      {"--TrimEnds=maybe", true, true, false, true, {"maybe"}},
      {"--TrimEnds false", true, true, false, true, {"false"}},
  };
  // The cases share the fixture's reader, so each has to start from the default states. The reset
  // line at the end uses the enable and disable forms because a bare --KeepVector would set false,
  // not the default true.
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.line);
    r.parse(c.line);
    EXPECT_EQ(r.readFlag("TrimEnds"), c.trimEnds);
    EXPECT_EQ(r.readFlag("KeepVector"), c.keepVector);
    EXPECT_EQ(r.readFlag("Alpha"), c.alpha);
    EXPECT_EQ(r.readFlag("Beta"), c.beta);
    EXPECT_EQ(r.readNamelessString(), c.nameless);
    // Values persist across parses; reset them for the next case.
    r.parse("--disable-TrimEnds --enable-KeepVector --disable-Alpha --enable-Beta");
  }
  // Unknown letters, unknown names after --enable- and odd flag values are all tolerated: none of
  // these lines reports an error.
  EXPECT_TRUE(shown.empty());
}

// The rest is the text from where the parser gave up; it appears in the shown message and in the
// exception alike.
struct ErrorCase {
  const char* line;
  const char* rest;
};

TEST_F(CmdLine, ParseErrorsGiveTheRest) {
  // For an unknown name the rest starts right after the name, hence "=5 --Other". For a number
  // that fails it starts after the value, so the blank before --TrimEnds belongs to it.
  // 99999999999 fails because it is above 2147483647, the largest 32-bit integer. A lone "-" is
  // itself part of the rest.
  const ErrorCase cases[] = {
      {"--Unknown=5 --Other", "=5 --Other"},
      {"--GoodBasesNo=x8", ""},
      {"--GoodBasesNo=x8 --TrimEnds", " --TrimEnds"},
      {"--GoodBasesNo 99999999999", ""},
      {"--Ratio=abc", ""},
      {"--TrimEnds - x", "- x"},
      {"-", "-"},
      {"--", ""},
      {"--enable", ""},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.line);
    // Without this the entries of earlier cases would add up and the size check below would fail
    // from the second case on.
    shown.clear();
    try {
      r.parse(c.line);
      ADD_FAILURE() << "no exception";
    } catch (const ECommandLineParseException& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Unknown command line parameter!   ") + c.rest);
    }
    ASSERT_EQ(shown.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test. The line end in
    // the prefix makes sure that nothing follows the rest on that first line.
    EXPECT_EQ(shown[0].rfind(std::string("Parse error at this position: ") + c.rest + "\r\n", 0),
              0u);
  }
}

TEST_F(CmdLine, ParseErrorTextListsTheOptions) {
  EXPECT_THROW(r.parse("--Unknown=5 --Other"), ECommandLineParseException);
  ASSERT_EQ(shown.size(), 1u);
  // Only the unknown option is reported, since the throw ends the parse before --Other is reached.
  // Counting inserted, deleted and replaced letters, Name and Ratio are both six edits away from
  // Unknown; the expected answer is Name, which the fixture declares first.
  EXPECT_EQ(shown[0],
            "Parse error at this position: =5 --Other\r\n"
            "There is no option --Unknown. The nearest valid option is --Name.\r\n"
            "The following command line options are valid: \r\n" +
                r.avaibleOptions());
}

// The line after the prescribed text names what went wrong: the misspelt word with the option
// nearest to it, or the number option with the value it could not take.
TEST_F(CmdLine, TheMistakeIsNamedAfterTheParseError) {
  // An unknown word is repeated as typed, while the suggestion has the declared spelling:
  // --trimend leads to --TrimEnds. A failed number names its option as typed too, so --goodbasesno
  // stays in lower case.
  struct {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {{"--InputFolde=x"},
       "There is no option --InputFolde. The nearest valid option is --InputFolder."},
      {{"--inputfolders", "x"},
       "There is no option --inputfolders. The nearest valid option is --InputFolder."},
      {{"--GodBasesNo=5"},
       "There is no option --GodBasesNo. The nearest valid option is --GoodBasesNo."},
      {{"--trimend"}, "There is no option --trimend. The nearest valid option is --TrimEnds."},
      {{"--GoodBasesNo=abc"},
       "The option --GoodBasesNo takes a whole number, and \"abc\" is none."},
      {{"--goodbasesno", "12x", "--TrimEnds"},
       "The option --goodbasesno takes a whole number, and \"12x\" is none."},
      {{"--Ratio=1,5"},
       "The option --Ratio takes a number (with \".\" for decimals), and \"1,5\" is none."},
      {{"--GoodBasesNo=a b"},
       "The option --GoodBasesNo takes a whole number, and \"a b\" is none."},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    shown.clear();
    EXPECT_THROW(r.parseArguments(c.args), ECommandLineParseException);
    ASSERT_EQ(shown.size(), 1u);
    // Cuts out the second line of the message. With an empty rest the first line is 30 characters
    // long, so its line end is at 30, the second line starts at 32 and runs up to the next line
    // end.
    const std::size_t first = shown[0].find("\r\n");
    ASSERT_EQ(shown[0].rfind("Parse error at this position: ", 0), 0u);
    EXPECT_EQ(shown[0].substr(first + 2, shown[0].find("\r\n", first + 2) - first - 2), c.why);
    // Searching for both lines as one string also proves their order: the option list's heading
    // follows the explanation directly.
    EXPECT_NE(shown[0].find(std::string(c.why) +
                            "\r\nThe following command line options are valid: \r\n"),
              std::string::npos);
  }
}

// A word after a single "-" whose letters are no flag changes nothing, as before, and is named
// in a warning; a word that is an option's name gets the "--" form.
TEST_F(CmdLine, ADashWordOfUnknownLettersIsNamedInAWarning) {
  // The missing second dash makes this a group of letters, so InputFolder keeps its empty default
  // and even "=" is listed as an unknown letter. The parse goes on, and --Name after it is still
  // read.
  r.parseArguments({"-InputFolder=x", "--Name=n"});
  EXPECT_EQ(r.readString("InputFolder"), "");
  EXPECT_EQ(r.readString("Name"), "n");
  ASSERT_EQ(r.readWarnings().size(), 1u);
  EXPECT_EQ(
      r.readWarnings()[0],
      "-InputFolder=x: after a single \"-\" each letter is a one-letter flag, and I, n, p, u, t, "
      "F, o, "
      "l, d, e, r, =, x are none, so they are ignored. Options with a name begin with \"--\": "
      "--InputFolder=x");
  // Known letters in a mixed group still work: a and b switch their flags and only z is reported.
  // No "--" form is suggested, as abz is no option's name.
  r.parseArguments({"-abz"});
  EXPECT_TRUE(r.readFlag("Alpha"));
  EXPECT_FALSE(r.readFlag("Beta"));
  // Still one entry, although the parse before left one as well: each parse replaces the warnings.
  ASSERT_EQ(r.readWarnings().size(), 1u);
  EXPECT_EQ(r.readWarnings()[0],
            "-abz: after a single \"-\" each letter is a one-letter flag, and z is none, so it is "
            "ignored.");
  // A parse with nothing to warn about leaves the list empty instead of keeping the last warning.
  r.parseArguments({"-ab"});
  EXPECT_TRUE(r.readWarnings().empty());
  EXPECT_TRUE(shown.empty());
}

TEST_F(CmdLine, ParseErrorShowsOnlyTheFirstHundredCharacters) {
  // The rest is "=" and 150 letters, 151 characters in all. The shown message keeps "=" and 99
  // letters, which makes 100, while the exception carries the whole rest.
  const std::string tail(150, 'z');
  EXPECT_THROW(r.parse("--Unknown=" + tail), ECommandLineParseException);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Parse error at this position: =" + tail.substr(0, 99) + "\r\n", 0), 0u);
  try {
    // The same call was just seen to throw; it is repeated to get at the exception's text.
    r.parse("--Unknown=" + tail);
  } catch (const ECommandLineParseException& e) {
    EXPECT_EQ(std::string(e.what()), "Unknown command line parameter!   =" + tail);
  }
}

TEST(CmdLineReader, NoOptionsDeclared) {
  TCommandLineReader r(TReaderHost::rhLibrary);
  std::string text;
  r.onShowError = [&](const std::string& t) { text = t; };
  EXPECT_NO_THROW(r.parse("-x"));  // a short flag group: unknown letters are ignored
  EXPECT_EQ(text, "");
  // With no option declared there is nothing to list or suggest, so the message is one fixed
  // sentence without the position and the heading of the list.
  EXPECT_THROW(r.parse("--x"), ECommandLineParseException);
  EXPECT_EQ(text, "you are not allowed to use command line options starting with -");
}

TEST(CmdLineReader, ShowingTheErrorDependsOnTheHost) {
  {
    // On standard output the message's CR LF pairs arrive as plain line feeds, and one more line
    // end follows the list, hence the two at the end of the expected text.
    TCommandLineReader r(TReaderHost::rhConsoleProgram);
    r.declareInt("GoodBasesNo", "Good bases", 50);
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(r.parse("--Foo"), ECommandLineParseException);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Parse error at this position: \n"
              "There is no option --Foo. The nearest valid option is --GoodBasesNo.\n"
              "The following command line options are valid: \n"
              "--goodbasesno=\tGood bases\n\n");
  }
  {
    TCommandLineReader r(TReaderHost::rhLibrary);
    // The library host turns automatic showing off, and this reader has no callback, so the
    // exception is the only sign of the error.
    EXPECT_FALSE(r.automaticalShowError);
    r.declareInt("GoodBasesNo", "Good bases", 50);
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(r.parse("--Foo"), ECommandLineParseException);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  }
  {
    // Has to exist before the parse, as it records the message box that the windowed host would
    // show; the error arrives as one message of the plain kind.
    vexil::testing::RecordingNotifier notifier;
    TCommandLineReader r(TReaderHost::rhWindowedProgram);
    r.declareInt("GoodBasesNo", "Good bases", 50);
    EXPECT_THROW(r.parse("--Foo"), ECommandLineParseException);
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0].kind, TMsgKind::mkPlain);
    EXPECT_EQ(notifier.Messages[0].text.rfind("Parse error at this position: ", 0), 0u);
  }
}

TEST(CmdLineReader, OptionList) {
  TCommandLineReader r(TReaderHost::rhLibrary);
  r.declareFlag("TrimEnds", "Trim the ends", false);
  r.declareFlag("Alpha", "Flag a", 'a', false);
  r.declareInt("GoodBasesNo", "Good bases", 50);
  r.declareFile("InputFolder", "Folder", "");
  // Entries keep the order of declaration and give names in lower case, whatever the declared
  // spelling. "or -a" appears only for the flag with a letter, and "=" only for options that take
  // a value.
  EXPECT_EQ(r.avaibleOptions(),
            "--trimends\tTrim the ends\r\n"
            "--alpha or -a\tFlag a\r\n"
            "--goodbasesno=\tGood bases\r\n"
            "--inputfolder=\tFolder\r\n");
}

TEST_F(CmdLine, NamelessArguments) {
  // Each typed reader picks the words that convert to its type and skips the others without an
  // error. 12 and -3 therefore count as integers and as floats, 2.5 and 1e3 only as floats, and
  // "maybe" as neither number nor flag, yet the plain list holds all seven.
  r.parse("TRUE maybe 12 false '-3' \"2.5\" 1e3");
  EXPECT_EQ(r.readNamelessFlag(), (TBooleanArray{true, false}));
  EXPECT_EQ(r.readNamelessInt(), (TLongintArray{12, -3}));
  EXPECT_EQ(r.readNamelessFloat(), (TFloatArray{12, -3, 2.5L, 1000}));
  EXPECT_EQ(r.readNamelessFiles().size(), 7u);
  // Unquoted, -3 is a group of short flags, not a value.
  r.parse("-3 x");
  EXPECT_EQ(r.readNamelessString(), (TStringArray{"x"}));
}

TEST_F(CmdLine, EveryParseStartsAfresh) {
  // Two kinds of state differ here: the second parse clears the found marks and the nameless words
  // but leaves the value "first" in Name. Only existsProperty tells whether the latest line gave
  // an option.
  r.parse("--Name=first --TrimEnds word");
  EXPECT_TRUE(r.existsProperty("Name"));
  r.parse("--GoodBasesNo=7");
  EXPECT_FALSE(r.existsProperty("Name"));
  EXPECT_FALSE(r.existsProperty("TrimEnds"));
  EXPECT_EQ(r.readString("Name"), "first");  // values keep what the last parse gave
  EXPECT_TRUE(r.readNamelessString().empty());
}

TEST_F(CmdLine, ReadErrors) {
  // Needed before the calls below, since a first read would otherwise parse the runner's arguments
  // and could fail with a different text.
  r.parse("");
  // Reading an option as the wrong kind gives the name as the caller wrote it; an undeclared name
  // comes back in lower case, as it was looked up.
  struct {
    std::function<void()> call;
    const char* text;
  } cases[] = {
      {[&] { r.readInt("Name"); }, "No integer property: Name"},
      {[&] { r.readFloat("GoodBasesNo"); }, "No extended property: GoodBasesNo"},
      {[&] { r.readFlag("Name"); }, "No flag property: Name"},
      {[&] { r.readString("Missing"); }, "Property not found: missing"},
      {[&] { r.existsProperty("NoSuchThing"); }, "Property not found: nosuchthing"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (const ECommandLineParseException& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
  }
}

// The counterpart of the unquoted x8 above, which is a parse error. Quotes typed in the text
// itself change the exception's type, and the callback is not called.
TEST_F(CmdLine, QuotedNumberThatDoesNotConvert) {
  // A quoted value is not a parse error: the conversion's own exception reaches the caller.
  EXPECT_THROW(r.parse("--GoodBasesNo=\"x8\""), EConvertError);
  EXPECT_THROW(r.parse("--Ratio=''"), EConvertError);
  EXPECT_TRUE(shown.empty());
}

TEST_F(CmdLine, NumberThatDoesNotConvertInAnArgumentList) {
  // The user wrote no quotes, so this is the parse error of an unquoted value.
  struct {
    std::vector<std::string> args;
    const char* rest;
  } cases[] = {
      {{"--GoodBasesNo=x8"}, ""},
      {{"--GoodBasesNo=x8", "--TrimEnds"}, " --TrimEnds"},
      {{"--GoodBasesNo", "1 2"}, ""},
      {{"--Ratio=1,5"}, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    shown.clear();
    try {
      r.parseArguments(c.args);
      ADD_FAILURE() << "no exception";
    } catch (const ECommandLineParseException& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Unknown command line parameter!   ") + c.rest);
    }
    EXPECT_EQ(shown.size(), 1u);
  }
}

// A word that begins with "-" is read as options, also where a value was due. An option that
// is then left without a value is an error that names the word and the "=" form carrying it;
// one that gets a value later, or that stands last with nothing after it, is not.
TEST_F(CmdLine, AValueLostToADashWordIsNamed) {
  // Here the rest starts at the option left without a value, not behind it, so in the third row
  // the --TrimEnds before it is missing from the rest. An option goes on waiting across a group of
  // letters: "--Name -ab value" gives Name its value, whereas "--Name -ab --enable-TrimEnds" never
  // does.
  struct {
    std::vector<std::string> args;
    const char* option;  // nullptr: no error
    const char* word;
    const char* rest;
  } cases[] = {
      {{"--InputFolder", "-dashdir", "--Name", "o1"},
       "--InputFolder",
       "-dashdir",
       "--InputFolder -dashdir --Name o1"},
      {{"--Name", "-dashdir"}, "--Name", "-dashdir", "--Name -dashdir"},
      {{"--TrimEnds", "--Name", "--GoodBasesNo", "5"},
       "--Name",
       "--GoodBasesNo",
       "--Name --GoodBasesNo 5"},
      {{"--Name", "-ab", "--enable-TrimEnds"}, "--Name", "-ab", "--Name -ab --enable-TrimEnds"},
      {{"--GoodBasesNo", "-5"}, "--GoodBasesNo", "-5", "--GoodBasesNo -5"},
      // The "=" form, which carries such a value (the README's options), and flags between an
      // option and its value.
      {{"--Name=-dashdir"}, nullptr, "", ""},
      {{"--Name", "-ab", "value"}, nullptr, "", ""},
      {{"--Name"}, nullptr, "", ""},
      {{"--Name", "-", "x"}, nullptr, "", ""},  // a lone "-" is the parse error it always was
  };
  for (auto& c : cases) {
    SCOPED_TRACE(TCommandLineReader::BuildCommandLine(c.args));
    shown.clear();
    try {
      r.parseArguments(c.args);
      // Reached only when nothing was thrown, which is right just for the rows whose option is a
      // null pointer.
      EXPECT_EQ(c.option, nullptr) << "no exception";
    } catch (const ECommandLineParseException& e) {
      if (!c.option) {
        EXPECT_EQ(c.args[1], "-");
        continue;
      }
      EXPECT_EQ(std::string(e.what()), std::string("Unknown command line parameter!   ") + c.rest);
      ASSERT_EQ(shown.size(), 1u);
      // The advice is put together from the row's two words; for --GoodBasesNo and -5 it reads
      // "write --GoodBasesNo=-5".
      const std::string o = c.option, w = c.word;
      EXPECT_EQ(shown[0], "Parse error at this position: " + std::string(c.rest) +
                              "\r\nThe option " + o + " has no value: the word after it, " + w +
                              ", begins with \"-\" and is read as an option. To give " + o +
                              " that value, write " + o + "=" + w +
                              "\r\nThe following command line options are valid: \r\n" +
                              r.avaibleOptions());
    }
  }
  // Both effects of the line are checked: the letters between the option and its value are applied
  // as flags, and the value still reaches Name.
  r.parseArguments({"--Name", "-ab", "value"});
  EXPECT_EQ(r.readString("Name"), "value");
  EXPECT_TRUE(r.readFlag("Alpha"));
  r.parseArguments({"--Name=-dashdir"});
  EXPECT_EQ(r.readString("Name"), "-dashdir");
}

TEST_F(CmdLine, UnquotedFileValueRunsOnUntilTheFileExists) {
  vexil::testing::TempDir dir;
  const std::string existing = dir / "My Files a.ab1";
  // The file has to be on disk before the parse, because the parser looks there to decide where an
  // unquoted file value ends.
  vexil::testing::WriteFileBytes(existing, "x");

  // The path goes in without quotes on purpose. The value cannot end at the blank after "My" or
  // after "Files", as no such file exists; it ends after "a.ab1", which leaves --TrimEnds as an
  // option of its own.
  r.parse("--Reference=" + existing + " --TrimEnds");
  EXPECT_EQ(r.readString("Reference"), existing);
  EXPECT_TRUE(r.readFlag("TrimEnds"));

  // No such file: the value takes the rest of the line, later options with it.
  const std::string missing = dir / "missing b.ab1";
  r.parse("--Reference=" + missing + "  --InputFolder=x");
  // The swallowed text is kept unchanged, including both blanks before --InputFolder.
  EXPECT_EQ(r.readString("Reference"), missing + "  --InputFolder=x");
  EXPECT_FALSE(r.existsProperty("InputFolder"));

  // A folder is not a file.
  r.parse("--Reference=" + dir.str() + " tail");
  EXPECT_EQ(r.readString("Reference"), dir.str() + " tail");
}

struct BuildCase {
  std::vector<std::string> args;
  const char* line;
};

TEST(CmdLineReader, CommandLineFromArguments) {
  // A value behind "=" is quoted even if it is plain, because an unquoted file value that names no
  // file would take in the options after it. An empty argument becomes a pair of quotes, or it
  // would vanish from the text. Double quotes are the first choice, so "it's" gets them; single
  // ones serve when the text holds a double quote.
  const BuildCase cases[] = {
      {{"--TrimEnds", "-ab", "plain"}, "--TrimEnds -ab plain"},
      {{"--InputFolder=/tmp/my reads"}, "--InputFolder=\"/tmp/my reads\""},
      {{"--InputFolder=/tmp/x"}, "--InputFolder=\"/tmp/x\""},
      {{"--Name=say \"hi\""}, "--Name='say \"hi\"'"},
      {{"--Name="}, "--Name=\"\""},
      {{"--Reference", "/tmp/a b.ab1"}, "--Reference \"/tmp/a b.ab1\""},
      {{"it's"}, "\"it's\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"a\"b"}, "'a\"b'"},
      {{""}, "\"\""},
      {{"/tmp/plain"}, "/tmp/plain"},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TCommandLineReader::BuildCommandLine(c.args), c.line);
  }
}

TEST_F(CmdLine, ArgumentsArriveExactly) {
  r.allowDOSStyle = true;  // never used for an argument list: paths start with "/"
  // TrimEnds is false by default and a bare flag would make it true, so reading false shows that
  // "=false" was used. "/tmp/other" comes after GoodBasesNo has taken 12 and is therefore
  // nameless.
  r.parseArguments({"--InputFolder=/tmp/my reads (2) [x]", "--Reference", "/tmp/a b.ab1",
                    "--Name=-dash", "--GoodBasesNo", "12", "/tmp/other", "--TrimEnds=false",
                    "--KeepVector=no", "--Ratio=0.25"});
  EXPECT_EQ(r.readString("InputFolder"), "/tmp/my reads (2) [x]");
  EXPECT_EQ(r.readString("Reference"), "/tmp/a b.ab1");
  EXPECT_EQ(r.readString("Name"), "-dash");
  EXPECT_EQ(r.readInt("GoodBasesNo"), 12);
  EXPECT_FALSE(r.readFlag("TrimEnds"));
  EXPECT_FALSE(r.readFlag("KeepVector"));
  EXPECT_EQ(r.readFloat("Ratio"), 0.25L);
  EXPECT_EQ(r.readNamelessString(), (TStringArray{"/tmp/other"}));
  EXPECT_TRUE(shown.empty());

  // The slash form stays off for argument lists.
  EXPECT_THROW(r.parseArguments({"--Unknown"}), ECommandLineParseException);
  // With the slash form on, this would set Name to "x". Both words stay nameless although
  // allowDOSStyle is true on this reader.
  r.parseArguments({"/name", "x"});
  EXPECT_EQ(r.readNamelessString(), (TStringArray{"/name", "x"}));
}

TEST_F(CmdLine, ExplicitParseTakesThePlaceOfTheProcessLine) {
  r.parse("--Name=given");
  // A read after an explicit parse does not parse again (the test runner's own arguments
  // would not fit these options).
  EXPECT_EQ(r.readString("Name"), "given");
  EXPECT_EQ(r.readInt("GoodBasesNo"), 50);
}

}  // namespace

namespace {

// Run only as a child of ProcessLineIsReadFromArgv, with the arguments below.
TEST(CmdLineReader, DISABLED_ChildReadsItsOwnLine) {
  TCommandLineReader r(TReaderHost::rhLibrary);
  // The child's process line still holds the two gtest arguments that select this test. They have
  // to be declared as options here, or the parser would reject them as unknown.
  r.declareString("gtest_filter", "", "");
  r.declareFlag("gtest_also_run_disabled_tests", "", false);
  r.declareFile("Reference", "", "");
  // The default is true, so the false expected below can come only from the line.
  r.declareFlag("TrimEnds", "", true);
  // No parse was called, so this first read makes the reader fetch and parse the process's own
  // arguments. The path holds a blank and a single quote and has to arrive whole.
  EXPECT_EQ(r.readString("Reference"), "/tmp/a b/it's.ab1");
  EXPECT_FALSE(r.readFlag("TrimEnds"));
  EXPECT_EQ(r.readNamelessString(), (TStringArray{"", "two words"}));
}

TEST(CmdLineReader, ProcessLineIsReadFromArgv) {
  // The link leads to the running test binary itself, whatever path or name it was started by.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {self,
                                   "--gtest_filter=CmdLineReader.DISABLED_ChildReadsItsOwnLine",
                                   "--gtest_also_run_disabled_tests",
                                   "--Reference",
                                   "/tmp/a b/it's.ab1",
                                   "--TrimEnds=no",
                                   "",
                                   "two words"};
  std::vector<char*> argv;
  // The array points into the strings of args, so args must neither change nor go away before the
  // spawn. The null pointer added after the loop marks the end of the list, as posix_spawn
  // requires.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Discards the child's standard output, where gtest writes its report, so that it does not mix
  // with the parent's. The exit status alone carries the result.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // posix_spawn returns the error number itself, with 0 for success, and does not search PATH, so
  // it needs the full path found above.
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit status has a meaning only if the child ended normally; one killed by a signal has to
  // fail here first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed";
}

}  // namespace

// No quoting of the rebuilt text can carry a value that holds both quote characters; such a
// value still reaches its option (or the nameless list) whole, and the next argument stays
// an option of its own.
TEST_F(CmdLine, ValuesWithBothQuoteCharactersArriveWhole) {
  // Holds a blank and both quote characters. Within double quotes it would end just before the x,
  // within single quotes already after "it".
  const std::string v = "reads/it's \"x\" 'y'";
  r.parseArguments({"--Name=" + v, "--GoodBasesNo=7"});
  EXPECT_EQ(r.readString("Name"), v);
  EXPECT_EQ(r.readInt("GoodBasesNo"), 7);

  // Covers the value as an argument of its own and behind "=", down to one made of nothing but the
  // two quote characters. The options in between show that parsing resumes right after each such
  // value.
  r.parseArguments({"--Reference", v, "--TrimEnds", "--InputFolder=\"'", "--Ratio", "2"});
  EXPECT_EQ(r.readString("Reference"), v);
  EXPECT_TRUE(r.readFlag("TrimEnds"));
  EXPECT_EQ(r.readString("InputFolder"), "\"'");
  EXPECT_EQ(r.readFloat("Ratio"), 2.0L);

  // Not a flag word: the value stays one nameless argument, as any other would.
  r.parseArguments({"--KeepVector=" + v, v, "--Name=plain"});
  EXPECT_EQ(r.readNamelessString(), (TStringArray{v, v}));
  EXPECT_EQ(r.readString("Name"), "plain");
  EXPECT_TRUE(shown.empty());

  // A number is still converted, and the error's rest is the text after the value.
  try {
    // The message has three blanks of its own and the rest begins with a fourth, the one that
    // separates the two arguments.
    r.parseArguments({"--GoodBasesNo=1'2\"", "--TrimEnds"});
    ADD_FAILURE() << "no exception";
  } catch (const ECommandLineParseException& e) {
    EXPECT_EQ(std::string(e.what()), "Unknown command line parameter!    --TrimEnds");
  }
}
