// The help file's topic numbers the program opens, all in one place.
#pragma once

namespace quovel {

inline constexpr int kHelpTopicNoParameters = 2;  // file names missing: how to run the program
inline constexpr int kHelpTopicOptions = 11;      // the options (the Windows build's --help)
inline constexpr int kHelpTopicValues = 16;       // the Values dialog, the rates and widths added
inline constexpr int kHelpTopicWindow = 100;      // the window, its lists, labels and Start
inline constexpr int kHelpTopicHelpButton = 101;  // Button2
inline constexpr int kHelpTopicEndButton = 102;   // Button1

}  // namespace quovel
