/*
 * Asks for the input file and then for the output file, each answer steering the next dialog: the
 * input's name gives the proposed output, and both choices update the remembered folder. Paths
 * travel as the file system's bytes in std::string and become QString only for Qt's calls.
 */
#include "frontend/window/file_choice.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "frontend/window/file_dialogs.h"
#include "frontend/window/window_settings.h"

namespace quovel {

std::string PathBytes(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

QString PathText(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

bool IsReadableFile(const std::string& path) {
  struct stat st {};
  // stat() follows symbolic links, so a link to a regular file passes.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

QString ProposedOutput(const std::string& input) {
  const QFileInfo info(PathText(input));
  // Only the last suffix goes: "a.b.txt" gives "a.b.wav". The base of ".txt" is empty, so the
  // whole name stays and gives ".txt.wav".
  const QString base =
      info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
  return info.absoluteDir().filePath(base + ".wav");
}

std::optional<ChosenFiles> ChooseFiles(FileDialogs& dialogs, QWidget* parent,
                                       const std::string& proposedInput,
                                       const std::string& earlierInput, bool askInput) {
  std::string input = proposedInput;
  if (askInput || input.empty()) {
    QString folder = LastFolder();
    if (!proposedInput.empty())
      folder = PathText(proposedInput);
    else if (folder.isEmpty() && !earlierInput.empty())
      folder = QFileInfo(PathText(earlierInput)).absolutePath();
    const QString chosen = dialogs.OpenTextFile(parent, folder);
    if (chosen.isEmpty())
      return std::nullopt;
    // Done at once, so the folder is kept even when the save dialog is cancelled.
    RememberFolderOf(chosen);
    input = PathBytes(chosen);
  }
  const QString output = dialogs.SaveWavFile(parent, ProposedOutput(input));
  if (output.isEmpty())
    return std::nullopt;
  RememberFolderOf(output);
  return ChosenFiles{input, PathBytes(output)};
}

}  // namespace quovel
