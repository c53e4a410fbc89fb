// What a run says beside its outcome: what was written, and where the command line probably
// meant something else. The texts are all here. Warnings never change the bytes written or
// the exit status; they go where the reasons go (standard error, the status label's tool tip).
#pragma once

#include <string>

#include "convert/convert.h"
#include "frontend/messages/describe.h"
#include "frontend/run_settings.h"

#include "text/language.h"

namespace quovel {

// After a successful run: how many samples each channel holds and how long the sound is,
// such as "2 000 отсчётов, 0,25 с".
std::string SummaryText(const ConvertReport& report);

// The warnings about a run's command line and result, one a line ("" when there is nothing
// to say): quality options that added up, options after a preset that leave its part as it
// was, numbers that do not fit the
// sample, an input without numbers, a partial last frame, CRs that joined digits.
std::string RunWarnings(const RunSettings& settings, const ConvertReport& report, bool converted);
// The warnings about the command line alone (quality options that added up, options after a
// preset that leave its part as it was), for a run that writes `format`; "" when none.
std::string CommandLineWarnings(const RunSettings& settings, const QualityFormat& format);

// Where numbers did not fit their values and the quality's samples are wider: the bytes a
// number that give one sample each (2, 3 or 4), the fix the warnings suggest; 0 otherwise.
int SuggestedValueBytes(const ConvertReport& report);

// The refusal of a quality index outside the table, naming the options that added up to it.
std::string BadQualityReason(const RunSettings& settings);

// The refusal of an argument that looks like an option but is none.
std::string UnknownOptionText(const UnknownOption& unknown);

}  // namespace quovel
