// What the window keeps between runs: the folder of the last file chosen in a dialog.
#pragma once

#include <QString>

namespace quovel {

// The folder of the last file chosen, or "" when none is kept or it is no longer a folder.
QString LastFolder();
// Keeps the folder of `file` for the next dialog.
void RememberFolderOf(const QString& file);

}  // namespace quovel
