#include "frontend/window/file_dialogs.h"

#include <QFileDialog>

namespace quovel {

namespace {

class QtFileDialogs : public FileDialogs {
 public:
  QString OpenTextFile(QWidget* parent, const QString& folder) override {
    return QFileDialog::getOpenFileName(parent, QString::fromUtf8(kOpenCaption), folder,
                                        QString::fromUtf8(kOpenFilter));
  }
  QString SaveWavFile(QWidget* parent, const QString& proposed) override {
    // The dialog asks before it replaces an existing file (QFileDialog's default).
    return QFileDialog::getSaveFileName(parent, QString::fromUtf8(kSaveCaption), proposed,
                                        QString::fromUtf8(kSaveFilter));
  }
};

}  // namespace

FileDialogs& PlatformFileDialogs() {
  static QtFileDialogs dialogs;
  return dialogs;
}

}  // namespace quovel
