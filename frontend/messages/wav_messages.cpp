/*
 * Turns a WavError into translated words for the preview window: one switch picks the text, and
 * the cases that mention numbers fill them in from the format or the caller's limit. Failures to
 * open or read go through WithSystemReason, which adds what the system said. The switch has no
 * default, so success and a value outside the enum both give an empty string.
 */
#include "frontend/messages/wav_messages.h"

#include <cstring>

namespace quovel {
namespace {

// A systemError of 0 means the system gave no reason, and the words stand alone; otherwise they
// get a tail such as ": Permission denied".
std::string WithSystemReason(const char* text, int systemError) {
  std::string words = Tr(text);
  if (systemError != 0)
    words += std::string(": ") + std::strerror(systemError);
  return words;
}

}  // namespace

std::string DescribeWavError(WavError error, int systemError, const WavFormat& format,
                             size_t maxChannels) {
  constexpr const char* kCannotRead = TrNoop("не удалось прочитать файл");
  switch (error) {
    case WavError::kNone:
      return "";
    case WavError::kCannotOpen:
      return WithSystemReason(kCannotOpenFileText, systemError);
    case WavError::kCannotRead:
      return WithSystemReason(kCannotRead, systemError);
    case WavError::kNotRegularFile:
      return Tr("это не обычный файл");
    case WavError::kNotWav:
      return Tr("это не файл WAV");
    case WavError::kNoFormat:
      return Tr("в файле WAV нет описания формата");
    case WavError::kNoData:
      return Tr("в файле WAV нет звуковых данных");
    case WavError::kTooManyChunks:
      return Fill(Tr("в файле WAV больше %s блоков перед звуковыми данными"),
                  {std::to_string(kMaxWavChunks)});
    case WavError::kNotPcm:
      return Tr("формат файла WAV не PCM");
    case WavError::kUnsupportedFormat:
      return Fill(Tr("неподдерживаемый формат: %s кан., %s бит, блок %s"),
                  {std::to_string(format.channels), std::to_string(format.bitsPerSample),
                   std::to_string(format.blockAlign)});
    case WavError::kFileShrank:
      // The translated kCannotRead becomes the first half of the sentence, so both reading
      // failures begin with the same words.
      return Fill(Tr("%s: файл стал короче"), {Tr(kCannotRead)});
    case WavError::kTooManyChannels:
      return Fill(Tr("слишком много каналов для формы волны: %s (не больше %s)"),
                  {std::to_string(format.channels), std::to_string(maxChannels)});
    case WavError::kOutOfMemory:
      return Tr("не хватает памяти для формы волны");
  }
  return "";
}

}  // namespace quovel
