// The file dialogs the window asks for its two file names, behind one small interface so that
// a test can answer them. The program's own answer is the platform's: Qt's static dialog
// functions, which use the desktop's native dialogs where there are any.
#pragma once

#include <QCoreApplication>
#include <QString>

class QWidget;

namespace quovel {

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The text file to read, or "" when the user cancels. `folder` is where the dialog starts.
  virtual QString OpenTextFile(QWidget* parent, const QString& folder) = 0;
  // The WAV file to write, or "" when the user cancels. `proposed` is the path offered; an
  // existing file is replaced only when the user says so.
  virtual QString SaveWavFile(QWidget* parent, const QString& proposed) = 0;
};

// The platform's dialogs.
FileDialogs& PlatformFileDialogs();

// The dialogs' captions and filters, in Russian; shown through DialogText().
inline constexpr const char* kOpenCaption =
    QT_TRANSLATE_NOOP("quovel::FileDialogs", "Выберите текстовый файл с числами");
inline constexpr const char* kOpenFilter =
    QT_TRANSLATE_NOOP("quovel::FileDialogs", "Текстовые файлы (*.txt);;Все файлы (*)");
inline constexpr const char* kSaveCaption =
    QT_TRANSLATE_NOOP("quovel::FileDialogs", "Сохранить звуковой файл WAV");
inline constexpr const char* kSaveFilter =
    QT_TRANSLATE_NOOP("quovel::FileDialogs", "Звуковые файлы WAV (*.wav);;Все файлы (*)");
// One of the texts above in the window's language.
QString DialogText(const char* text);

}  // namespace quovel
