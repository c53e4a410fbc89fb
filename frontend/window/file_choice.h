// Choosing the two files of a run: the text file to read and the WAV file to write, through the
// window's file dialogs, starting where the user last chose one.
#pragma once

#include <QString>
#include <optional>
#include <string>

class QWidget;

namespace quovel {

class FileDialogs;

// File names between the file system's bytes and the window's texts.
std::string PathBytes(const QString& path);
QString PathText(const std::string& path);

// True when `path` is a regular file this user may read.
bool IsReadableFile(const std::string& path);

// The output offered for `input`: its name with ".wav", in its folder.
QString ProposedOutput(const std::string& input);

struct ChosenFiles {
  std::string input;
  std::string output;
};

// Asks for the text file (unless `askInput` is false and `proposedInput` names one), then for
// the WAV file. The text-file dialog starts at the proposed input, else at the last folder
// chosen, else at the folder of `earlierInput`. Nothing when the user cancels either.
std::optional<ChosenFiles> ChooseFiles(FileDialogs& dialogs, QWidget* parent,
                                       const std::string& proposedInput,
                                       const std::string& earlierInput, bool askInput);

}  // namespace quovel
