// `quovel --stats FILE.wav...`: the format, length and levels of each file, read in turn.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quovel {

inline constexpr std::string_view kStatsOption = "--stats";

// Prints the levels of every file named in `arguments` (all but --stats itself) to `out`,
// and a reason for each one that cannot be read to `err`. Returns 0 when every file was
// read, 1 when one was not, 2 when none was named.
int RunStats(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quovel
