// Many files in one run (/each): every file name is an input, converted into a WAV file named
// after it, several at once.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/convert.h"
#include "frontend/run_settings.h"

namespace quovel {

// The output's name for `input`: its last name with the extension (from the last dot on, dots
// at its start aside) replaced by ".wav", or ".wav" added where there is none; beside the
// input, or in `folder` where that is not empty. "" where `input` names no file: it ends in a
// slash, or its last name is "." or "..".
std::string EachOutputName(std::string_view input, std::string_view folder);

// Why the files cannot be run as they are named: checked before any of them is touched.
enum class EachProblem {
  kNone,
  kNoFileName,      // `name` names no file (see EachOutputName)
  kFolderMissing,   // the folder `name` of /dir: does not exist
  kNotAFolder,      // `name` of /dir: is no folder
  kFolderUnusable,  // the folder `name` cannot be reached (`sysError` says why)
  kNamedTwice,      // the input `name` is the input `other` once more
  kOwnOutput,       // the input `name` would be written over itself (its output `output`)
  kInputAsOutput,   // the output `output` of `name` is the input `other`
  kSharedOutput,    // `other` and then `name` would both be written to `output`
};

// The outputs of the inputs, in their order, or the first reason they cannot be run. Names are
// compared as the file system finds them: a folder by its identity (its device and inode), so
// that "x/../a.txt" and "a.txt" are one file, and an existing file by its own, so that a link to
// an input is that input.
struct EachPlan {
  std::vector<std::string> outputs;
  EachProblem problem = EachProblem::kNone;
  std::string name;
  std::string other;
  std::string output;
  int sysError = 0;
};
EachPlan PlanEach(const std::vector<std::string>& inputs, std::string_view folder);

// How many files are converted at once: one for each processor the process may use, no more
// than there are files, and no more than the placement keeps temporary names for.
size_t EachWorkers(size_t files);

// Converts every file of the command line (/each) with the same settings, several at once,
// and prints a line for each in the order given: the input, the output and what was written,
// or why it failed (on `err`), with its warnings on `err` below it. A failing file does not
// stop the others. Returns 0 when every file was converted, 1 when any failed, 2 when the
// command line or the names are refused (then nothing is read or written).
int RunEach(const RunSettings& settings, std::ostream& out, std::ostream& err);

}  // namespace quovel
