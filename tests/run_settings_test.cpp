/*
 * Checks how a command line becomes run settings. SplitCommandLine cuts the raw text into
 * arguments, ParseCommandLine fills a RunSettings from an argument list, and MatchOption and
 * FindUnknownOption tell known options from mistyped ones and file names. The tests walk tables or
 * lists of cases, except one that checks a single command line. Each parse gets a fresh
 * RunSettings, because the parser writes into the object it is given.
 */
#include "frontend/run_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quovel {
namespace {

using Args = std::vector<std::string>;

// One row of the parse table. The arguments hold no program name, though SplitCommandLine keeps
// that word as its first result.
struct ParseCase {
  const char* name;
  Args arguments;
  RunSettings expected;
};

// Builds a row's expected settings by position, in the order in which ExpectSettings compares the
// fields. Fields it does not take, such as FileNames and QualityOptions, are left to other tests.
RunSettings Settings(std::string in, std::string out, int files, int index, std::string text,
                     bool commandLine, bool int16 = false, bool close = false) {
  RunSettings s;
  s.InputPath = std::move(in);
  s.OutputPath = std::move(out);
  s.FileCount = files;
  s.QualityIndex = index;
  s.QualityText = std::move(text);
  s.CommandLineMode = commandLine;
  s.Int16Values = int16;
  s.CloseOnShow = close;
  return s;
}

// Compares field by field, so that a failure names the field. Converted must be false in every
// row: it is RunAndReport that sets it.
void ExpectSettings(const RunSettings& got, const RunSettings& want) {
  EXPECT_EQ(got.InputPath, want.InputPath);
  EXPECT_EQ(got.OutputPath, want.OutputPath);
  EXPECT_EQ(got.FileCount, want.FileCount);
  EXPECT_EQ(got.QualityIndex, want.QualityIndex);
  EXPECT_EQ(got.QualityText, want.QualityText);
  EXPECT_EQ(got.CommandLineMode, want.CommandLineMode);
  EXPECT_EQ(got.Int16Values, want.Int16Values);
  EXPECT_EQ(got.CloseOnShow, want.CloseOnShow);
  EXPECT_FALSE(got.Converted);
}

TEST(ParseCommandLineTest, Cases) {
  const std::string cd = " компакт-диск (44100 Гц; 16 бит; стерео)";
  // QualityIndex is a sum: 4 for /11k, 8 for /22k, 12 for /44k, 2 for stereo, 1 for 16 bits, 0 for
  // the other parts. So /44k /stereo /16 gives 12 + 2 + 1 = 15, the same as /cd, and /44k twice
  // gives 24, past the table's last index 15. A part adds to the index and text before it, but a
  // preset replaces both: /tf /stereo gives 0 + 2 = 2, /44k /radio just 5.
  const std::vector<ParseCase> cases = {
      {"NoArguments", {}, RunSettings{}},
      {"OneQualityOptionIsNotEnough", {"/cd"}, RunSettings{}},
      {"OneFileName", {"in.txt"}, RunSettings{}},
      {"TwoFilesInteractive",
       {"in.txt", "out.wav"},
       Settings("in.txt", "out.wav", 2, 0, "", false)},
      {"PresetWithInt16",
       {"/cd", "in.txt", "out.wav", "/int16"},
       Settings("in.txt", "out.wav", 2, 15, cd, true, true)},
      {"CloseIsNoQuality",
       {"/close", "in.txt", "out.wav"},
       Settings("in.txt", "out.wav", 2, 0, "", false, false, true)},
      {"SilentAsClose", {"/silent", "a", "b"}, Settings("a", "b", 2, 0, "", false, false, true)},
      {"LaterFileReplacesSecond",
       {"/22k", "a", "b", "c"},
       Settings("a", "c", 3, 8, " 22050 Гц;", true)},
      {"PartsInOrder",
       {"/8k", "/mono", "/8", "x", "y"},
       Settings("x", "y", 2, 0, " 8000 Гц; моно; 8 бит;", true)},
      {"RatesAddUp",
       {"/11k", "/22k", "x", "y"},
       Settings("x", "y", 2, 12, " 11025 Гц; 22050 Гц;", true)},
      {"FullQuality",
       {"/44k", "/stereo", "/16", "x", "y"},
       Settings("x", "y", 2, 15, " 44100 Гц; стерео; 16 бит;", true)},
      {"ShortAliases",
       {"/s", "/16bit", "/m", "/8bit", "x", "y"},
       Settings("x", "y", 2, 3, " стерео; 16 бит; моно; 8 бит;", true)},
      {"PresetThenStereo",
       {"/tf", "/stereo", "x", "y"},
       Settings("x", "y", 2, 2, " телефон (8000 Гц; 8 бит; моно) стерео;", true)},
      {"PartThenPresetOverwrites",
       {"/44k", "/radio", "x", "y"},
       Settings("x", "y", 2, 5, " АМ радио (11025 Гц; 16 бит; моно)", true)},
      {"IndexCanLeaveTheTable",
       {"/44k", "/44k", "x", "y"},
       Settings("x", "y", 2, 24, " 44100 Гц; 44100 Гц;", true)},
      {"CaseSensitive", {"/CD", "x", "y"}, Settings("/CD", "y", 3, 0, "", false)},
      {"NoPrefixOrSuffix", {"/cd,", "/c", "x"}, Settings("/cd,", "x", 3, 0, "", false)},
      {"OnlyOptions", {"/cd", "/close"}, Settings("", "", 0, 15, cd, true, false, true)},
  };
  // A single argument leaves the compared fields at their defaults, even /cd. Otherwise the first
  // file name is the input and the last one the output, while FileCount counts those between too:
  // a, b, c give a, c and 3.
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunSettings s;
    ParseCommandLine(s, c.arguments);
    ExpectSettings(s, c.expected);
  }
}

// Every option by its text, exactly: no prefix, no other letter case, no abbreviation.
TEST(MatchOptionTest, OptionsMatchByTheirExactText) {
  // The rate option is absent because it takes a number; /rate by itself is among the texts below
  // that match nothing.
  for (const char* text : {"/8k",    "/11k",   "/22k",   "/44k",    "/mono",     "/m",  "/stereo",
                           "/s",     "/8",     "/8bit",  "/16",     "/16bit",    "/tf", "/radio",
                           "/cd",    "/int16", "/close", "/silent", "/nowindow", "/24", "/32",
                           "/int24", "/int32", "--help", "-h",      "--version"}) {
    const int k = MatchOption(text);
    // This has to be an ASSERT: k indexes OptionTable next, and -1, the answer for no match, would
    // read before its start.
    ASSERT_GE(k, 0) << text;
    EXPECT_EQ(OptionTable[k].text, text);
  }
  for (const char* other : {"", "/", "/M", "/16b", "cd", "/cd ", "/close/", "-", "--", "/rate",
                            "-help", "--HELP", "/ratee:1"}) {
    EXPECT_EQ(MatchOption(other), -1) << other;
  }
}

// One row of the split table. Backslashes and quotes in the line are escaped once for C++, so the
// splitter sees fewer of them than the source shows.
struct SplitCase {
  const char* name;
  std::string line;
  Args expected;
};

TEST(SplitCommandLineTest, Cases) {
  // Ten bytes past the longest argument. Nothing is lost beyond the limit: the rest becomes the
  // next argument, so this run gives pieces of 4096 and 10 bytes, in quotes or not.
  const std::string longRun(4096 + 10, 'a');
  // Blanks and control bytes separate arguments outside quotes and are kept inside them. Quotes
  // are dropped, may open in mid-argument, and give no argument when empty and alone. High bytes
  // must count as characters: where char is signed they are negative, and a plain comparison with
  // the blank would take them for separators.
  const std::vector<SplitCase> cases = {
      {"Empty", "", {}},
      {"OnlyBlanks", " \t  ", {}},
      {"Simple", "quovel /cd in.txt out.wav", {"quovel", "/cd", "in.txt", "out.wav"}},
      {"RunsOfControlBytes", "a\x01\x1f \t\nb", {"a", "b"}},
      {"QuotedBlank", "q in.txt \"my song.wav\"", {"q", "in.txt", "my song.wav"}},
      {"QuotesMidArgument", "q ab\"c d\"ef", {"q", "abc def"}},
      {"ControlBytesInsideQuotes", "q \"a\tb\"", {"q", "a\tb"}},
      {"EmptyQuotesAlone", "q \"\" x", {"q", "x"}},
      {"EmptyQuotesJoin", "q a\"\"b", {"q", "ab"}},
      {"OpenQuoteRunsToEnd", "q \"a b", {"q", "a b"}},
      {"NoEscape", "q a\\\"b c\\\"", {"q", "a\\b c\\"}},
      {"HighBytesAreCharacters",
       "q \xcf\xf0\xe8\xe2\xe5\xf2.txt",
       {"q", "\xcf\xf0\xe8\xe2\xe5\xf2.txt"}},
      {"LongRunContinues", "q " + longRun, {"q", longRun.substr(0, 4096), std::string(10, 'a')}},
      {"LongQuotedContinues",
       "q \"" + longRun + "\"",
       {"q", longRun.substr(0, 4096), std::string(10, 'a')}},
      {"ExactlyTheLimit", "q " + longRun.substr(0, 4096), {"q", longRun.substr(0, 4096)}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitCommandLine(c.line), c.expected);
  }
}

}  // namespace
}  // namespace quovel

namespace quovel {
namespace {

// Arguments shaped like options that are in neither table are found, with the option most
// likely meant; file names and known options are not.
TEST(FindUnknownOptionTest, Cases) {
  // An empty suggestion beside a named argument means that it is reported with no option to offer
  // for it.
  struct Case {
    Args arguments;
    const char* unknown;  // "" for none
    const char* suggestion;
  };
  // A number is carried into the rate suggestion when it lies in 1 to 4294967295; 0, 4294967296
  // and 44.1k give the letter N instead. In kilohertz, 48k becomes 48000 but 88k becomes 88200,
  // and 44K is the preset /44k in another letter case. The single-dash options -r, -c and -b take
  // their meaning from the next argument: -c 2 gives /stereo, -c 1 gives /mono.
  const Case kCases[] = {
      {{"/cd", "in.txt", "out.wav"}, "", ""},
      {{"/cd", "/clsoe", "in.txt", "out.wav"}, "/clsoe", "/close"},
      {{"/CD", "x", "y"}, "/CD", "/cd"},
      {{"/44K", "x", "y"}, "/44K", "/44k"},
      {{"/sterio", "x", "y"}, "/sterio", "/stereo"},
      {{"/int61", "x", "y"}, "/int61", "/int16"},
      {{"--no-window", "x", "y"}, "--no-window", "/nowindow"},
      {{"/help"}, "/help", "--help"},
      {{"--verison"}, "--verison", "--version"},
      {{"/INT24", "x", "y"}, "/INT24", "/int24"},
      {{"/int23", "x", "y"}, "/int23", "/int24"},
      {{"--int32", "x", "y"}, "--int32", "/int32"},
      // The rate option is suggested with the number given, or with N for it.
      {{"/rate", "x", "y"}, "/rate", "/rate:N"},
      {{"/rate48000", "x", "y"}, "/rate48000", "/rate:48000"},
      {{"/Rate8000", "x", "y"}, "/Rate8000", "/rate:8000"},
      {{"/rtae", "x", "y"}, "/rtae", "/rate:N"},
      {{"--rate", "x", "y"}, "--rate", "/rate:N"},
      // A value after ':' or '=' keeps the option shape; only the word is compared.
      {{"/tf", "in.txt", "/RATE:48000"}, "/RATE:48000", "/rate:48000"},
      {{"/rate=48000", "x", "y"}, "/rate=48000", "/rate:48000"},
      {{"--rate=16000", "x", "y"}, "--rate=16000", "/rate:16000"},
      {{"/rtae:", "x", "y"}, "/rtae:", "/rate:N"},
      {{"/RATE:0", "x", "y"}, "/RATE:0", "/rate:N"},
      {{"/rate4294967296", "x", "y"}, "/rate4294967296", "/rate:N"},
      {{"/RATE:4294967295", "x", "y"}, "/RATE:4294967295", "/rate:4294967295"},
      {{"/Rate:44.1k", "x", "y"}, "/Rate:44.1k", "/rate:N"},
      {{"/close:yes", "x", "y"}, "/close:yes", "/close"},
      {{"/cd:", "x", "y"}, "/cd:", "/cd"},
      // A rate in kilohertz is the rate option, not the nearest preset of another rate; a
      // width with its unit is the width option.
      {{"/48k", "x", "y"}, "/48k", "/rate:48000"},
      {{"/16K", "x", "y"}, "/16K", "/rate:16000"},
      {{"/88k", "x", "y"}, "/88k", "/rate:88200"},
      {{"/0k", "x", "y"}, "/0k", ""},
      {{"/24bit", "x", "y"}, "/24bit", "/24"},
      {{"/32Bits", "x", "y"}, "/32Bits", "/32"},
      {{"/8bits", "x", "y"}, "/8bits", "/8bit"},
      {{"/xyzzy", "x", "y"}, "/xyzzy", ""},
      {{"/q", "x", "y"}, "/q", ""},
      // Not option-shaped: file names, as the table's rules make them.
      {{"//clsoe", "/cd,", "/tmp/x", "./-platform", "-", "/", "--", "/cd x", "-5", "-"}, "", ""},
      // Other tools' single-dash options, with this program's option for them.
      {{"-r", "8000", "in.txt", "out.wav"}, "-r", "/rate:8000"},
      {{"-r", "fast", "in.txt", "out.wav"}, "-r", "/rate:N"},
      {{"-c", "2", "in.txt", "out.wav"}, "-c", "/stereo"},
      {{"-c", "1", "in.txt", "out.wav"}, "-c", "/mono"},
      {{"-b", "16", "in.txt", "out.wav"}, "-b", "/16"},
      {{"-b", "24", "in.txt", "out.wav"}, "-b", "/24"},
      {{"-platform", "xcb", "x", "y"}, "-platform", ""},
      {{"-help"}, "-help", "--help"},
      {{"/tmp/a:b", "/mnt:/x", "/:48000", "/a:b c", "//RATE:48000"}, "", ""},
      // The first unknown one is named.
      {{"/tf", "/A1", "/B2"}, "/A1", ""},
      {{"/nowindow", "--help", "-h", "--version", "/silent"}, "", ""},
      {{"/24", "/32", "/int24", "/int32", "/rate:48000", "/rate:x"}, "", ""},
  };
  for (const Case& c : kCases) {
    std::string line;
    // The rows have no names, so their joined arguments label a failure.
    for (const std::string& a : c.arguments)
      line += a + " ";
    SCOPED_TRACE(line);
    const std::optional<UnknownOption> got = FindUnknownOption(c.arguments);
    if (*c.unknown == '\0') {
      // The streamed part is evaluated only when the check fails, that is when got holds a value,
      // so it does not read an empty optional.
      EXPECT_FALSE(got.has_value()) << got->argument;
      continue;
    }
    // Ends the test if nothing was found, since the next lines read got.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->argument, c.unknown);
    EXPECT_EQ(got->suggestion, c.suggestion);
  }
}

// The option tables and the new fields: every file name is kept, and the quality options in
// order; /nowindow is an option of its own.
TEST(ParseCommandLineTest, KeepsFileNamesQualityOptionsAndNoWindow) {
  RunSettings s;
  // Options stand between the file names, so each list must keep its own order. /cd gives 15 and
  // /mono adds 0; /nowindow goes to its own flag and not into QualityOptions.
  ParseCommandLine(s, {"/cd", "a", "/mono", "b", "/nowindow", "c"});
  EXPECT_EQ(s.FileNames, (std::vector<std::string>{"a", "b", "c"}));
  // Quality options are kept as indexes into OptionTable, the values MatchOption returns.
  EXPECT_EQ(s.QualityOptions, (std::vector<int>{MatchOption("/cd"), MatchOption("/mono")}));
  EXPECT_TRUE(s.NoWindow);
  EXPECT_EQ(s.OutputPath, "c");
  EXPECT_EQ(s.QualityIndex, 15);
}

// The encoding of another tool's: the input option for it, where the program has one.
TEST(FindUnknownOptionTest, EncodingOfAnotherTool) {
  // The expected suggestions follow the option table: without an /in: option, the rows that would
  // name it expect an empty text.
  const bool hasInput = FindOption("/in:") != nullptr;
  struct Case {
    Args arguments;
    const char* suggestion;
  };
  // The width in /in:s24 comes from the -b 24 after the encoding, so more than the next argument
  // is looked at. Without -b, signed gives s16 and unsigned u8.
  const Case kCases[] = {
      {{"-e", "signed", "x", "y"}, hasInput ? "/in:s16" : ""},
      {{"-b", "8", "-e", "signed", "x", "y"}, "/8"},  // the first unknown one is named
      {{"-e", "signed", "-b", "24", "x", "y"}, hasInput ? "/in:s24" : ""},
      {{"-e", "unsigned", "x", "y"}, hasInput ? "/in:u8" : ""},
      {{"-e", "float", "x", "y"}, FindOption("/float") != nullptr ? "/float" : ""},
  };
  for (const Case& c : kCases) {
    const std::optional<UnknownOption> got = FindUnknownOption(c.arguments);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->suggestion, c.suggestion) << c.arguments[0] << " " << c.arguments[1];
  }
}

// More than two file names are refused, naming them and the way to convert each.
TEST(ParseCommandLineTest, MoreThanTwoFileNamesAreRefused) {
  struct Case {
    Args arguments;
    std::string error;  // "" for none
  };
  // The shared end of the refusals; a change of the parser's wording has to be repeated here.
  const std::string each =
      ". Программа преобразует один входной файл в один выходной; чтобы преобразовать каждый "
      "файл, добавьте /each. Файлы не тронуты.";
  // At most four names are quoted, then the number left over: six names give f0 to f3 and 2 more.
  const Case kCases[] = {
      {{"/tf", "a.txt", "b.wav"}, ""},
      {{"/tf", "a", "b", "c"}, "Имён файлов больше двух: «a», «b», «c»" + each},
      {{"a", "b", "c"}, "Имён файлов больше двух: «a», «b», «c»" + each},
      {{"/cd", "f0", "f1", "f2", "f3", "f4", "f5"},
       "Имён файлов больше двух: «f0», «f1», «f2», «f3» и ещё 2" + each},
      // A bad rate is named first: one refusal at a time.
      {{"/rate:0", "a", "b", "c"}, "Неверный ключ /rate:0"},
  };
  for (const Case& c : kCases) {
    RunSettings s;
    ParseCommandLine(s, c.arguments);
    // Only the beginning is compared, so the /rate:0 row can leave out the rest of its message.
    // With no error expected this compares two empty texts and always holds, which is why the next
    // check is needed.
    EXPECT_EQ(s.CommandLineError.substr(0, c.error.size()), c.error) << c.arguments.size();
    EXPECT_EQ(s.CommandLineError.empty(), c.error.empty()) << s.CommandLineError;
  }
}

// One pass finds the conventions and the first mistyped option on any command line, however
// short, beside the file names and options it fills in.
TEST(ParseCommandLineTest, ConventionsAndUnknownOptionsInTheSamePass) {
  struct Case {
    Args arguments;
    bool help, version;
    const char* unknown;  // "" for none
    const char* suggestion;
    int files;
  };
  // A mistyped option is reported and also counted as a file name when other arguments stand
  // beside it: /CD x y gives 3. Alone, /clsoe is reported but the count stays 0. /rate:x is
  // neither unknown nor a file name.
  const Case kCases[] = {
      {{"--help"}, true, false, "", "", 0},
      {{"-h"}, true, false, "", "", 0},
      {{"--version"}, false, true, "", "", 0},
      {{"/tf", "in.txt", "-h", "out.wav"}, true, false, "", "", 2},
      {{"--version", "/cd", "a", "b"}, false, true, "", "", 2},
      {{"/clsoe"}, false, false, "/clsoe", "/close", 0},
      {{"/CD", "x", "y"}, false, false, "/CD", "/cd", 3},
      {{"/tf", "/A1", "/B2", "x", "y"}, false, false, "/A1", "", 4},
      {{"/rate:x", "a", "b"}, false, false, "", "", 2},      // the rate option's own refusal
      {{"-help", "x"}, false, false, "-help", "--help", 2},  // refused, though a file name
      {{"./-r", "x"}, false, false, "", "", 2},
  };
  for (const Case& c : kCases) {
    std::string line;
    for (const std::string& a : c.arguments)
      line += a + " ";
    SCOPED_TRACE(line);
    RunSettings s;
    ParseCommandLine(s, c.arguments);
    EXPECT_EQ(s.HelpAsked, c.help);
    EXPECT_EQ(s.VersionAsked, c.version);
    EXPECT_EQ(s.FileCount, c.files);
    // The parser finds the unknown option in its own pass, so /CD and /A1 must come out as they do
    // in the FindUnknownOption table.
    if (*c.unknown == '\0') {
      EXPECT_FALSE(s.Unknown.has_value()) << s.Unknown->argument;
      continue;
    }
    ASSERT_TRUE(s.Unknown.has_value());
    EXPECT_EQ(s.Unknown->argument, c.unknown);
    EXPECT_EQ(s.Unknown->suggestion, c.suggestion);
  }
}

}  // namespace
}  // namespace quovel
