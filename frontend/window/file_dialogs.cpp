/*
 * Answers the FileDialogs interface with QFileDialog's static functions, which block until the
 * user answers and return an empty string on cancel.
 */
#include "frontend/window/file_dialogs.h"

#include <QFileDialog>

namespace quovel {

namespace {

class QtFileDialogs : public FileDialogs {
 public:
  QString OpenTextFile(QWidget* parent, const QString& folder) override {
    return QFileDialog::getOpenFileName(parent, DialogText(kOpenCaption), folder,
                                        DialogText(kOpenFilter));
  }
  QString SaveWavFile(QWidget* parent, const QString& proposed) override {
    // The dialog asks before it replaces an existing file (QFileDialog's default).
    return QFileDialog::getSaveFileName(parent, DialogText(kSaveCaption), proposed,
                                        DialogText(kSaveFilter));
  }
};

}  // namespace

QString DialogText(const char* text) {
  // The context must equal the one in the header's QT_TRANSLATE_NOOP marks, or no translation is
  // found.
  return QCoreApplication::translate("quovel::FileDialogs", text);
}

FileDialogs& PlatformFileDialogs() {
  // Built on the first call and shared; callers must not delete it.
  static QtFileDialogs dialogs;
  return dialogs;
}

}  // namespace quovel
