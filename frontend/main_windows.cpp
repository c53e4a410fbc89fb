// Start-up on Windows: the console program. The window is not built for Windows; without a
// quality on the command line the program says so and shows how to run it.
//
// The command line is read as the one line of text Windows keeps (GetCommandLineW), in UTF-8
// from here on, and split by the program's own rules. Messages reach a console as UTF-16
// (WriteConsoleW), whatever its code page, which stays as it was; a pipe or a file gets their
// UTF-8 bytes as they are.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/console.h"
#include "frontend/each.h"
#include "frontend/file_stats.h"
#include "frontend/help/help_file.h"
#include "frontend/messages/run_warnings.h"
#include "text/system_windows.h"

namespace {

// Standard output or error: UTF-16 to a console, UTF-8 bytes to anything else. A failed write
// fails the stream, as a full disk would on any system.
class StandardStreamBuffer : public std::streambuf {
 public:
  explicit StandardStreamBuffer(DWORD which) : handle_(GetStdHandle(which)) {
    DWORD mode;
    console_ = GetConsoleMode(handle_, &mode) != 0;
    setp(buffer_, buffer_ + sizeof buffer_);
  }
  ~StandardStreamBuffer() override { sync(); }
  StandardStreamBuffer(const StandardStreamBuffer&) = delete;
  StandardStreamBuffer& operator=(const StandardStreamBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override {
    if (!Flush(false))
      return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Flush(true) ? 0 : -1; }

 private:
  // Writes what is buffered; a console keeps a UTF-8 sequence cut by the buffer's end for the
  // next time, unless `all`.
  bool Flush(bool all) {
    const size_t buffered = static_cast<size_t>(pptr() - pbase());
    size_t whole = buffered;
    if (console_ && !all)
      whole = buffered - CutSequence(std::string_view(pbase(), buffered));
    const bool ok = console_ ? WriteConsole(std::string_view(pbase(), whole))
                             : WriteBytes(std::string_view(pbase(), whole));
    const size_t kept = buffered - whole;
    std::memmove(buffer_, buffer_ + whole, kept);
    setp(buffer_, buffer_ + sizeof buffer_);
    pbump(static_cast<int>(kept));
    return ok;
  }

  // The bytes at the end that begin a UTF-8 sequence not complete yet.
  static size_t CutSequence(std::string_view text) {
    for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
      const auto byte = static_cast<unsigned char>(text[text.size() - back]);
      if ((byte & 0xC0) == 0x80)
        continue;  // a continuation byte: look further back
      const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      return length > back ? back : 0;
    }
    return 0;
  }

  bool WriteConsole(std::string_view text) {
    const std::wstring wide = quovel::WideFromUtf8(text);
    for (size_t done = 0; done < wide.size();) {
      DWORD written = 0;
      const DWORD n = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 8192));
      if (!WriteConsoleW(handle_, wide.data() + done, n, &written, nullptr) || written == 0)
        return false;
      done += written;
    }
    return true;
  }

  bool WriteBytes(std::string_view text) {
    for (size_t done = 0; done < text.size();) {
      DWORD written = 0;
      const DWORD n = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1 << 20));
      if (!WriteFile(handle_, text.data() + done, n, &written, nullptr) || written == 0)
        return false;
      done += written;
    }
    return true;
  }

  HANDLE handle_;
  bool console_ = false;
  char buffer_[4096];
};

// Puts the streams back before the buffers go, so that the library's last flush at exit
// finds its own.
class StandardStreams {
 public:
  StandardStreams()
      : out_(STD_OUTPUT_HANDLE),
        err_(STD_ERROR_HANDLE),
        oldOut_(std::cout.rdbuf(&out_)),
        oldErr_(std::cerr.rdbuf(&err_)) {}
  ~StandardStreams() {
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(oldOut_);
    std::cerr.rdbuf(oldErr_);
  }
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

 private:
  StandardStreamBuffer out_, err_;
  std::streambuf* oldOut_;
  std::streambuf* oldErr_;
};

// The arguments after the program's name, from the command line as Windows keeps it.
std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> arguments =
      quovel::SplitCommandLine(quovel::Utf8FromWide(GetCommandLineW()));
  if (!arguments.empty())
    arguments.erase(arguments.begin());
  return arguments;
}

// The last line of --help: where the whole help is.
std::string FullHelpPlace() {
  const quovel::help::LoadResult loaded =
      quovel::help::FindAndLoadHelpFile(quovel::help::ProgramDirectory());
  return loaded.ok ? quovel::HelpFilePlaceText(loaded.path) : "";
}

int Run() {
  const std::vector<std::string> arguments = CommandLineArguments();
  quovel::StartLanguage(quovel::help::ProgramDirectory());
  quovel::RunSettings settings;
  quovel::ParseCommandLine(settings, arguments);
  // The conventions first, and a mistyped option before any file is touched.
  if (settings.HelpAsked) {
    std::cout << quovel::UsageText() << FullHelpPlace();
    return std::cout.flush() ? quovel::kExitSuccess : quovel::kExitFailed;
  }
  if (settings.VersionAsked) {
    std::cout << quovel::VersionText();
    return std::cout.flush() ? quovel::kExitSuccess : quovel::kExitFailed;
  }
  if (settings.Unknown) {
    std::cerr << quovel::UnknownOptionText(*settings.Unknown) << '\n' << quovel::TryHelpText();
    return quovel::kExitNothingConverted;
  }
  // The levels of WAV files: every other argument is a file name.
  if (settings.StatsAsked)
    return quovel::RunStats(arguments, std::cout, std::cerr);
  if (settings.EachFile || settings.OutputFolderGiven)
    return quovel::RunEach(settings, std::cout, std::cerr);
  if (settings.CommandLineMode)
    return quovel::RunConsole(settings, std::cout, std::cerr);
  // At most a few lines: the design's text where it has one, why no window, how to go on.
  if (settings.FileCount < 2)
    std::cerr << quovel::Tr(quovel::kNoParametersText) << '\n';
  std::cerr << quovel::NoWindowText(settings.NoWindow ? quovel::NoWindowCause::kNoWindowOption
                                                      : quovel::NoWindowCause::kNoWindowInThisBuild)
            << quovel::TryHelpText();
  return quovel::kExitNothingConverted;
}

}  // namespace

int main() {
  // The WAV data may go to standard output, and the input come from standard input: bytes as
  // they are, no line ends turned into CR LF.
  for (int fd : {0, 1, 2})
    _setmode(fd, _O_BINARY);
  const StandardStreams streams;
  try {
    return Run();
  } catch (const std::bad_alloc&) {
    // The converter reports its own; this is memory for anything else (the arguments, the
    // report's texts). Nothing is half written: an output is named only when complete.
    const char* text = quovel::OutOfMemoryText();
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written,
              nullptr);
    return quovel::kExitFailed;
  }
}
