/*
 * Puts a drop through four tests in turn: one URL, a local file, no folder, a readable regular
 * file. The first that fails chooses the refusal, and a file name quoted in it goes into `names`
 * as well, so that the text can be shortened later.
 */
#include "frontend/window/drops.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "frontend/window/file_choice.h"

namespace quovel {

namespace {

// The refusals; %1 stands for the file's name.
constexpr const char* kDropOneFileText =
    QT_TRANSLATE_NOOP("quovel::TForm1", "Перетащите только один файл.");
constexpr const char* kDropFolderText =
    QT_TRANSLATE_NOOP("quovel::TForm1", "Это папка, а не файл: %1");
constexpr const char* kDropNotLocalText =
    QT_TRANSLATE_NOOP("quovel::TForm1", "Перетащите файл с этого компьютера.");
constexpr const char* kDropUnreadableText =
    QT_TRANSLATE_NOOP("quovel::TForm1", "Не удаётся прочитать файл %1");

QString Text(const char* text) {
  return QCoreApplication::translate("quovel::TForm1", text);
}

}  // namespace

DropCheck CheckDrop(const QMimeData& data) {
  const QList<QUrl> urls = data.urls();
  // A drop with an empty URL list gets this refusal too.
  if (urls.size() != 1)
    return {{}, Text(kDropOneFileText), {}};
  if (!urls[0].isLocalFile())
    return {{}, Text(kDropNotLocalText), {}};
  const QString file = urls[0].toLocalFile();
  // Must come before the readability test, which also turns folders down but would give the less
  // exact reason.
  if (QFileInfo(file).isDir())
    return {{}, Text(kDropFolderText).arg(file), {file}};
  const std::string path = PathBytes(file);
  if (!IsReadableFile(path))
    return {{}, Text(kDropUnreadableText).arg(file), {file}};
  return {path, {}, {}};
}

}  // namespace quovel
