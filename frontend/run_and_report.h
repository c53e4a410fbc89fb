// One conversion with the current settings, and its outcome in the window's two labels.
#pragma once

#include <cstdint>
#include <string>

#include "convert/convert.h"
#include "frontend/help/help_topics.h"
#include "frontend/messages/run_messages.h"
#include "frontend/run_settings.h"
#include "text/language.h"

namespace quovel {

struct Rgb {
  uint8_t r, g, b;
  friend bool operator==(Rgb, Rgb) = default;
};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kNavy{0, 0, 128};
inline constexpr Rgb kWhite{255, 255, 255};

// What the run needs from the window: the status label (Label1), the activity label (Label2)
// and the help window.
class ReportView {
 public:
  virtual ~ReportView() = default;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetStatusTransparent(bool transparent) = 0;
  virtual void SetStatusColor(Rgb color) = 0;
  virtual void SetActivityText(const std::string& text) = 0;
  virtual void ShowHelpTopic(int topic) = 0;
  // Why the last run failed, or warnings about its result (one a line); "" clears it.
  virtual void SetFailureReason(const std::string& reason) = 0;
  // After a success, what was written ("2 000 отсчётов, 0,25 с"); "" otherwise. Called
  // before SetFailureReason.
  virtual void SetSummary(const std::string& /*summary*/) {}
  // After a success whose numbers did not fit: the bytes a number that the warnings suggest
  // instead (2, 3 or 4); 0 when there is no such fix. Called before SetFailureReason.
  virtual void OfferValueBytes(int /*bytes*/) {}
};

// The names "-" stands for: the input and the output of the process.
inline constexpr const char* kStandardInputPath = "/dev/stdin";
inline constexpr const char* kStandardOutputPath = "/dev/stdout";

// The outcome of a run, for the program's exit status: kRefused when the command line asks
// for something that cannot be written (nothing is touched then).
enum class RunOutcome { kNoFiles, kConverted, kFailed, kRefused };

// The standard streams the process was started without (bit 1 << descriptor), which start-up
// opened onto /dev/null: "-" and the other names of such a stream are refused, since the data
// would go nowhere (or come from nothing) while the run claimed a success.
void SetClosedStandardStreams(int descriptors);

// `convertOptions` lets tests shape the conversion; the program passes the defaults.
RunOutcome RunAndReport(RunSettings& settings, ReportView& view,
                        const ConvertOptions& convertOptions = {});

}  // namespace quovel
