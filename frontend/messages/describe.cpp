// The converter's reports in the user's words.
#include <string.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>

#include "frontend/messages/describe.h"

#include "frontend/messages/run_messages.h"

#include "convert/place/placement.h"
#include "text/language.h"

namespace quovel {
namespace {

// Turns the converter's result into sentences in the user's language. DescribeReport picks a
// message by the report's error code: a failure gives an explanation, a success gives its warnings
// or an empty string. ReadingsText covers the other side of a success, how the numbers were read
// and scaled, and gives nothing after an error. Both build on small helpers that quote paths, show
// bytes and positions, and translate an errno value into a reason. Texts pass through Tr, TrPlural
// and Fill, so the order of the values handed to Fill must match the order of the %s marks.
std::string SystemReason(int error) {
  switch (error) {
    // Zero means that no system call failed. The empty text makes WithReason leave out the colon
    // and the reason altogether.
    case 0:
      return "";
    case ENOENT:
      return Tr("файл или папка не найдены");
    case EACCES:
    case EPERM:
      return Tr("нет прав доступа");
    case EISDIR:
      return Tr("это папка, а не файл");
    case ENOTDIR:
      return Tr("часть пути не является папкой");
    case ENOSPC:
      return Tr("на диске нет места");
#ifdef EDQUOT  // not in Windows' C runtime, where a quota is a full disk
    case EDQUOT:
      return Tr("исчерпана дисковая квота");
#endif
    case EFBIG:
      return Tr("превышен допустимый размер файла");
    case EROFS:
      return Tr("файловая система доступна только для чтения");
    case ENAMETOOLONG:
      return Tr("слишком длинное имя файла");
    case ELOOP:
      return Tr("слишком много символических ссылок");
    case EIO:
      return Tr("ошибка ввода-вывода");
    case EPIPE:
      return Tr("получатель данных закрыл канал");
    case EMFILE:
      return Tr("у программы открыто слишком много файлов");
    case ENFILE:
      return Tr("в системе открыто слишком много файлов");
    case ENOMEM:
      return Tr("не хватает памяти");
    case ENXIO:
      return Tr("нет такого устройства или получателя");
    case ENODEV:
      return Tr("устройство не поддерживает такую операцию");
    case EBUSY:
      return Tr("устройство или ресурс заняты");
    case ETXTBSY:
      return Tr("файл занят: он исполняется");
    case EEXIST:
      return Tr("файл уже существует");
    case EXDEV:
      return Tr("файлы на разных файловых системах");
    case EMLINK:
      return Tr("слишком много ссылок на файл");
    case EBADF:
      return Tr("файл не открыт для записи");
    case EINVAL:
      return Tr("недопустимый аргумент системного вызова");
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so a case label of its own would be a
    // duplicate and would not compile there.
    case EAGAIN:
      return Tr("ресурс временно недоступен");
    // ENOTSUP is the same number as EOPNOTSUPP on Linux, so this label covers both there.
    case EOPNOTSUPP:
      return Tr("операция не поддерживается файловой системой");
#ifdef ESTALE
    // The guard keeps the switch compiling where the constant is not defined; such an error then
    // takes the default branch.
    case ESTALE:
      return Tr("файл на сетевом диске больше не доступен");
#endif
    case ETIMEDOUT:
      return Tr("истекло время ожидания");
    case ENOTCONN:
    case ECONNRESET:
      return Tr("соединение разорвано");
    default: {
      // Any other: its name, which a search finds in every language, rather than the
      // C library's English text inside a report in the user's language.
#ifdef __GLIBC__
      const char* name = strerrorname_np(error);
#else
      // Without glibc there is no portable call that gives the symbolic name, so the null pointer
      // selects the number below.
      const char* name = nullptr;
#endif
      // The null test matters with glibc too: strerrorname_np returns null for a number it does
      // not know. ECHILD would show as "ECHILD" with glibc and as its decimal number elsewhere.
      return Fill(Tr("системная ошибка %s"),
                  {name != nullptr ? std::string(name) : std::to_string(error)});
    }
  }
}

// "text: reason (call)." The call is named where the reason alone would not say which step
// of placing the output failed.
std::string WithReason(std::string text, int error, const std::string& call = "") {
  // With ENOENT, "Не удалось открыть входной файл «a.txt»" becomes "Не удалось открыть входной
  // файл «a.txt»: файл или папка не найдены."
  const std::string reason = SystemReason(error);
  if (!reason.empty())
    text += ": " + reason;
  // Callers that have no step to name leave the call empty, and the bracket is dropped. The
  // special value kUnnamedOpenCall is replaced by readable words; other values are shown as they
  // stand.
  if (!call.empty())
    text += Fill(Tr(" (вызов %s)"), {call == kUnnamedOpenCall ? Tr("open с O_TMPFILE") : call});
  // The full stop is added here and nowhere else, so callers must pass a text without one.
  // Anything they append afterwards has to bring its own leading space.
  return text + ".";
}

// "1 байт", "2 байта", "5 байт", in the language's plural forms.
std::string ByteCount(uint64_t n) {
  // TrPlural gives only the word, so the number is put in front here: 1 gives "1 байт", 4 gives "4
  // байта", 10 gives "10 байт".
  return std::to_string(n) + " " + TrPlural(n, "байт", "байта", "байт");
}

std::string Quoted(const std::string& path) {
  // The quotation marks are part of the translated text, so a language can use its own pair around
  // the path.
  return Fill(Tr("«%s»"), {path});
}

// Visible ASCII is shown both ways: 'x' gives "0x78 ('x')". A space, a control character or a byte
// from 0x7F up gives the hex form alone, because a lone byte of a UTF-8 sequence would make the
// report itself invalid UTF-8.
std::string ShowByte(uint8_t byte) {
  // The longest result has 10 characters and a terminating zero, so the buffer has room to spare.
  char buf[32];
  if (byte >= 0x21 && byte < 0x7F) {
    std::snprintf(buf, sizeof buf, "0x%02X ('%c')", byte, byte);
  } else {
    std::snprintf(buf, sizeof buf, "0x%02X", byte);
  }
  return buf;
}

// The input is the process's standard input ("-"), named as such rather than by the
// system's name for it.
bool FromStandardInput(const ConvertReport& r) {
  // The test compares the text of the path, so the report must carry exactly this name for the
  // standard input wordings to be chosen. A user who types this path gets them as well.
  return r.path == "/dev/stdin";
}

// Gives a place such as "строка 3, позиция 5, байт 27 от начала файла". It has no full stop, since
// callers put it in the middle or at the end of their own sentence.
std::string Where(const ConvertReport& r) {
  std::string text;
  // A line number of zero means that no line is known; the byte offset is then the whole answer.
  // The first part ends in a comma and a space so that the offset can follow directly.
  if (r.line > 0) {
    text = Fill(Tr("строка %s, позиция %s, "), {std::to_string(r.line), std::to_string(r.column)});
  }
  return text +
         Fill(FromStandardInput(r) ? Tr("байт %s от начала ввода") : Tr("байт %s от начала файла"),
              {std::to_string(r.offset)});
}

// A number as the user would write it: shortest form, "0.5", "3.3", "-1".
std::string ShowNumber(double v) {
  // The shortest form of a double takes at most 24 characters, so the conversion cannot run out of
  // room and its error code is not looked at.
  char buf[64];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating zero, so the end pointer must set the length. It also ignores
  // the locale: the decimal mark is a point in every language.
  return std::string(buf, r.ptr);
}

// The text's first letter as a capital: a Latin or a Russian one (in UTF-8).
void CapitalFirst(std::string& text) {
  // Unsigned bytes are needed for the comparisons below: where plain char is signed, 0xD0 would
  // read as a negative number and the Russian branches would never match.
  auto* b = reinterpret_cast<unsigned char*>(text.data());
  if (text.empty())
    return;
  // Only the first letter changes, and its length in bytes stays the same, so the text is edited
  // in place. A text that begins with a digit, a quotation mark or a letter outside the tested
  // ranges is left alone.
  if (b[0] >= 'a' && b[0] <= 'z') {
    b[0] = static_cast<unsigned char>(b[0] - 32);
  } else if (text.size() >= 2 && b[0] == 0xD0 && b[1] >= 0xB0 && b[1] <= 0xBF) {
    // The capitals lie 0x20 lower under the same lead byte: "п" is D0 BF and becomes D0 9F, "П".
    b[1] = static_cast<unsigned char>(b[1] - 0x20);  // а..п
  } else if (text.size() >= 2 && b[0] == 0xD1 && b[1] >= 0x80 && b[1] <= 0x8F) {
    // These small letters have another lead byte than their capitals, so both bytes change: "р" is
    // D1 80 and becomes D0 A0, "Р"; "я" is D1 8F and becomes D0 AF, "Я".
    b[0] = 0xD0;  // р..я
    b[1] = static_cast<unsigned char>(b[1] + 0x20);
  }
}

// A value other than the three named characters is described as spaces, so a new kind of separator
// needs its own case here or it will be reported wrongly.
std::string SeparatorWords(uint8_t separator) {
  switch (separator) {
    case ',':
      return Tr("запятая");
    case ';':
      return Tr("точка с запятой (десятичная запятая допустима)");
    case '\t':
      return Tr("табуляция");
    default:
      return Tr("пробелы");
  }
}

}  // namespace

std::string ReadingsText(const ConvertReport& r) {
  // An error has its own text from DescribeReport, so the two never describe the same failed run
  // together.
  if (!r.readings || r.error != ConvertError::kNone)
    return "";
  const SampleMap& m = r.map;
  // The two widths are easily swapped: bits is the width of the samples written, n the width of
  // the numbers as read. Reading 8-bit numbers into 16-bit samples gives n = "8" and bits = "16".
  const std::string bits = std::to_string(m.sampleBits);
  const std::string n = std::to_string(m.readingBits);
  std::string text;
  // Both branches go through the same readings. The float texts name the 32-bit float format and
  // take no target width, so they have one value fewer to fill in.
  if (m.floatSamples) {
    switch (m.reading) {
      case Reading::kPlain:
        text = Tr("числа записаны 32-битными отсчётами с плавающей точкой");
        break;
      case Reading::kUnsigned:
        text = Fill(Tr("%s-битные отсчёты центрированы и записаны 32-битными отсчётами с "
                       "плавающей точкой"),
                    {n});
        break;
      case Reading::kSigned:
        text =
            Fill(Tr("%s-битные отсчёты со знаком записаны 32-битными отсчётами с плавающей точкой"),
                 {n});
        break;
      case Reading::kRange:
        text = Fill(Tr("значения от %s до %s записаны 32-битными отсчётами с плавающей точкой"),
                    {ShowNumber(m.low), ShowNumber(m.high)});
        break;
      case Reading::kAuto:
        text = Fill(Tr("значения от %s до %s (наименьшее и наибольшее в файле) записаны "
                       "32-битными отсчётами с плавающей точкой"),
                    {ShowNumber(m.low), ShowNumber(m.high)});
        break;
    }
  } else {
    switch (m.reading) {
      // Plain whole numbers written as whole samples need no remark. The text stays empty, and the
      // function may end up returning nothing.
      case Reading::kPlain:
        break;
      case Reading::kUnsigned:
        text = Fill(Tr("%s-битные отсчёты центрированы и масштабированы до %s бит"), {n, bits});
        break;
      case Reading::kSigned:
        text = Fill(Tr("%s-битные отсчёты со знаком масштабированы до %s бит"), {n, bits});
        break;
      case Reading::kRange:
        text = Fill(Tr("значения от %s до %s масштабированы до %s бит"),
                    {ShowNumber(m.low), ShowNumber(m.high), bits});
        break;
      // Same numbers as for a given range, but the wording says that they were found in the file,
      // since the user did not choose them.
      case Reading::kAuto:
        text = Fill(Tr("значения от %s до %s (наименьшее и наибольшее в файле) масштабированы "
                       "до %s бит"),
                    {ShowNumber(m.low), ShowNumber(m.high), bits});
        break;
    }
  }
  // The separator goes in only when something is already there, so whichever part comes first
  // starts the sentence. Parts must therefore be written in lower case and without a full stop.
  auto add = [&text](const std::string& part) {
    if (!text.empty())
      text += "; ";
    text += part;
  };
  if (r.uniform)
    add(Tr("все значения одинаковы, записана тишина"));
  // Zero columns means that the input was not read as a table, and then the separator has no
  // meaning either.
  if (r.columns > 0) {
    add(Fill(Tr("столбцов %s, разделитель — %s"),
             {std::to_string(r.columns), SeparatorWords(r.separator)}));
  }
  if (r.headerSkipped)
    add(Fill(Tr("строка заголовка %s пропущена"), {std::to_string(r.headerLine)}));
  if (r.clipped > 0) {
    const std::string count = std::to_string(r.clipped);
    // The line is preferred because it is easier to find in an editor; a line of zero means it is
    // not known, and the byte offset stands in, worded as approximate.
    const std::string where =
        r.clippedLine > 0 ? Fill(Tr("первый — в строке %s"), {std::to_string(r.clippedLine)})
                          : Fill(Tr("первый — около байта %s от начала файла"),
                                 {std::to_string(r.clippedOffset)});
    add(Fill(TrPlural(r.clipped, "%s отсчёт вне диапазона обрезан (%s)",
                      "%s отсчёта вне диапазона обрезаны (%s)",
                      "%s отсчётов вне диапазона обрезаны (%s)"),
             {count, where}));
  }
  // Without this test an ordinary run would report a lone full stop.
  if (text.empty())
    return "";
  // Done once all parts are joined, because only now is it known which of them comes first.
  CapitalFirst(text);
  return text + ".";
}

// Lets other source files use the same reasons; the helper itself is in the unnamed namespace and
// cannot be reached from outside. Zero gives an empty string here too.
std::string SystemReasonText(int error) {
  return SystemReason(error);
}

std::string DescribeReport(const ConvertReport& r) {
  // The quoted name suits files. For standard input it would show the system's device name, so
  // several cases below test for that first and use a wording without a path.
  const std::string path = Quoted(r.path);
  // Said only where it is true: there was a file to replace, and it was not written in place
  // (a device or pipe holds what reached it).
  const std::string kept =
      r.outputKept && r.outputExisted ? Tr(" Прежний файл оставлен без изменений.") : "";
  // Most cases return a finished message. Where a message ends with the note about the old file,
  // that note is either empty or begins with a space, so it can simply be appended after the full
  // stop.
  switch (r.error) {
    case ConvertError::kNone: {
      std::string warnings;
      // Line breaks stand between warnings and not after the last one, so the caller decides how
      // the text ends.
      auto warn = [&](const std::string& text) {
        if (!warnings.empty())
          warnings.push_back('\n');
        warnings.append(Fill(Tr("Предупреждение: %s"), {text}));
      };
      // With frames of 4 bytes and 10 bytes of data, two frames are whole and 2 bytes are left
      // over. The file is still written, so this is a warning and not an error.
      if (r.partialFrame) {
        warn(Fill(Tr("размер звуковых данных (%s) не кратен размеру кадра выбранного качества "
                     "(%s); многие проигрыватели отбросят последний неполный кадр."),
                  {ByteCount(r.dataBytes), ByteCount(r.format.blockAlign)}));
      }
      // The count and the first position are both given, so that the user can check one place
      // before changing the line ends of the whole file.
      if (r.joinedCrs > 0) {
        warn(Fill(
            Tr("%s (мест: %s, первое — байт %s от начала файла): строки, вероятно, "
               "кончаются одним CR; замените его на LF."),
            {Tr(kJoinedCrText), std::to_string(r.joinedCrs), std::to_string(r.firstJoinedCr)}));
      }
      return warnings;
    }
    case ConvertError::kBadQuality:
      return FilesUntouched(
          Fill(Tr("Неверный номер качества %s (допустимы 0–15): частота, стерео или 16 бит "
                  "указаны в командной строке больше одного раза."),
               {std::to_string(r.quality)}));
    case ConvertError::kBadFormat:
      return FilesUntouched(
          Fill(Tr("Такой формат в заголовке WAV не записать: частота %s Гц, каналов %s, %s бит, "
                  "байт на число %s."),
               {std::to_string(r.format.sampleRate), std::to_string(r.format.channels),
                std::to_string(r.format.bitsPerSample), std::to_string(r.valueBytes)}));
    case ConvertError::kInputOpen:
      // No call is passed: the sentence already says that opening failed, so the reason is enough.
      return WithReason(Fill(Tr("Не удалось открыть входной файл %s"), {path}), r.sysError);
    case ConvertError::kInputIsDirectory:
      return Fill(Tr("Входной файл %s — это папка, а не текстовый файл."), {path});
    case ConvertError::kInputRead:
      if (FromStandardInput(r))
        return WithReason(Tr("Ошибка чтения стандартного ввода"), r.sysError);
      return WithReason(Fill(Tr("Ошибка чтения входного файла %s"), {path}), r.sysError);
    case ConvertError::kInputNotRewindable:
      // A second pass is needed for one of two reasons, and the advice differs. The automatic
      // range is tested first because the user can avoid that pass by giving the range.
      if (r.map.reading == Reading::kAuto) {
        return Fill(Tr("Входной файл %s нельзя прочитать второй раз, а /in:auto читает его "
                       "дважды: сначала ищет наименьшее и наибольшее число. Укажите диапазон "
                       "(/in:LO..HI) или обычный файл."),
                    {path});
      }
      return Fill(Tr("Входной файл %s нельзя прочитать второй раз, а для записи в устройство "
                     "или канал нужны два прохода."),
                  {path});
    case ConvertError::kSameFile:
      return Fill(Tr("Входной и выходной файл — один и тот же файл %s: запись уничтожила бы "
                     "исходные данные."),
                  {path});
    case ConvertError::kNoOutputName:
      return Tr("Не указано имя выходного файла.");
    case ConvertError::kOutputNotWav:
      return Fill(Tr("%s — не файл WAV; он оставлен без изменений."), {path});
    case ConvertError::kUnsafeLink:
      return FilesUntouched(
          Fill(Tr("Символическая ссылка %s лежит в общей папке и принадлежит другому "
                  "пользователю: по ней программа не пишет (так же ядро не даёт открыть её)."),
               {path}));
    case ConvertError::kOutputCreate:
      return WithReason(Fill(Tr("Не удалось создать выходной файл %s"), {path}), r.sysError,
                        r.call);
    case ConvertError::kTemporaryCreate:
      return WithReason(
                 Fill(Tr("Не удалось создать временный файл в папке выходного файла %s"), {path}),
                 r.sysError, r.call) +
             kept;
    case ConvertError::kOutputWrite:
      return WithReason(Fill(Tr("Ошибка записи выходного файла %s"), {path}), r.sysError, r.call) +
             kept;
    // Failing to flush and failing to close mean the same to the user, that the data may not have
    // reached the disk; the name of the call tells them apart.
    case ConvertError::kOutputSync:
    case ConvertError::kOutputClose:
      return WithReason(Fill(Tr("Не удалось сохранить на диск выходной файл %s"), {path}),
                        r.sysError, r.call) +
             kept;
    case ConvertError::kOutputReplace:
      return WithReason(Fill(Tr("Не удалось заменить выходной файл %s"), {path}), r.sysError,
                        r.call) +
             kept;
    case ConvertError::kOutOfMemory:
      return Fill(Tr("Не хватает памяти для преобразования файла %s."), {path}) + kept;
    case ConvertError::kBadByte: {
      // What the text may hold: whole numbers as designed; decimals too under /in: and
      // /float; with /col:, fields of a table.
      std::string may;
      // The order matters: a table is tested first, so table input gets the field wording even
      // when decimals are allowed. If neither applies, the text stays empty and the messages below
      // use their built-in sentence about whole numbers.
      if (r.columns > 0)
        may =
            Tr(" Каждая строка должна быть записью таблицы: числа в полях, разделённых "
               "запятой, точкой с запятой, табуляцией или пробелами.");
      else if (TakesDecimals(r.map))
        may =
            Tr(" Числа (целые или десятичные с точкой) должны быть разделены пробелами или "
               "переводами строк.");
      // Two sources and two kinds of explanation make four messages. The explanation in may begins
      // with a space, since it follows a finished sentence.
      if (FromStandardInput(r)) {
        if (!may.empty())
          return Fill(Tr("Недопустимый символ %s на стандартном вводе: %s."),
                      {ShowByte(r.byte), Where(r)}) +
                 may;
        return Fill(Tr("Недопустимый символ %s на стандартном вводе: %s. Текст должен содержать "
                       "только целые числа, разделённые пробелами или переводами строк."),
                    {ShowByte(r.byte), Where(r)});
      }
      if (!may.empty())
        return Fill(Tr("Недопустимый символ %s во входном файле %s: %s."),
                    {ShowByte(r.byte), path, Where(r)}) +
               may;
      return Fill(Tr("Недопустимый символ %s во входном файле %s: %s. Файл должен содержать "
                     "только целые числа, разделённые пробелами или переводами строк."),
                  {ShowByte(r.byte), path, Where(r)});
    }
    case ConvertError::kLoneSign:
      if (FromStandardInput(r))
        return Fill(Tr("Знак без цифры сразу за ним на стандартном вводе: %s."), {Where(r)});
      return Fill(Tr("Знак без цифры сразу за ним во входном файле %s: %s."), {path, Where(r)});
    case ConvertError::kOutputIsTerminal:
      if (r.path == "/dev/stdout" || r.path == "-") {
        return Tr(
            "Стандартный вывод — это терминал: звуковой файл на экран не выводится. "
            "Перенаправьте вывод в файл или в канал (> звук.wav, | aplay).");
      }
      // For an ordinary path the terminal is named, because the user may not realise that the
      // given name leads to one.
      return Fill(Tr("Выходной файл %s — это терминал: звуковой файл на экран не выводится. "
                     "Файлы не тронуты."),
                  {path});
    case ConvertError::kOutputNotWritable:
      if (r.path == "/dev/stdout")
        return Tr(
            "Стандартный вывод открыт только для чтения: писать в него нельзя. Файлы не "
            "тронуты.");
      return Fill(Tr("Выходной файл %s открыт только для чтения: писать в него нельзя. Файлы "
                     "не тронуты."),
                  {path});
    case ConvertError::kForeignFile:
      return Fill(Tr("Файл %s лежит в общей папке и принадлежит другому пользователю: в чужой "
                     "файл или канал там программа не пишет. Файлы не тронуты."),
                  {path});
    case ConvertError::kOutputHardLinked:
      return Fill(Tr("У выходного файла %s есть и другие имена (жёсткие ссылки): замена "
                     "отделила бы это имя от них, а запись поверх изменила бы файл под всеми "
                     "именами. Удалите это имя или выберите другое. Файлы не тронуты."),
                  {path});
    case ConvertError::kOutputNoReader:
      return Fill(Tr("Канал %s никто не читает: сначала запустите программу, которая его "
                     "читает. Файлы не тронуты."),
                  {path});
    case ConvertError::kInputSpool: {
      // The folder is named, and the variable that chooses it.
      const std::string folder = Quoted(r.folder);
#ifdef _WIN32
      // The message names the variable that moves the temporary folder, which differs by system;
      // naming the wrong one would send the user to a setting without effect.
      const std::string variable = "TMP";
#else
      const std::string variable = "TMPDIR";
#endif
      if (FromStandardInput(r)) {
        // WithReason must be the inner call: it closes the sentence with its full stop, and
        // FilesUntouched receives finished sentences throughout this function.
        return FilesUntouched(WithReason(Fill(Tr("Не удалось сохранить текст стандартного "
                                                 "ввода, чтобы прочитать его дважды, во "
                                                 "временной папке %s (её задаёт %s)"),
                                              {folder, variable}),
                                         r.sysError, r.call));
      }
      return FilesUntouched(
          WithReason(Fill(Tr("Не удалось сохранить текст входного файла %s, чтобы прочитать "
                             "его дважды, во временной папке %s (её задаёт %s)"),
                          {path, folder, variable}),
                     r.sysError, r.call));
    }
    case ConvertError::kNotFinite:
      if (FromStandardInput(r)) {
        return Fill(Tr("Бесконечность или «не число» (inf, nan) на стандартном вводе: %s. "
                       "Отсчёт должен быть конечным числом."),
                    {Where(r)});
      }
      return Fill(Tr("Бесконечность или «не число» (inf, nan) во входном файле %s: %s. Отсчёт "
                     "должен быть конечным числом."),
                  {path, Where(r)});
    case ConvertError::kMissingColumn:
      if (FromStandardInput(r)) {
        return Fill(Tr("В строке %s стандартного ввода нет столбца, указанного в /col (или он "
                       "пуст)."),
                    {std::to_string(r.line)});
      }
      // Only the line is given, not a byte position: a column that is absent has no byte to point
      // at.
      return Fill(Tr("В строке %s входного файла %s нет столбца, указанного в /col (или он "
                     "пуст)."),
                  {std::to_string(r.line), path});
    case ConvertError::kReadingTooLong:
      if (FromStandardInput(r)) {
        return Fill(Tr("Слишком длинное число или строка на стандартном вводе (больше 1 МиБ): %s."),
                    {Where(r)});
      }
      return Fill(Tr("Слишком длинное число или строка во входном файле %s (больше 1 МиБ): %s."),
                  {path, Where(r)});
    case ConvertError::kBadReading:
      return FilesUntouched(Tr("Такие параметры чтения чисел не применить к выбранному качеству."));
    case ConvertError::kTooLarge:
      if (FromStandardInput(r)) {
        return Tr(
            "Слишком много чисел на стандартном вводе: звуковые данные не поместятся в "
            "файл WAV (предел около 4 ГиБ).");
      }
      // The limit comes from the WAV header, whose size fields are 32 bits wide and cannot count
      // past 4 GiB.
      return Fill(Tr("Слишком много чисел во входном файле %s: звуковые данные не поместятся в "
                     "файл WAV (предел около 4 ГиБ)."),
                  {path});
  }
  // Reached only for an error value without a case above. The switch has no default, so a new
  // error code needs its own case or the user sees an empty message.
  return "";
}

}  // namespace quovel
