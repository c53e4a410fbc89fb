// What the window and the preview window tell assistive technology (the AT-SPI bridge on a
// Linux desktop): a window's role for both windows, the lists by their own names rather than
// their values, the labels with their whole texts (not the shortened ones shown), and the
// waveform as a chart with its name and description.
#pragma once

namespace quovel {

// Installs the program's accessible interfaces; once is enough, later calls do nothing.
void InstallAccessibility();

}  // namespace quovel
