#include "frontend/each.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/messages/each_messages.h"
#include "tests/test_files.h"

namespace quovel {
namespace {

using testing::ScratchDir;
using testing::WriteFile;

TEST(EachOutputNameTest, TheExtensionIsReplacedOrAdded) {
  struct Case {
    const char* input;
    const char* folder;
    const char* output;  // "" where the input names no file
  };
  const Case kCases[] = {
      {"a.txt", "", "a.wav"},
      {"a", "", "a.wav"},
      {"a.b.csv", "", "a.b.wav"},
      {"data/take 1.txt", "", "data/take 1.wav"},
      {"/abs/x.dat", "", "/abs/x.wav"},
      {"a.wav", "", "a.wav"},          // its own output: refused by the plan
      {"name.", "", "name.wav"},       // an empty extension is one
      {".hidden", "", ".hidden.wav"},  // a leading dot begins no extension
      {"..a.txt", "", "..a.wav"},
      {"dir.d/noext", "", "dir.d/noext.wav"},  // the folder's dot is no extension
      {"a.txt", "out", "out/a.wav"},
      {"data/a.txt", "out/", "out/a.wav"},  // in the folder: the last name only
      {"data/a.txt", "/", "/a.wav"},
      {"data/", "", ""},
      {".", "out", ""},
      {"data/..", "", ""},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(EachOutputName(c.input, c.folder), c.output) << c.input << " in " << c.folder;
}

// The names are checked against the file system before anything runs: an output that is an
// input, two inputs with one output, a folder for /dir: that is none.
TEST(PlanEachTest, NamesThatWouldLoseDataAreRefused) {
  ScratchDir dir;
  for (const char* name : {"a.txt", "b.txt", "x.wav", "sub/a.txt", "out/c.txt"}) {
    std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
    WriteFile(dir / name, "1 2 3\n");
  }
#ifndef _WIN32
  // b.txt's output already exists as a link to a.txt: writing it would replace a.txt.
  std::filesystem::create_symlink(dir / "a.txt", dir / "b.wav");
#endif
  struct Case {
    const char* what;
    std::vector<std::string> inputs;  // in the scratch folder
    std::string folder;               // in the scratch folder; "" for none
    EachProblem problem;
    std::string name, other, output;  // in the scratch folder, where not ""
  };
  const Case kCases[] = {
      {"distinct names",
       {"a.txt", "sub/a.txt", "missing.txt", "c"},
       "",
       EachProblem::kNone,
       "",
       "",
       ""},
      {"into a folder", {"a.txt", "out/c.txt"}, "out", EachProblem::kNone, "", "", ""},
      {"an input that is its own output",
       {"a.txt", "x.wav"},
       "",
       EachProblem::kOwnOutput,
       "x.wav",
       "",
       "x.wav"},
      {"the same in its folder",
       {"out/x.wav"},
       "out",
       EachProblem::kOwnOutput,
       "out/x.wav",
       "",
       "out/x.wav"},
      {"one output for two inputs",
       {"a.txt", "a.csv"},
       "",
       EachProblem::kSharedOutput,
       "a.csv",
       "a.txt",
       "a.wav"},
      {"one output in the folder for two folders' inputs",
       {"a.txt", "sub/a.txt"},
       "out",
       EachProblem::kSharedOutput,
       "sub/a.txt",
       "a.txt",
       "out/a.wav"},
      {"a name twice",
       {"a.txt", "b.txt", "a.txt"},
       "",
       EachProblem::kNamedTwice,
       "a.txt",
       "a.txt",
       ""},
      {"one file under two names",
       {"a.txt", "sub/../a.txt"},
       "",
       EachProblem::kNamedTwice,
       "sub/../a.txt",
       "a.txt",
       ""},
      {"an output that another input is",
       {"a.txt", "a.wav.txt", "a.wav"},
       "",
       EachProblem::kInputAsOutput,
       "a.txt",
       "a.wav",
       "a.wav"},
#ifndef _WIN32
      {"an output that links to another input",
       {"a.txt", "b.txt"},
       "",
       EachProblem::kInputAsOutput,
       "b.txt",
       "a.txt",
       "b.wav"},
#endif
      {"a folder that does not exist",
       {"a.txt"},
       "none",
       EachProblem::kFolderMissing,
       "none",
       "",
       ""},
      {"a folder that is a file", {"a.txt"}, "a.txt", EachProblem::kNotAFolder, "a.txt", "", ""},
      {"a name of no file", {"a.txt", "sub/"}, "", EachProblem::kNoFileName, "sub/", "", ""},
  };
  const auto in = [&](const std::string& name) { return name.empty() ? name : dir / name; };
  for (const Case& c : kCases) {
    std::vector<std::string> inputs;
    for (const std::string& name : c.inputs)
      inputs.push_back(dir / name);
    const EachPlan plan = PlanEach(inputs, in(c.folder));
    EXPECT_EQ(plan.problem, c.problem) << c.what;
    EXPECT_EQ(plan.name, in(c.name)) << c.what;
    EXPECT_EQ(plan.other, in(c.other)) << c.what;
    EXPECT_EQ(plan.output, in(c.output)) << c.what;
    if (c.problem == EachProblem::kNone) {
      ASSERT_EQ(plan.outputs.size(), inputs.size()) << c.what;
      for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(plan.outputs[i], EachOutputName(inputs[i], in(c.folder))) << c.what;
    } else {
      EXPECT_TRUE(plan.outputs.empty()) << c.what;
      EXPECT_NE(EachPlanText(plan).find("Файлы не тронуты."), std::string::npos) << c.what;
    }
  }
}

// /each and /dir: on the command line: what is refused before the files are looked at.
TEST(PlanEachTest, CommandLinesOfEachAreChecked) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // the refusal's beginning; "" for none
  };
  const Case kCases[] = {
      {{"/tf", "/each", "a.txt", "b.txt", "c.txt"}, ""},  // any number of names
      {{"/tf", "/each", "a.txt"}, ""},
      {{"/cd", "/each", "/dir:out", "a.txt"}, ""},
      {{"/each"}, "После /each нужны имена входных файлов"},
      {{"/tf", "/each"}, "После /each нужны имена входных файлов"},
      {{"/each", "a.txt", "b.txt"}, "С ключом /each качество указывают в командной строке"},
      {{"/tf", "/each", "a.txt", "-"}, "С ключом /each имя «-» не годится"},
      {{"/tf", "/each", "/dir:", "a.txt"}, "После /dir: нужно имя папки"},
      {{"/tf", "/dir:out", "a.txt", "b.wav"}, "Ключ /dir:out задаёт папку"},
      {{"/dir:out"}, "Ключ /dir:out задаёт папку"},
  };
  for (const Case& c : kCases) {
    RunSettings s;
    ParseCommandLine(s, c.arguments);
    EXPECT_EQ(s.CommandLineError.substr(0, c.error.size()), c.error) << c.arguments[1];
    EXPECT_EQ(s.CommandLineError.empty(), c.error.empty()) << c.arguments[1];
  }
}

// The files' lines come in the order given, whichever finishes first, and a failure among
// them stops none of the others.
std::string NumberedName(const ScratchDir& dir, int i) {
  std::string name = "f";
  name += std::to_string(i);
  name += ".txt";
  return dir / name;
}

TEST(RunEachTest, EveryFileReportsInTheOrderGiven) {
  ScratchDir dir;
  std::vector<std::string> arguments = {"/tf", "/each"};
  for (int i = 0; i < 40; ++i) {
    const std::string name = NumberedName(dir, i);
    // Large and small files mixed, so that they finish out of order; one bad.
    std::string numbers;
    for (int n = 0; n < (i % 3 == 0 ? 200000 : 10); ++n)
      numbers += "7\n";
    WriteFile(name, i == 13 ? "1 x\n" : numbers);
    arguments.push_back(name);
  }
  RunSettings settings;
  ParseCommandLine(settings, arguments);
  std::ostringstream out, err;
  EXPECT_EQ(RunEach(settings, out, err), 1);
  // Every line's start, in order, on one stream or the other.
  std::istringstream outLines(out.str()), errLines(err.str());
  std::string line;
  size_t converted = 0;
  for (int i = 0; i < 40; ++i) {
    const std::string name = NumberedName(dir, i);
    std::istringstream& lines = i == 13 ? errLines : outLines;
    ASSERT_TRUE(std::getline(lines, line)) << i;
    EXPECT_EQ(line.substr(0, name.size() + 5), name + " → ") << i;
    if (i == 13)
      EXPECT_NE(line.find("не удалось. Недопустимый символ"), std::string::npos) << line;
    else
      ++converted;
    EXPECT_EQ(testing::Exists(EachOutputName(name, "")), i != 13) << i;
  }
  EXPECT_EQ(converted, 39u);
  ASSERT_TRUE(std::getline(errLines, line));
  EXPECT_EQ(line, "Не преобразовано файлов: 1 из 40.");
}

}  // namespace
}  // namespace quovel
