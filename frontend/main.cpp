// Start-up: the window program where there is a display, the console path where there is none.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "frontend/console.h"
#include "frontend/each.h"
#include "frontend/file_stats.h"
#include "frontend/help/help_file.h"
#include "frontend/messages/run_warnings.h"
#include "frontend/window/window_module.h"

namespace {

// Standard input, output and error that the program was started without (`quovel ... >&-`) are
// opened onto /dev/null before anything else opens a file: otherwise the first file opened
// would take the free number, and the report would be written into it: into the X server's
// connection (the window program then waits for ever), or into the output file itself.
// Returns which of them were closed (bit 1 << descriptor), or -1 where /dev/null cannot be had.
int OpenClosedStandardDescriptors() {
  int closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    // The lowest free number: this one, since those below it are open by now.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd)
      return -1;
    closed |= 1 << fd;
  }
  return closed;
}

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0')
      return true;
  }
  return false;
}

// The last line of --help: where the whole help is, the file the window would show.
std::string FullHelpPlace() {
  const quovel::help::LoadResult loaded =
      quovel::help::FindAndLoadHelpFile(quovel::help::ProgramDirectory());
  return loaded.ok ? quovel::HelpFilePlaceText(loaded.path) : "";
}

// The console path: a conversion in command-line mode; otherwise how to run the program without
// a window, with status 2.
// The command line is parsed once, at the start; the window module, when it cannot open a
// window, comes back here with the same arguments.
bool windowModuleMissing = false;
quovel::RunSettings parsed;

int RunWithoutWindow(const std::vector<std::string>& /*arguments*/) {
  quovel::RunSettings& settings = parsed;
  if (settings.CommandLineMode)
    return quovel::RunConsole(settings, std::cout, std::cerr);
  // At most a few lines: the design's text where it has one, why no window, how to go on.
  if (settings.FileCount < 2)
    std::cerr << quovel::Tr(quovel::kNoParametersText) << '\n';
  std::cerr << quovel::NoWindowText(settings.NoWindow     ? quovel::NoWindowCause::kNoWindowOption
                                    : windowModuleMissing ? quovel::NoWindowCause::kModuleMissing
                                    : HasDisplay() ? quovel::NoWindowCause::kDisplayNotAnswering
                                                   : quovel::NoWindowCause::kNoDisplay)
            << quovel::TryHelpText();
  return quovel::kExitNothingConverted;
}

// The window program's module: beside the program (the build folder), then in the library
// folder of the installation the program stands in, then where it was to be installed.
quovel::WindowEntry LoadWindowProgram() {
  const std::string programDir = quovel::help::ProgramDirectory();
  std::string errors;
  for (const std::string& dir : {programDir, programDir + "/../" QUOVEL_MODULE_RELATIVE_DIR,
                                 std::string(QUOVEL_MODULE_INSTALL_DIR)}) {
    const std::string path = dir + "/" + quovel::kWindowModuleName;
    if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      if (void* entry = dlsym(module, quovel::kWindowEntryName)) {
        return reinterpret_cast<quovel::WindowEntry>(entry);
      }
    }
    errors += std::string("\n  ") + dlerror();
  }
  std::cerr << quovel::WindowModuleFailedText(quovel::kWindowModuleName) << errors << '\n';
  windowModuleMissing = true;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const int closedDescriptors = OpenClosedStandardDescriptors();
  if (closedDescriptors < 0)
    return quovel::kExitFailed;  // not even /dev/null: nowhere to say anything
  quovel::SetClosedStandardStreams(closedDescriptors);
  // A reader that goes away, or the file size limit, must give a write error and a clean
  // report rather than end the program half way.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  try {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    quovel::StartLanguage(quovel::help::ProgramDirectory());
    quovel::ParseCommandLine(parsed, arguments);
    // The conventions first, and a mistyped option before any file is touched.
    if (parsed.HelpAsked) {
      std::cout << quovel::UsageText() << FullHelpPlace();
      return std::cout.flush() ? quovel::kExitSuccess : quovel::kExitFailed;
    }
    if (parsed.VersionAsked) {
      std::cout << quovel::VersionText();
      return std::cout.flush() ? quovel::kExitSuccess : quovel::kExitFailed;
    }
    if (parsed.Unknown) {
      std::cerr << quovel::UnknownOptionText(*parsed.Unknown) << '\n' << quovel::TryHelpText();
      return quovel::kExitNothingConverted;
    }
    // The levels of WAV files: every other argument is a file name.
    if (parsed.StatsAsked)
      return quovel::RunStats(arguments, std::cout, std::cerr);
    // Many files: on the terminal, whether there is a display or not.
    if (parsed.EachFile || parsed.OutputFolderGiven)
      return quovel::RunEach(parsed, std::cout, std::cerr);
    if (!HasDisplay() || parsed.NoWindow)
      return RunWithoutWindow(arguments);
    const quovel::WindowEntry runWindowProgram = LoadWindowProgram();
    if (runWindowProgram == nullptr)
      return RunWithoutWindow(arguments);
    return runWindowProgram(argc > 0 ? argv[0] : nullptr, &arguments, RunWithoutWindow);
  } catch (const std::bad_alloc&) {
    // The converter reports its own; this is memory for anything else (the arguments, the
    // report's texts). Nothing is half written: an output is named only when complete.
    const char* text = quovel::OutOfMemoryText();
    if (write(STDERR_FILENO, text, std::strlen(text)) < 0) {
      // Nowhere to say it: the status tells.
    }
    return quovel::kExitFailed;
  }
}
