<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>quovel::FileDialogs</name>
    <message>
        <location filename="../file_dialogs.h" line="+28"/>
        <source>Выберите текстовый файл с числами</source>
        <translation>Choose a text file of numbers</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Текстовые файлы (*.txt);;Все файлы (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Сохранить звуковой файл WAV</source>
        <translation>Save the WAV sound file</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Звуковые файлы WAV (*.wav);;Все файлы (*)</source>
        <translation>WAV sound files (*.wav);;All files (*)</translation>
    </message>
</context>
<context>
    <name>quovel::PreviewWindow</name>
    <message>
        <location filename="../../preview/preview_window.cpp" line="+36"/>
        <source>Прослушивание: </source>
        <translation>Listening: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Слушать</source>
        <translation>Play</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>чтение формы волны...</source>
        <translation>reading the waveform...</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>готово к прослушиванию</source>
        <translation>ready to play</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>воспроизведение</source>
        <translation>playing</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>остановлено</source>
        <translation>stopped</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>воспроизведение закончено</source>
        <translation>playback finished</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>нет звукового устройства</source>
        <translation>no sound device</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>ошибка воспроизведения</source>
        <translation>playback error</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>звуковое устройство не принимает этот формат</source>
        <translation>the sound device does not take this format</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ошибка: </source>
        <translation>Error: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>моно</source>
        <translation>mono</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>стерео</source>
        <translation>stereo</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1 Гц; %2 бит; %3; длительность %4</source>
        <translation>%1 Hz; %2 bit; %3; length %4</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>%1 Гц; %2 бит с плавающей точкой; %3; длительность %4</source>
        <translation>%1 Hz; %2-bit float; %3; length %4</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>%1 каналов</source>
        <translation>%1 channels</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Прокрутка формы волны</source>
        <translation>Waveform scroll</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Время и значение под указателем</source>
        <translation>Time and value under the pointer</translation>
    </message>
</context>
<context>
    <name>quovel::QuovelApplication</name>
    <message>
        <location filename="../application.cpp" line="+57"/>
        <source>Неизвестная ошибка.</source>
        <translation>Unknown error.</translation>
    </message>
</context>
<context>
    <name>quovel::TForm1</name>
    <message>
        <location filename="../Unit1.cpp" line="+54"/>
        <source>Прослушать</source>
        <translation>Listen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Показать форму волны</source>
        <translation>Show the waveform</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Открыть папку</source>
        <translation>Open the folder</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Исходный файл: %1</source>
        <translation>Input file: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Будет создан %1 из %2</source>
        <translation>%1 will be created from %2</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Нажмите кнопку &quot;Старт&quot;, чтобы преобразовать %1</source>
        <translation>Press the &quot;Start&quot; button to convert %1</translation>
    </message>
    <message>
        <location filename="../drops.cpp" line="+16"/>
        <source>Перетащите только один файл.</source>
        <translation>Drop only one file.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Это папка, а не файл: %1</source>
        <translation>This is a folder, not a file: %1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Перетащите файл с этого компьютера.</source>
        <translation>Drop a file from this computer.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Не удаётся прочитать файл %1</source>
        <translation>Cannot read the file %1</translation>
    </message>
    <message>
        <location filename="../Unit1.cpp" line="+108"/>
        <source>Конец</source>
        <translation>End</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Помощь</source>
        <translation>Help</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Частота</source>
        <translation>Sample rate</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Другая…</source>
        <translation>Other…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>моно</source>
        <translation>mono</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>стерео</source>
        <translation>stereo</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Каналы</source>
        <translation>Channels</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Разрядность</source>
        <translation>Bits</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>8-бит</source>
        <translation>8-bit</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>16-бит</source>
        <translation>16-bit</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>24-бит</source>
        <translation>24-bit</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>32-бит</source>
        <translation>32-bit</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>32-плав</source>
        <translation>32-float</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>32-битные отсчёты с плавающей точкой: числа от −1 до 1</source>
        <translation>32-bit floating-point samples: numbers from −1 to 1</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Старт</source>
        <translation>Start</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Нажмите чтобы запустить</source>
        <translation>Press to start</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Состояние</source>
        <translation>Status</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Ход работы</source>
        <translation>Activity</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Quovel %1 © 2001, автор Quovel. Программа бесплатная. Обновления ищите на странице проекта Quovel</source>
        <translation>Quovel %1 © 2001 by Quovel. The program is free. Look for updates on the Quovel project page</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Предупреждение</source>
        <translation>Warning</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Исправить</source>
        <translation>Fix</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Значения…</source>
        <translation>Values…</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Значения</source>
        <translation>Values</translation>
    </message>
    <message>
        <location line="+115"/>
        <source>Укажите требуемое качество и нажмите кнопку &quot;Старт&quot;</source>
        <translation>Choose the quality you need and press the &quot;Start&quot; button</translation>
    </message>
    <message>
        <location line="+50"/>
        <source>Другая частота</source>
        <translation>Other rate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Частота, Гц (отсчётов в секунду):</source>
        <translation>Rate in Hz (samples per second):</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>ОК</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+51"/>
        <source>Программа уже сработала</source>
        <translation>The program has already run</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Хотите снова преобразовать?</source>
        <translation>Do you want to convert again?</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Нет</source>
        <translation>No</translation>
    </message>
    <message>
        <location line="+216"/>
        <source>Преобразовать как %1-битные отсчёты</source>
        <translation>Convert as %1-bit samples</translation>
    </message>
</context>
<context>
    <name>quovel::ValuesDialog</name>
    <message>
        <location filename="../values_dialog.cpp" line="+31"/>
        <location line="+5"/>
        <source>Значения</source>
        <translation>Values</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+105"/>
        <source>по байту на число</source>
        <translation>one byte a number</translation>
    </message>
    <message>
        <location line="-104"/>
        <source>по 2 байта на число</source>
        <translation>2 bytes a number</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>по 3 байта на число</source>
        <translation>3 bytes a number</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>по 4 байта на число</source>
        <translation>4 bytes a number</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>отсчёты без знака, N бит</source>
        <translation>unsigned N-bit readings</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>отсчёты со знаком, N бит</source>
        <translation>signed N-bit readings</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>числа от LO до HI</source>
        <translation>numbers from LO to HI</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>от наименьшего до наибольшего числа файла</source>
        <translation>from the file&apos;s smallest number to its largest</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Бит в отсчёте</source>
        <translation>Bits per reading</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>От</source>
        <translation>From</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>До</source>
        <translation>To</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Столбцы CSV:</source>
        <translation>CSV columns:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Столбцы CSV</source>
        <translation>CSV columns</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Номера столбцов</source>
        <translation>Column numbers</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>ОК</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Числа:</source>
        <translation>Numbers:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Бит в отсчёте:</source>
        <translation>Bits per reading:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>до</source>
        <translation>to</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>От:</source>
        <translation>From:</translation>
    </message>
    <message>
        <location line="+60"/>
        <source>по %1 байта на число</source>
        <translation>%1 bytes a number</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1-битные отсчёты без знака</source>
        <translation>unsigned %1-bit readings</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>%1-битные отсчёты со знаком</source>
        <translation>signed %1-bit readings</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>числа от %1 до %2</source>
        <translation>numbers from %1 to %2</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>числа от наименьшего до наибольшего в файле</source>
        <translation>numbers from the file&apos;s smallest to its largest</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>; столбцы %1</source>
        <translation>; columns %1</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Значения: %1</source>
        <translation>Values: %1</translation>
    </message>
</context>
<context>
    <name>quovel::WaveformView</name>
    <message>
        <location filename="../../preview/waveform_view.cpp" line="+21"/>
        <source>,</source>
        <comment>decimal separator</comment>
        <translation>.</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>%1 с</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Форма волны</source>
        <translation>Waveform</translation>
    </message>
    <message>
        <location line="+40"/>
        <source>Длительность %1</source>
        <translation>Duration %1</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>; пиковый уровень: %1</source>
        <translation>; peak level: %1</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>; на экране %1 – %2</source>
        <translation>; in view %1 – %2</translation>
    </message>
    <message>
        <location line="+295"/>
        <source>канал %1: %2</source>
        <translation>channel %1: %2</translation>
    </message>
</context>
<context>
    <name>quovel::help::HelpViewer</name>
    <message>
        <location filename="../../help/help_viewer.cpp" line="+92"/>
        <source>Не найден файл помощи: %1</source>
        <translation>Help file not found: %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Файл помощи %1 повреждён или не читается: %2.</source>
        <translation>The help file %1 is damaged or cannot be read: %2.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Помощь недоступна</source>
        <translation>Help is not available</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Раздел не найден</source>
        <translation>Topic not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>В файле помощи %1 нет раздела %2.</source>
        <translation>The help file %1 has no topic %2.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Помощь: Quovel</source>
        <translation>Help: Quovel</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Содержание</source>
        <translation>Contents</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Назад</source>
        <translation>Back</translation>
    </message>
</context>
</TS>
