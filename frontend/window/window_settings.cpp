#include "frontend/window/window_settings.h"

#include <QFileInfo>
#include <QSettings>

namespace quovel {

namespace {

constexpr const char* kLastFolderKey = "files/lastFolder";

QSettings Store() {
  return QSettings(QSettings::UserScope, "Quovel", "quovel");
}

}  // namespace

QString LastFolder() {
  const QString folder = Store().value(kLastFolderKey).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberFolderOf(const QString& file) {
  Store().setValue(kLastFolderKey, QFileInfo(file).absolutePath());
}

}  // namespace quovel
