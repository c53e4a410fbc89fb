#include "frontend/run_and_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/console.h"
#include "tests/test_files.h"

namespace quovel {
namespace {

using testing::ScratchDir;

// Records what the run does to the labels, in order, and how they end up.
class FakeView : public ReportView {
 public:
  void SetStatusText(const std::string& text) override {
    status = text;
    calls.push_back("status");
  }
  void SetStatusTransparent(bool t) override {
    transparent = t;
    calls.push_back(t ? "transparent" : "opaque");
  }
  void SetStatusColor(Rgb c) override {
    color = c;
    calls.push_back("color");
  }
  void SetActivityText(const std::string& text) override {
    activity = text;
    calls.push_back("activity");
  }
  void ShowHelpTopic(int topic) override { topics.push_back(topic); }
  void SetFailureReason(const std::string& text) override { reason = text; }
  void SetSummary(const std::string& text) override { summary = text; }

  std::string status = "Label1", activity = "credit line", reason, summary;
  bool transparent = true;
  Rgb color = kRed;
  std::vector<int> topics;
  std::vector<std::string> calls;
};

class RunAndReportTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  RunSettings settings;
  FakeView view;

  void UseFiles(const std::string& in, const std::string& out) {
    settings.InputPath = in;
    settings.OutputPath = out;
    settings.FileCount = 2;
  }
};

TEST_F(RunAndReportTest, SuccessNamesTheQuality) {
  testing::WriteFile(dir / "in.txt", "1 2 3");
  UseFiles(dir / "in.txt", dir / "out.wav");
  settings.QualityText =
      std::string(QualityTexts[0]) + std::string(QualityTexts[4]) + std::string(QualityTexts[6]);
  EXPECT_EQ(RunAndReport(settings, view), RunOutcome::kConverted);
  EXPECT_EQ(view.activity, "Создание " + (dir / "out.wav") + " из " + (dir / "in.txt"));
  EXPECT_EQ(view.status, "Звуковой файл WAV готов! Качество 8000 Гц; моно; 8 бит;");
  EXPECT_TRUE(view.transparent);
  EXPECT_TRUE(view.topics.empty());
  EXPECT_EQ(view.reason, "");
  EXPECT_TRUE(settings.Converted);
}

// A failure keeps the colour the label had: black in interactive mode, red otherwise.
TEST_F(RunAndReportTest, FailureIsOpaqueOnTheCurrentColour) {
  UseFiles(dir / "missing.txt", dir / "out.wav");
  for (Rgb before : {kBlack, kRed}) {
    view.color = before;
    EXPECT_EQ(RunAndReport(settings, view), RunOutcome::kFailed);
    EXPECT_EQ(view.status, "Ошибка! Не удалось создать " + (dir / "out.wav"));
    EXPECT_FALSE(view.transparent);
    EXPECT_EQ(view.color, before);
    EXPECT_NE(view.reason.find("missing.txt"), std::string::npos) << view.reason;
    EXPECT_EQ(view.activity, "Создание " + (dir / "out.wav") + " из " + (dir / "missing.txt"));
    EXPECT_TRUE(settings.Converted);
  }
  EXPECT_EQ(view.calls, (std::vector<std::string>{"transparent", "activity", "status", "opaque",
                                                  "transparent", "activity", "status", "opaque"}));
}

TEST_F(RunAndReportTest, BadInputReasonGivesLineAndColumn) {
  testing::WriteFile(dir / "in.txt", "1\n2 ;");
  UseFiles(dir / "in.txt", dir / "out.wav");
  EXPECT_EQ(RunAndReport(settings, view), RunOutcome::kFailed);
  EXPECT_NE(view.reason.find("строка 2, позиция 3"), std::string::npos) << view.reason;
}

// Every success says how many samples each channel holds and how long the sound is.
TEST_F(RunAndReportTest, SuccessSaysSamplesAndLength) {
  struct Case {
    int numbers;
    int quality;
    bool int16;
    const char* summary;
  };
  static const Case kCases[] = {
      {2000, 0, false, "2 000 отсчётов, 0,25 с"},
      {8000, 0, false, "8 000 отсчётов, 1 с"},
      {1, 0, false, "1 отсчёт, меньше 0,01 с"},
      {0, 0, false, "0 отсчётов, 0 с"},
      {12000, 0, false, "12 000 отсчётов, 1,5 с"},
      {44100, 15, true, "22 050 отсчётов на канал, 0,5 с"},
      {22, 2, false, "11 отсчётов на канал, меньше 0,01 с"},
      {1234567, 4, false, "1 234 567 отсчётов, 111,98 с"},
      {3, 1, false, "1 отсчёт, меньше 0,01 с"},  // a partial frame is not counted
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.summary);
    std::string text;
    for (int i = 0; i < c.numbers; ++i)
      text += "7\n";
    testing::WriteFile(dir / "in.txt", text);
    UseFiles(dir / "in.txt", dir / "out.wav");
    settings.QualityIndex = c.quality;
    settings.Int16Values = c.int16;
    EXPECT_EQ(RunAndReport(settings, view), RunOutcome::kConverted);
    EXPECT_EQ(view.summary, c.summary);
  }
}

// Warnings come with a success and leave the bytes as they are; they do not come on a
// failure's reason, apart from the ignored file names.
TEST_F(RunAndReportTest, WarningsGoWithTheReason) {
  testing::WriteFile(dir / "in.txt", "1 2\n3 256\n");
  settings.QualityOptions = {MatchOption("/mono"), MatchOption("/m")};
  UseFiles(dir / "in.txt", dir / "out.wav");
  EXPECT_EQ(RunAndReport(settings, view), RunOutcome::kConverted);
  EXPECT_EQ(testing::ReadFile(dir / "out.wav").substr(kWavHeaderSize),
            std::string("\x01\x02\x03\0", 4));
  EXPECT_NE(view.reason.find("(/mono /m; повторяется: каналы)"), std::string::npos) << view.reason;
  EXPECT_NE(view.reason.find("1 число за пределами 8-битного отсчёта (от −128 до 255); первое — в "
                             "строке 2"),
            std::string::npos)
      << view.reason;
  EXPECT_EQ(view.reason.find("/int16"), std::string::npos) << "no advice for an 8-bit quality";

  settings.QualityIndex = 16;
  settings.QualityOptions = {MatchOption("/22k"), MatchOption("/22k")};
  // A quality outside the table is refused before any file is opened.
  testing::WriteFile(dir / "out.wav", "old");
  EXPECT_EQ(RunAndReport(settings, view), RunOutcome::kRefused);
  EXPECT_EQ(testing::ReadFile(dir / "out.wav"), "old");
  EXPECT_EQ(view.summary, "");
  EXPECT_NE(view.reason.find("Неверный номер качества 16 (допустимы 0–15): ключи /22k /22k"),
            std::string::npos)
      << view.reason;
  EXPECT_EQ(view.reason.find("за пределами 8-битного"), std::string::npos) << view.reason;
}

TEST_F(RunAndReportTest, FewerThanTwoFileNamesAskForHelp) {
  for (int files : {0, 1}) {
    SCOPED_TRACE(files);
    FakeView v;
    settings.FileCount = files;
    EXPECT_EQ(RunAndReport(settings, v), RunOutcome::kNoFiles);
    EXPECT_EQ(v.status, "Нет параметров в командной строке. Прочтите помощь");
    EXPECT_FALSE(v.transparent);
    EXPECT_EQ(v.color, kBlack);
    EXPECT_EQ(v.topics, std::vector<int>{2});
    EXPECT_EQ(v.activity, "credit line");
    EXPECT_FALSE(settings.Converted);
  }
}

// What a terminal gets of a file name: control characters escaped, UTF-8 text as it is.
TEST(ForTerminalTest, ControlCharactersAreEscaped) {
  struct Case {
    std::string given, shown;
  };
  const std::vector<Case> cases = {
      {"plain.wav", "plain.wav"},
      {"звук.wav", "звук.wav"},
      {"a\x1b[31mb", "a\\x1B[31mb"},
      {"tab\there\nnew\r", "tab\\x09here\\x0Anew\\x0D"},
      {"del\x7f", "del\\x7F"},
      {"csi\xc2\x9b"
       "2J",
       "csi\\u009B2J"},  // the C1 control CSI, in UTF-8
      {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
      {"lone\x9b\xff", "lone\\x9B\\xFF"},  // not UTF-8
      {"cut\xd0", "cut\\xD0"},             // a sequence cut short
      {"long\xc0\xaf", "long\\xC0\\xAF"},  // an overlong form of '/'
  };
  for (const Case& c : cases)
    EXPECT_EQ(ForTerminal(c.given), c.shown) << c.given;
}

// --help's list: every option on a line of its group, aliases on their first one's line, the
// value of an option that takes one by its name, the words in one column.
TEST(OptionListTextTest, EveryOptionOnItsLine) {
  const std::string list = OptionListText();
  std::vector<std::string> lines;
  for (size_t at = 0; at < list.size();) {
    const size_t end = list.find('\n', at);
    lines.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Ключи командной строки");
  // "  NAMES  ": the names as a line begins with them, before the words.
  const auto column = [](const std::string& names) {
    std::string text(2, ' ');
    text.append(names).append(2, ' ');
    return text;
  };
  const auto lineOf = [&](const std::string& names) -> std::string {
    for (const std::string& line : lines)
      if (line.starts_with(column(names)))
        return line;
    return "";
  };
  EXPECT_NE(lineOf("/8k, /11k, /22k, /44k").find("8000, 11025, 22050, 44100 Гц"),
            std::string::npos);
  EXPECT_NE(lineOf("/mono, /m"), "");
  EXPECT_NE(lineOf("/close, /silent"), "");
  EXPECT_NE(lineOf("/rate:N").find("любая частота N Гц"), std::string::npos);
  EXPECT_NE(lineOf("--help, -h"), "");
  // The rate option among the rates, the widths among the bits, the conventions last.
  const auto position = [&](const std::string& names) { return list.find(column(names)); };
  EXPECT_LT(position("/8k, /11k, /22k, /44k"), position("/rate:N"));
  EXPECT_LT(position("/rate:N"), position("/mono, /m"));
  EXPECT_LT(position("/16, /16bit"), position("/24, /32"));
  EXPECT_LT(position("/24, /32"), position("/tf"));
  EXPECT_LT(position("/nowindow"), position("--help, -h"));
  // Every option of the table is named, and the words of every line start in one column.
  for (const Option& option : OptionTable)
    EXPECT_NE(list.find(OptionSyntax(option)), std::string::npos) << option.text;
  size_t wordsAt = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t words = lines[i].find_first_not_of(' ', lines[i].find("  ", 2));
    if (wordsAt == 0)
      wordsAt = words;
    EXPECT_EQ(words, wordsAt) << lines[i];
  }
}

}  // namespace
}  // namespace quovel
