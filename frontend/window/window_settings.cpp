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
constexpr const char* kValuesKindKey = "values/kind";
constexpr const char* kValuesBytesKey = "values/bytes";
constexpr const char* kValuesBitsKey = "values/bits";
constexpr const char* kValuesLowKey = "values/low";
constexpr const char* kValuesHighKey = "values/high";
constexpr const char* kValuesColumnsKey = "values/columns";
constexpr const char* kOtherRateKey = "rate/other";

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

std::optional<ValueChoice> KeptValueChoice() {
  const std::unique_ptr<QSettings> store = Store();
  if (!store || !store->contains(kValuesKindKey))
    return std::nullopt;
  bool ok = false;
  const int kind = store->value(kValuesKindKey).toInt(&ok);
  if (!ok || kind < 0 || kind > static_cast<int>(ValueChoice::Kind::kAuto))
    return std::nullopt;
  ValueChoice choice;
  choice.kind = static_cast<ValueChoice::Kind>(kind);
  choice.bytes = store->value(kValuesBytesKey, choice.bytes).toInt();
  choice.bits = store->value(kValuesBitsKey, choice.bits).toInt();
  choice.low =
      store->value(kValuesLowKey, QString::fromStdString(choice.low)).toString().toStdString();
  choice.high =
      store->value(kValuesHighKey, QString::fromStdString(choice.high)).toString().toStdString();
  choice.columns = store->value(kValuesColumnsKey).toString().toStdString();
  if (choice.bytes < 1 || choice.bytes > 4 || !ValueChoiceProblem(choice).empty())
    return std::nullopt;  // edited by hand, or from a version that read it otherwise
  return choice;
}

void KeepValueChoice(const ValueChoice& choice) {
  const std::unique_ptr<QSettings> store = Store();
  if (!store)
    return;
  store->setValue(kValuesKindKey, static_cast<int>(choice.kind));
  store->setValue(kValuesBytesKey, choice.bytes);
  store->setValue(kValuesBitsKey, choice.bits);
  store->setValue(kValuesLowKey, QString::fromStdString(choice.low));
  store->setValue(kValuesHighKey, QString::fromStdString(choice.high));
  store->setValue(kValuesColumnsKey, QString::fromStdString(choice.columns));
}

uint32_t KeptOtherRate() {
  const std::unique_ptr<QSettings> store = Store();
  if (!store)
    return 0;
  bool ok = false;
  const qulonglong rate = store->value(kOtherRateKey).toULongLong(&ok);
  return ok && rate <= 0xFFFFFFFFu ? static_cast<uint32_t>(rate) : 0;
}

void KeepOtherRate(uint32_t rate) {
  if (const std::unique_ptr<QSettings> store = Store())
    store->setValue(kOtherRateKey, static_cast<qulonglong>(rate));
}

}  // namespace quovel
