#include "frontend/each.h"

#include <cerrno>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "convert/place/file_ops.h"
#include "frontend/console.h"
#include "frontend/messages/each_messages.h"
#include "frontend/messages/run_warnings.h"
#include "frontend/readings_options.h"
#ifdef _WIN32
#include <windows.h>

#include "text/system_windows.h"
#endif

namespace quovel {
namespace {

// The placement removes the temporary names of at most this many conversions at once on a
// signal (where the file system cannot make unnamed files).
constexpr size_t kMaxWorkers = 16;
// Files finished ahead of the one printed next, at most, for each worker: what waits to be
// printed stays small however many files there are.
constexpr size_t kAheadPerWorker = 4;

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// Where the last name of `path` begins.
size_t LastNameAt(std::string_view path) {
  size_t at = path.size();
  while (at > 0 && !IsSeparator(path[at - 1]))
    --at;
#ifdef _WIN32
  if (at == 0 && path.size() >= 2 && path[1] == ':')
    at = 2;  // "C:name": the name in drive C's current folder
#endif
  return at;
}

// The folder part of `path`, as it may be opened: "." for a name without one.
std::string FolderOf(std::string_view path) {
  const std::string_view folder = path.substr(0, LastNameAt(path));
  return folder.empty() ? std::string(".") : std::string(folder);
}

// A name as the file system compares it: Windows' names that differ in the case of any
// letter ("a.txt", "A.TXT"; "ёлка", "ЁЛКА") are one name, compared in upper case as NTFS does.
std::string ComparedName(std::string_view name) {
#ifdef _WIN32
  std::wstring wide = WideFromUtf8(name);
  if (!wide.empty()) {
    const int n = static_cast<int>(wide.size());
    std::wstring upper(wide.size(), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), n, upper.data(), n,
                      nullptr, nullptr, 0) == n)
      return Utf8FromWide(upper);
  }
#endif
  return std::string(name);
}

// What a folder is known by: its identity where it can be had, else its name as given (a
// folder that does not exist holds no file, and its files fail alike).
class FolderKeys {
 public:
  const std::string& Of(const std::string& folder) {
    auto found = keys_.find(folder);
    if (found != keys_.end())
      return found->second;
    FileId id;
    std::string key = IdentifyFile(folder, id)
                          ? "id " + std::to_string(id.device) + " " + std::to_string(id.index) + "/"
                          : "name " + folder + "/";
    return keys_.emplace(folder, std::move(key)).first->second;
  }

 private:
  std::unordered_map<std::string, std::string> keys_;
};

// The file a name stands for where it exists.
bool ExistingFile(const std::string& path, std::pair<uint64_t, uint64_t>& id) {
  FileId found;
  if (!IdentifyFile(path, found))
    return false;
  id = {found.device, found.index};
  return true;
}

EachPlan Refused(EachPlan plan, EachProblem problem, std::string name, std::string other = "",
                 std::string output = "") {
  plan.problem = problem;
  plan.name = std::move(name);
  plan.other = std::move(other);
  plan.output = std::move(output);
  plan.outputs.clear();
  return plan;
}

// What one file's conversion said, kept until its turn to be printed.
struct FileResult {
  bool done = false;
  bool converted = false;
  std::string line;      // its line
  std::string warnings;  // its warnings, one a line
};

FileResult ConvertOne(const RunSettings& shape, const std::string& input, const std::string& output,
                      const ConvertOptions& options) {
  FileResult result;
  try {
    RunSettings settings = shape;
    settings.InputPath = input;
    settings.OutputPath = output;
    settings.FileCount = 2;
    settings.FileNames = {input, output};
    ConsoleView view;
    const RunOutcome outcome = RunAndReport(settings, view, options);
    result.converted = outcome == RunOutcome::kConverted;
    if (result.converted) {
      result.line = EachConvertedText(input, output, view.summary);
      result.warnings = view.reason;
    } else {
      // One line: the reason's own lines joined.
      std::string reason = view.reason.empty() ? view.status : view.reason;
      std::replace(reason.begin(), reason.end(), '\n', ' ');
      result.line = EachFailedText(input, output, reason);
    }
  } catch (const std::bad_alloc&) {
    result.converted = false;
    result.line.clear();
    result.warnings.clear();
    try {
      result.line = EachFailedText(input, output, Tr("не хватает памяти"));
    } catch (const std::bad_alloc&) {
      // Nothing to say it with: the status tells.
    }
  }
  result.done = true;
  return result;
}

// Prints a file's line (on `err` for a failure) and its warnings; each line is flushed, so
// that the two streams keep the files' order where they meet.
bool Print(const FileResult& result, const std::string& input, std::ostream& out,
           std::ostream& err) {
  std::ostream& stream = result.converted ? out : err;
  stream << ShownOn(stream, result.line) << '\n' << std::flush;
  for (size_t at = 0; at < result.warnings.size();) {
    const size_t end = std::min(result.warnings.find('\n', at), result.warnings.size());
    err << ShownOn(err, EachWarningText(input, result.warnings.substr(at, end - at))) << '\n'
        << std::flush;
    at = end + 1;
  }
  return static_cast<bool>(stream);
}

// The command line's own warnings, said once for all the files.
std::string CommandLineWarningsOf(const RunSettings& settings) {
  QualityFormat format{};
  const bool known =
      UsesReadings(settings) ? ReadingsFormatOf(settings, format) : FormatOf(settings, format);
  return known ? CommandLineWarnings(settings, format) : "";
}

}  // namespace

std::string EachOutputName(std::string_view input, std::string_view folder) {
  const size_t nameAt = LastNameAt(input);
  std::string_view name = input.substr(nameAt);
  if (name.empty() || name == "." || name == "..")
    return "";
  const size_t dots = name.find_first_not_of('.');
  const size_t extension = name.rfind('.');
  if (dots != std::string_view::npos && extension != std::string_view::npos && extension > dots)
    name = name.substr(0, extension);
  std::string output;
  if (folder.empty()) {
    output = input.substr(0, nameAt);
  } else {
    output = folder;
    if (!IsSeparator(output.back()))
      output += '/';
  }
  return output.append(name).append(".wav");
}

EachPlan PlanEach(const std::vector<std::string>& inputs, std::string_view folder) {
  EachPlan plan;
  FolderKeys folders;
  if (!folder.empty()) {
    FileId id;
    const std::string given(folder);
    if (!IdentifyFile(given, id)) {
      plan.sysError = errno;
      return Refused(std::move(plan),
                     errno == ENOENT ? EachProblem::kFolderMissing : EachProblem::kFolderUnusable,
                     given);
    }
    if (!id.folder)
      return Refused(std::move(plan), EachProblem::kNotAFolder, given);
  }
  // The inputs, by their folder and name and by the files they are.
  std::unordered_map<std::string, size_t> inputKeys;
  std::map<std::pair<uint64_t, uint64_t>, size_t> inputFiles;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string& input = inputs[i];
    std::string output = EachOutputName(input, folder);
    if (output.empty())
      return Refused(std::move(plan), EachProblem::kNoFileName, input);
    const std::string key =
        folders.Of(FolderOf(input)) + ComparedName(input.substr(LastNameAt(input)));
    if (const auto [at, added] = inputKeys.emplace(key, i); !added)
      return Refused(std::move(plan), EachProblem::kNamedTwice, input, inputs[at->second]);
    if (std::pair<uint64_t, uint64_t> file; ExistingFile(input, file))
      inputFiles.emplace(file, i);
    plan.outputs.push_back(std::move(output));
  }
  // The outputs: none an input, none twice.
  std::unordered_map<std::string, size_t> outputKeys;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string& output = plan.outputs[i];
    const std::string key =
        folders.Of(FolderOf(output)) + ComparedName(output.substr(LastNameAt(output)));
    size_t input = inputs.size();
    if (const auto found = inputKeys.find(key); found != inputKeys.end()) {
      input = found->second;
    } else if (std::pair<uint64_t, uint64_t> file; ExistingFile(output, file)) {
      if (const auto same = inputFiles.find(file); same != inputFiles.end())
        input = same->second;
    }
    if (input == i)
      return Refused(std::move(plan), EachProblem::kOwnOutput, inputs[i], "", output);
    if (input < inputs.size())
      return Refused(std::move(plan), EachProblem::kInputAsOutput, inputs[i], inputs[input],
                     output);
    if (const auto [at, added] = outputKeys.emplace(key, i); !added)
      return Refused(std::move(plan), EachProblem::kSharedOutput, inputs[i], inputs[at->second],
                     output);
  }
  return plan;
}

size_t EachWorkers(size_t files) {
  return std::max<size_t>(1, std::min({UsableProcessors(), files, kMaxWorkers}));
}

int RunEach(const RunSettings& settings, std::ostream& out, std::ostream& err) {
  if (!settings.CommandLineError.empty()) {
    err << ShownOn(err, settings.CommandLineError) << '\n' << TryHelpText() << std::flush;
    return kExitNothingConverted;
  }
  if (!IsValidQuality(settings.QualityIndex)) {
    err << BadQualityReason(settings) << '\n' << TryHelpText() << std::flush;
    return kExitNothingConverted;
  }
  const std::vector<std::string>& inputs = settings.FileNames;
  const EachPlan plan = PlanEach(inputs, settings.OutputFolder);
  if (plan.problem != EachProblem::kNone) {
    err << ShownOn(err, EachPlanText(plan)) << '\n' << TryHelpText() << std::flush;
    return kExitNothingConverted;
  }
  if (const std::string warnings = CommandLineWarningsOf(settings); !warnings.empty())
    err << warnings << '\n' << std::flush;

  // Every file has the settings of the command line but for its names (not the list of all).
  RunSettings shape = settings;
  shape.FileNames.clear();
  const size_t files = inputs.size();
  const size_t workers = EachWorkers(files);
  ConvertOptions options;
  // The processors are taken by the files; a file alone on many of them reads on several.
  options.threads = workers >= UsableProcessors() ? 1 : 0;

  std::vector<FileResult> results(files);
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0;     // the next file to start
  size_t printed = 0;  // the files printed so far
  const size_t ahead = workers * kAheadPerWorker;
  const auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return next >= files || next < printed + ahead; });
      if (next >= files)
        return;
      const size_t i = next++;
      lock.unlock();
      FileResult result = ConvertOne(shape, inputs[i], plan.outputs[i], options);
      lock.lock();
      results[i] = std::move(result);
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (size_t t = 0; t < workers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads; with none, this thread converts them all below
    }
  }

  size_t failed = 0;
  bool printedAll = true;
  for (size_t i = 0; i < files; ++i) {
    std::unique_lock<std::mutex> lock(mutex);
    if (threads.empty()) {
      lock.unlock();
      results[i] = ConvertOne(shape, inputs[i], plan.outputs[i], options);
      lock.lock();
    }
    changed.wait(lock, [&] { return results[i].done; });
    FileResult result = std::move(results[i]);
    results[i] = FileResult{};
    lock.unlock();
    if (!result.converted)
      ++failed;
    printedAll = Print(result, inputs[i], out, err) && printedAll;
    lock.lock();
    ++printed;
    changed.notify_all();
  }
  for (std::thread& thread : threads)
    thread.join();
  if (failed > 0)
    err << EachFailuresText(failed, files) << '\n' << std::flush;
  return failed == 0 && printedAll ? kExitSuccess : kExitFailed;
}

}  // namespace quovel
