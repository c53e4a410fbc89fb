// What the window keeps between runs: the folder of the last file chosen in a dialog, the
// Values choice and the last rate asked for under "Другая…".
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "frontend/window/value_choice.h"

namespace quovel {

// The folder of the last file chosen, or "" when none is kept or it is no longer a folder.
QString LastFolder();
// Keeps the folder of `file` for the next dialog.
void RememberFolderOf(const QString& file);

// The Values choice kept, or nullopt when none is, or the kept one is no longer one the
// command line takes (a settings file of an older version holds none).
std::optional<ValueChoice> KeptValueChoice();
void KeepValueChoice(const ValueChoice& choice);

// The last rate typed under "Другая…", 0 when none is kept.
uint32_t KeptOtherRate();
void KeepOtherRate(uint32_t rate);

}  // namespace quovel
