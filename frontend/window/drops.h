// A file dropped on the window: taken when it is one readable local file, refused with a
// reason otherwise.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

class QMimeData;

namespace quovel {

struct DropCheck {
  std::string path;   // the file to take; "" when the drop is refused
  QString refusal;    // why it is refused, in the window's language
  QStringList names;  // the file names in `refusal`, shortened first where it does not fit
};

// What a drop carrying `data` gives; `data` must carry URLs.
DropCheck CheckDrop(const QMimeData& data);

}  // namespace quovel
