// The window program lives in a loadable module, so that a run without a display (the
// console path) never loads the toolkit's libraries: start-up alone would cost it more time
// than converting a large file.
#pragma once

#include <string>
#include <vector>

namespace quovel {

// The module's one entry point, looked up by this name.
inline constexpr const char* kWindowEntryName = "quovel_run_window_program";
using WindowEntry = int (*)(const char* programName, const std::vector<std::string>* arguments,
                            int (*withoutWindow)(const std::vector<std::string>& arguments));

// The module's file name, looked for beside the program and then in the library folder.
inline constexpr const char* kWindowModuleName = "quovel-window.so";

}  // namespace quovel
