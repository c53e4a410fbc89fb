#include "frontend/window/window_module.h"

#include "frontend/window/application.h"

extern "C" __attribute__((visibility("default"))) int quovel_run_window_program(
    const char* programName, const std::vector<std::string>* arguments,
    int (*withoutWindow)(const std::vector<std::string>& arguments)) {
  return quovel::RunWindowProgram(programName, *arguments, withoutWindow);
}

// The loader looks the entry up by name; the type must match.
[[maybe_unused]] static constexpr quovel::WindowEntry kEntryTypeCheck = &quovel_run_window_program;
