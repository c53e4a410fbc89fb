#include "frontend/window/window_settings.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace quovel {

namespace {

constexpr const char* kLastFolderKey = "files/lastFolder";

// The file the folder is kept in: ~/.config/Quovel/quovel.conf (or under $XDG_CONFIG_HOME).
QString StorePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/Quovel/quovel.conf";
}

// The settings, or none when their file is there but is not a regular file: the settings
// reader would wait for ever on a FIFO's writer, or read a device without end. A missing file
// is fine: it is made when a folder is kept. The file is named as such, so that no other
// file of the user's settings folders is read along with it.
std::unique_ptr<QSettings> Store() {
  const QString path = StorePath();
  struct stat st {};
  if (stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
    return nullptr;
  return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

}  // namespace

QString LastFolder() {
  const std::unique_ptr<QSettings> store = Store();
  if (!store)
    return QString();
  const QString folder = store->value(kLastFolderKey).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberFolderOf(const QString& file) {
  if (const std::unique_ptr<QSettings> store = Store())
    store->setValue(kLastFolderKey, QFileInfo(file).absolutePath());
}

}  // namespace quovel
