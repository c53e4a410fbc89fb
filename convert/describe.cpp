// The converter's reports in the user's words.
#include <string.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "convert/convert.h"

namespace quovel {
namespace {

// Turns an errno value into the words that follow the colon in a message. Zero gives an empty
// string, which WithReason() takes as a sign to leave the reason out, so a new case must return
// non-empty text without a final period.
std::string SystemReason(int error) {
  switch (error) {
    case 0:
      return "";
    case ENOENT:
      return "файл или папка не найдены";
    case EACCES:
    case EPERM:
      return "нет прав доступа";
    case EISDIR:
      return "это папка, а не файл";
    case ENOTDIR:
      return "часть пути не является папкой";
    case ENOSPC:
      return "на диске нет места";
    case EDQUOT:
      return "исчерпана дисковая квота";
    case EFBIG:
      return "превышен допустимый размер файла";
    case EROFS:
      return "файловая система доступна только для чтения";
    case ENAMETOOLONG:
      return "слишком длинное имя файла";
    case ELOOP:
      return "слишком много символических ссылок";
    case EIO:
      return "ошибка ввода-вывода";
    case EPIPE:
      return "получатель данных закрыл канал";
    default:
      // Codes without wording of their own get the C library's text, whose language follows the
      // process locale. The returned string is a copy, so a later strerror() call cannot change
      // it.
      return strerror(error);
  }
}

// "text: reason (call)." The call is named where the reason alone would not say which step
// of placing the output failed.
std::string WithReason(std::string text, int error, const std::string& call = "") {
  // With text "X", error ENOSPC and call "write" the result is "X: на диске нет места (вызов
  // write)."; with error 0 and no call it is just "X.".
  const std::string reason = SystemReason(error);
  if (!reason.empty())
    text += ": " + reason;
  if (!call.empty())
    text += " (вызов " + call + ")";
  // The period is added here, so callers pass text without one, and a sentence put after the
  // result must start with its own space, as `kept` does.
  return text + ".";
}

// "1 байт", "2 байта", "5 байт", in Russian's plural forms.
std::string ByteCount(uint64_t n) {
  // The last digit picks the form, except that 11 to 14 go against it: 22 gives last 2 and lastTwo
  // 22, so "22 байта", while 12 gives last 2 but lastTwo 12 and falls through to "12 байт".
  const uint64_t last = n % 10, lastTwo = n % 100;
  const char* word = (last == 1 && lastTwo != 11)                                 ? "байт"
                     : (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) ? "байта"
                                                                                  : "байт";
  return std::to_string(n) + " " + word;
}

std::string Quoted(const std::string& path) {
  return "«" + path + "»";
}

std::string ShowByte(uint8_t byte) {
  char buf[32];
  // Only visible ASCII is shown as a character: 0x41 gives "0x41 ('A')". Space, control bytes, DEL
  // and bytes from 0x80 up, which may be a fragment of a UTF-8 character, give the hex code alone.
  if (byte >= 0x21 && byte < 0x7F) {
    std::snprintf(buf, sizeof buf, "0x%02X ('%c')", byte, byte);
  } else {
    std::snprintf(buf, sizeof buf, "0x%02X", byte);
  }
  return buf;
}

std::string Where(const ConvertReport& r) {
  std::string text;
  // Lines count from 1, so 0 means the position is unknown; the byte offset is then given alone.
  if (r.line > 0) {
    text = "строка " + std::to_string(r.line) + ", позиция " + std::to_string(r.column) + ", ";
  }
  return text + "байт " + std::to_string(r.offset) + " от начала файла";
}

}  // namespace

// Builds the whole message from the report alone, with no system calls and no output of its own.
// Success gives an empty string or warnings, so non-empty text does not by itself mean failure;
// check `error` for that. The text has no trailing newline.
std::string DescribeReport(const ConvertReport& r) {
  const std::string path = Quoted(r.path);
  // Said only where it is true: a device or pipe written in place holds what reached it.
  const std::string kept = r.outputKept ? " Прежний файл оставлен без изменений." : "";
  switch (r.error) {
    case ConvertError::kNone: {
      std::string warnings;
      // Puts the newline before every warning but the first, so several come out one to a line
      // with none left over at the end.
      auto warn = [&](const std::string& text) {
        if (!warnings.empty())
          warnings.push_back('\n');
        warnings.append("Предупреждение: ").append(text);
      };
      if (r.partialFrame) {
        // For example, 7 data bytes with a blockAlign of 4 hold one whole frame and 3 bytes over,
        // reported as "7 байт" against "4 байта".
        warn("размер звуковых данных (" + ByteCount(r.dataBytes) +
             ") не кратен размеру кадра выбранного качества (" + ByteCount(r.format.blockAlign) +
             "); многие проигрыватели отбросят последний неполный кадр.");
      }
      if (r.joinedCrs > 0) {
        // The count goes after "мест:" because one message covers all the joined places; only the
        // first gets an offset, counted from 0 like the one in Where().
        warn(std::string(kJoinedCrText) + " (мест: " + std::to_string(r.joinedCrs) +
             ", первое — байт " + std::to_string(r.firstJoinedCr) +
             " от начала файла): строки, вероятно, кончаются одним CR; замените его на LF.");
      }
      return warnings;
    }
    case ConvertError::kBadQuality:
      return "Неверный номер качества " + std::to_string(r.quality) +
             " (допустимы 0–15): частота, стерео или 16 бит указаны в командной строке больше "
             "одного раза. Файлы не тронуты.";
    case ConvertError::kBadFormat:
      // Prints all the values that could have caused the refusal, since the error code does not
      // tell a bad header format from a bad value width.
      return "Такой формат в заголовке WAV не записать: частота " +
             std::to_string(r.format.sampleRate) + " Гц, каналов " +
             std::to_string(r.format.channels) + ", " + std::to_string(r.format.bitsPerSample) +
             " бит, байт на число " + std::to_string(r.valueBytes) + ". Файлы не тронуты.";
    case ConvertError::kInputOpen:
      return WithReason("Не удалось открыть входной файл " + path, r.sysError);
    case ConvertError::kInputIsDirectory:
      return "Входной файл " + path + " — это папка, а не текстовый файл.";
    case ConvertError::kInputRead:
      return WithReason("Ошибка чтения входного файла " + path, r.sysError);
    case ConvertError::kInputNotRewindable:
      return "Входной файл " + path +
             " нельзя прочитать второй раз, а для записи в устройство или канал нужны два "
             "прохода.";
    case ConvertError::kSameFile:
      return "Входной и выходной файл — один и тот же файл " + path +
             ": запись уничтожила бы исходные данные.";
    case ConvertError::kNoOutputName:
      return "Не указано имя выходного файла.";
    case ConvertError::kUnsafeLink:
      return "Символическая ссылка " + path +
             " лежит в общей папке и принадлежит другому пользователю: по ней программа не "
             "пишет (так же ядро не даёт открыть её). Файлы не тронуты.";
    case ConvertError::kOutputCreate:
      return WithReason("Не удалось создать выходной файл " + path, r.sysError, r.call);
    case ConvertError::kTemporaryCreate:
      return WithReason("Не удалось создать временный файл в папке выходного файла " + path,
                        r.sysError, r.call) +
             kept;
    case ConvertError::kOutputWrite:
      return WithReason("Ошибка записи выходного файла " + path, r.sysError, r.call) + kept;
    // Both steps share one sentence, as either way the data may not have reached the disk; `call`
    // and the errno reason tell them apart.
    case ConvertError::kOutputSync:
    case ConvertError::kOutputClose:
      return WithReason("Не удалось сохранить на диск выходной файл " + path, r.sysError, r.call) +
             kept;
    case ConvertError::kOutputReplace:
      return WithReason("Не удалось заменить выходной файл " + path, r.sysError, r.call) + kept;
    case ConvertError::kOutOfMemory:
      return "Не хватает памяти для преобразования файла " + path + "." + kept;
    case ConvertError::kBadByte:
      return "Недопустимый символ " + ShowByte(r.byte) + " во входном файле " + path + ": " +
             Where(r) +
             ". Файл должен содержать только целые числа, разделённые пробелами или "
             "переводами строк.";
    case ConvertError::kLoneSign:
      return "Знак без цифры сразу за ним во входном файле " + path + ": " + Where(r) + ".";
    case ConvertError::kOutputIsTerminal:
      return "Стандартный вывод — это терминал: звуковой файл на экран не выводится. "
             "Перенаправьте вывод в файл или в канал (> звук.wav, | aplay).";
    case ConvertError::kTooLarge:
      return "Слишком много чисел во входном файле " + path +
             ": звуковые данные не поместятся в файл WAV (предел около 4 ГиБ).";
  }
  return "";
}

}  // namespace quovel
