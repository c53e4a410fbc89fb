// Start-up: the window program where there is a display, the console path where there is none.
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "frontend/application.h"
#include "frontend/console.h"
#include "frontend/help/help_file.h"

namespace {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0')
      return true;
  }
  return false;
}

// Help topic 2 (file names missing) of the help file as text, or the built-in usage.
std::string NoParametersHelp() {
  const quovel::help::LoadResult loaded =
      quovel::help::FindAndLoadHelpFile(quovel::help::ProgramDirectory());
  const quovel::help::Page* page =
      loaded.ok ? loaded.document.Find(quovel::kHelpTopicNoParameters) : nullptr;
  return page != nullptr ? quovel::help::PageAsText(*page) : quovel::UsageText();
}

// The console path: a conversion in command-line mode; otherwise how to run the program without
// a window, with status 2.
int RunWithoutWindow(const std::vector<std::string>& arguments) {
  quovel::RunSettings settings;
  quovel::ParseCommandLine(settings, arguments);
  if (settings.CommandLineMode) {
    return quovel::RunConsole(arguments, std::cout, std::cerr, NoParametersHelp());
  }
  std::cerr << (HasDisplay() ? "Quovel: не удалось открыть окно: графический дисплей не отвечает.\n"
                             : "Quovel: для выбора качества в окне нужен графический дисплей "
                               "(переменная DISPLAY или WAYLAND_DISPLAY), а его нет.\n")
            << "Без окна укажите качество в командной строке, например:\n"
               "  quovel /cd ВХОД.txt ВЫХОД.wav\n\n"
            << NoParametersHelp();
  return quovel::kExitNothingConverted;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away, or the file size limit, must give a write error and a clean
  // report rather than end the program half way.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!HasDisplay())
    return RunWithoutWindow(arguments);
  return quovel::RunWindowProgram(argc > 0 ? argv[0] : nullptr, arguments, RunWithoutWindow);
}
