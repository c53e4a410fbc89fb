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

  std::string status = "Label1", activity = "credit line", reason;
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

}  // namespace
}  // namespace quovel
