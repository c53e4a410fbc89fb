// The words of /each: its refusals, and the line each file reports.
#pragma once

#include <cstddef>
#include <string>

#include "frontend/each.h"
#include "text/language.h"

namespace quovel {

// The command line's refusals: /dir: without /each or without a folder, /each without names,
// with "-", without a quality.
std::string DirWithoutEachText(const std::string& folder);
std::string DirWithoutFolderText();
std::string EachWithoutNamesText();
std::string EachStandardStreamText();
std::string EachWithoutQualityText();

// Why the files cannot be run as they are named (a plan with a problem).
std::string EachPlanText(const EachPlan& plan);

// A file's line: converted, with what was written ("2 000 отсчётов, 0,25 с"); failed, with the
// reason; a warning about it.
std::string EachConvertedText(const std::string& input, const std::string& output,
                              const std::string& summary);
std::string EachFailedText(const std::string& input, const std::string& output,
                           const std::string& reason);
std::string EachWarningText(const std::string& input, const std::string& warning);
// The last line when some failed.
std::string EachFailuresText(size_t failed, size_t files);

}  // namespace quovel
