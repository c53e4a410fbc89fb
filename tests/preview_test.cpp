// The preview window on Qt's offscreen platform, with no sound server to reach: the waveform
// widget's pixels for known signals, the window's texts and keys, a click on the waveform, the
// data stream the sound device is fed from, a broken file; and the main window's context menu
// and Ctrl+P that open it.
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/preview/preview_window.h"
#include "frontend/preview/waveform_view.h"
#include "frontend/window/Unit1.h"
#include "frontend/window/application.h"
#include "named_control.h"
#include "wav/wav_header.h"

using quovel::PeakResult;
using quovel::PreviewWindow;
using quovel::WaveformView;

namespace {

// The most memory the process has held so far (VmHWM), in KiB.
qint64 PeakMemoryKb() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return -1;
}

// A WAV file of the program's own kind: quality `quality`, `frames` frames, each sample
// `sample(frame, channel)` (raw: 0..255 for 8 bits, -32768..32767 for 16).
QByteArray ProgramWav(int quality, int frames, const std::function<int(int, int)>& sample) {
  const quovel::QualityFormat& f = quovel::kQualityTable[size_t(quality)];
  QByteArray data;
  for (int i = 0; i < frames; ++i) {
    for (int ch = 0; ch < f.channels; ++ch) {
      const int v = sample(i, ch);
      data += char(v & 0xFF);
      if (f.bitsPerSample == 16)
        data += char(v >> 8 & 0xFF);
    }
  }
  const quovel::WavHeader h = quovel::MakeWavHeader(quality, uint32_t(data.size()));
  return QByteArray(reinterpret_cast<const char*>(h.data()), qsizetype(h.size())) + data;
}

// A PCM WAV file of any width: `frames` frames at `rate`, each sample `sample(frame, channel)`
// (raw: 0..255 for 8 bits, signed for the others).
QByteArray PcmWav(uint32_t rate, uint16_t channels, uint16_t bits, int frames,
                  const std::function<int64_t(int, int)>& sample) {
  QByteArray data;
  for (int i = 0; i < frames; ++i) {
    for (int ch = 0; ch < channels; ++ch) {
      const int64_t v = sample(i, ch);
      for (int b = 0; b < bits / 8; ++b)
        data += char(v >> (8 * b) & 0xFF);
    }
  }
  const quovel::WavHeader h =
      quovel::MakeWavHeader(quovel::MakeFormat(rate, channels, bits), uint32_t(data.size()));
  return QByteArray(reinterpret_cast<const char*>(h.data()), qsizetype(h.size())) + data;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// The rows of column x of lane `lane` that are in the wave's colour.
QList<int> WaveRows(const QImage& image, const QRect& lane, int x) {
  QList<int> rows;
  for (int y = lane.top(); y <= lane.bottom(); ++y) {
    if (image.pixelColor(x, y) == WaveformView::kWaveColor)
      rows << y - lane.top();
  }
  return rows;
}

}  // namespace

class PreviewTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

  QString File(const QString& name) const { return dir_.filePath(name); }
  static void WaitForHeader(PreviewWindow& w) {
    if (!w.HeaderRead()) {
      QSignalSpy ready(&w, &PreviewWindow::headerReady);
      QVERIFY(ready.wait(10000));
    }
  }
  static void WaitForPeaks(PreviewWindow& w) {
    if (!w.PeaksRead()) {
      QSignalSpy ready(&w, &PreviewWindow::peaksReady);
      QVERIFY(ready.wait(10000));
    }
  }

 private slots:
  void initTestCase() {
    quovel::PrepareApplication();
    QVERIFY(dir_.isValid());
  }

  // Every pixel column of every lane, for a signal with the same peaks all along.
  void waveformColumns_data() {
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("low");   // raw sample of the even frames
    QTest::addColumn<int>("high");  // raw sample of the odd frames
    QTest::addColumn<int>("firstRow");
    QTest::addColumn<int>("lastRow");  // -1: the lane's last row
    // Lanes of 100 rows (0..99): full scale +1 at row 0, -1 at row 99, silence at row 50
    // (49.5 rounded away from zero).
    QTest::newRow("16-bit mono full-scale square") << 1 << -32768 << 32767 << 0 << -1;
    QTest::newRow("16-bit stereo full-scale square") << 3 << -32768 << 32767 << 0 << -1;
    QTest::newRow("8-bit mono full-scale square") << 0 << 0 << 255 << 0 << -1;
    QTest::newRow("8-bit stereo full-scale square") << 2 << 0 << 255 << 0 << -1;
    QTest::newRow("16-bit silence") << 3 << 0 << 0 << 50 << 50;
    QTest::newRow("8-bit silence is 128") << 2 << 128 << 128 << 50 << 50;
    QTest::newRow("16-bit half scale up") << 1 << 16384 << 16384 << 25 << 25;
    QTest::newRow("8-bit half scale down") << 0 << 64 << 64 << 74 << 74;
    QTest::newRow("16-bit positive half") << 3 << 0 << 32767 << 0 << 50;
  }
  void waveformColumns() {
    QFETCH(int, quality);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(int, firstRow);
    QFETCH(int, lastRow);
    const QString path = File("wave.wav");
    // 20000 frames over 8192 columns and 400 pixels: each pixel holds both kinds of frame.
    WriteFile(path, ProgramWav(quality, 20000, [&](int i, int) { return i % 2 ? high : low; }));
    const quovel::WavInfo info = quovel::ReadWavInfo(path.toStdString());
    QVERIFY(info.ok);
    WaveformView view;
    const int lanes = info.format.channels;
    view.resize(400,
                lanes * 100 + (lanes - 1) * WaveformView::kLaneGap + WaveformView::kRulerHeight);
    view.SetFormat(info.format);
    view.SetPeaks(quovel::ReadPeaks(path.toStdString(), 8192));
    QVERIFY(view.HasPeaks());
    const QImage image = view.grab().toImage();
    for (int lane = 0; lane < lanes; ++lane) {
      const QRect rect = view.LaneRect(lane);
      QCOMPARE(rect.height(), 100);
      QList<int> expected;
      for (int y = firstRow; y <= (lastRow < 0 ? 99 : lastRow); ++y)
        expected << y;
      for (int x = 0; x < view.width(); ++x) {
        const QList<int> rows = WaveRows(image, rect, x);
        if (rows != expected) {
          QFAIL(qPrintable(QString("lane %1 column %2: rows %3..%4 (%5 of them)")
                               .arg(lane)
                               .arg(x)
                               .arg(rows.value(0, -1))
                               .arg(rows.value(rows.size() - 1, -1))
                               .arg(rows.size())));
        }
      }
    }
    // Below the lanes, the ruler: no wave there.
    QCOMPARE(WaveRows(image,
                      QRect(0, view.height() - WaveformView::kRulerHeight, 400,
                            WaveformView::kRulerHeight),
                      200),
             QList<int>{});
  }

  // One second of square wave, then one of silence: the left half of the picture full,
  // the right half a line at the centre. The cursor is a red column where it is set.
  void waveformFollowsTheSignalAndShowsTheCursor() {
    const QString path = File("half.wav");
    WriteFile(path, ProgramWav(1, 16000, [](int i, int) {
                return i >= 8000 ? 0 : i % 2 ? 32767 : -32768;
              }));
    const quovel::WavInfo info = quovel::ReadWavInfo(path.toStdString());
    WaveformView view;
    view.resize(400, 100 + WaveformView::kRulerHeight);
    view.SetFormat(info.format);
    view.SetPeaks(quovel::ReadPeaks(path.toStdString(), 8192));
    view.SetCursorSeconds(1.5);
    const QImage image = view.grab().toImage();
    const QRect lane = view.LaneRect(0);
    QCOMPARE(WaveRows(image, lane, 10).size(), 100);
    QCOMPARE(WaveRows(image, lane, 199).size(), 100);
    QCOMPARE(WaveRows(image, lane, 201), QList<int>{50});
    QCOMPARE(WaveRows(image, lane, 390), QList<int>{50});
    QCOMPARE(image.pixelColor(300, 10), WaveformView::kCursorColor);
    QCOMPARE(image.pixelColor(301, 10), WaveformView::kLaneColor);
    QCOMPARE(view.XOf(1.5), 300);
    QCOMPARE(view.SecondsAt(100), 0.5);
  }

  void windowTextsAndNoSoundDevice() {
    const QString path = File("out.wav");
    WriteFile(path, ProgramWav(3, 8000, [](int i, int ch) { return ch ? -i : i; }));
    PreviewWindow w(path.toStdString());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QString("Прослушивание: out.wav"));
    WaitForHeader(w);
    QCOMPARE(Named<QLabel>(w, "LabelInfo")->text(),
             QString("8000 Гц; 16 бит; стерео; длительность 1,000 с"));
    WaitForPeaks(w);
    QVERIFY(Named<WaveformView>(w, "Waveform")->HasPeaks());
    QCOMPARE(Named<QLabel>(w, "LabelStatus")->text(), QString("готово к прослушиванию"));
    QVERIFY(!Named<QProgressBar>(w, "ProgressBar")->isVisible());
    QCOMPARE(Named<QPushButton>(w, "ButtonPlay")->text(), QString("Слушать"));

    // No sound server: each way of starting says so and plays nothing.
    QSignalSpy ended(&w, &PreviewWindow::playbackEnded);
    QTest::mouseClick(Named<QPushButton>(w, "ButtonPlay"), Qt::LeftButton);
    QCOMPARE(Named<QLabel>(w, "LabelStatus")->text(), QString("нет звукового устройства"));
    QVERIFY(!w.IsPlaying());
    QCOMPARE(Named<QPushButton>(w, "ButtonPlay")->text(), QString("Слушать"));
    Named<QLabel>(w, "LabelStatus")->clear();
    QTest::keyClick(&w, Qt::Key_Space);
    QCOMPARE(Named<QLabel>(w, "LabelStatus")->text(), QString("нет звукового устройства"));
    Named<QLabel>(w, "LabelStatus")->clear();
    QTest::mouseClick(Named<WaveformView>(w, "Waveform"), Qt::LeftButton, {},
                      QPoint(Named<WaveformView>(w, "Waveform")->width() / 2, 20));
    QCOMPARE(Named<QLabel>(w, "LabelStatus")->text(), QString("нет звукового устройства"));
    QCOMPARE(ended.count(), 3);
    QVERIFY(Named<WaveformView>(w, "Waveform")->CursorSeconds() == std::nullopt);

    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.isVisible());
  }

  void clickOnTheWaveformNamesItsTime() {
    const QString path = File("click.wav");
    WriteFile(path, ProgramWav(0, 16000, [](int, int) { return 128; }));  // 2 s
    PreviewWindow w(path.toStdString());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    WaitForHeader(w);
    QSignalSpy clicked(Named<WaveformView>(w, "Waveform"), &WaveformView::clickedAt);
    const int width = Named<WaveformView>(w, "Waveform")->width();
    QTest::mouseClick(Named<WaveformView>(w, "Waveform"), Qt::LeftButton, {},
                      QPoint(width / 4, 10));
    QTest::mouseClick(Named<WaveformView>(w, "Waveform"), Qt::RightButton, {},
                      QPoint(width / 2, 10));  // not a seek
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toDouble(), 2.0 * (width / 4) / width);
  }

  // Zoomed in past a frame a column: each sample a step at its own row across the columns it
  // spans, read from the file for the range in view. Lanes of 100 rows, 400 columns.
  void zoomedInEachSampleIsAStepAtItsRow_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("first");
    QTest::addColumn<double>("span");    // frames asked to be in view
    QTest::addColumn<int>("perSample");  // the columns a sample takes
    QTest::newRow("16-bit mono, 8 columns a sample") << 1 << 16 << 100 << 50.0 << 8;
    QTest::newRow("8-bit stereo, the deepest zoom") << 2 << 8 << 37 << 12.5 << 32;
    QTest::newRow("24-bit mono, 5 columns a sample") << 1 << 24 << 3 << 80.0 << 5;
    QTest::newRow("32-bit stereo, a column a sample") << 2 << 32 << 10 << 400.0 << 1;
    QTest::newRow("16-bit mono, past the deepest zoom") << 1 << 16 << 500 << 2.0 << 32;
  }
  void zoomedInEachSampleIsAStepAtItsRow() {
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(int, first);
    QFETCH(double, span);
    QFETCH(int, perSample);
    const int64_t full = int64_t(1) << (bits - 1);
    // A zigzag over the whole scale: neighbours far apart, channels apart.
    const auto value = [&](int i, int ch) { return ((i * 37 + ch * 53) % 200 - 100) * full / 100; };
    const QString path = File("steps.wav");
    WriteFile(path, PcmWav(8000, uint16_t(channels), uint16_t(bits), 1000,
                           [&](int i, int ch) { return value(i, ch) + (bits == 8 ? 128 : 0); }));
    PreviewWindow w(path.toStdString());
    WaveformView* view = Named<WaveformView>(w, "Waveform");
    view->setFixedSize(
        400, channels * 100 + (channels - 1) * WaveformView::kLaneGap + WaveformView::kRulerHeight);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    WaitForPeaks(w);
    QSignalSpy detail(&w, &PreviewWindow::detailReady);
    view->SetVisibleRange(uint64_t(first), span);
    QCOMPARE(view->FirstFrame(), uint64_t(first));
    QCOMPARE(view->Span(), 400.0 / perSample);
    while (!view->DetailInView())
      QVERIFY(detail.wait(10000));
    const QImage image = view->grab().toImage();
    for (int ch = 0; ch < channels; ++ch) {
      const QRect lane = view->LaneRect(ch);
      QCOMPARE(lane.height(), 100);
      for (int x = 0; x < 400; ++x) {
        const int sample = first + x / perSample;
        const int row = int(std::lround((1.0 - double(value(sample, ch)) / full) * 49.5));
        const QList<int> rows = WaveRows(image, lane, x);
        if (rows != QList<int>{row})
          QFAIL(qPrintable(QString("channel %1 column %2 (sample %3): rows %4..%5 (%6), not %7")
                               .arg(ch)
                               .arg(x)
                               .arg(sample)
                               .arg(rows.value(0, -1))
                               .arg(rows.value(rows.size() - 1, -1))
                               .arg(rows.size())
                               .arg(row)));
      }
    }
  }

  // The time and the value under the pointer, in the readout under the waveform: a sample's
  // share of full scale and its value as the file holds it; a column's smallest and largest
  // where it holds many; only the time on the ruler.
  void readoutUnderThePointer_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("span");  // from frame 8000; 0: the whole file
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("lane");  // -1: the ruler
    QTest::addColumn<QString>("readout");
    QTest::newRow("16-bit, a sample, lane 1")
        << 16 << 2 << 50.0 << 20 << 0 << QString("1,00025 с; канал 1: −0,50 (−16384)");
    QTest::newRow("16-bit, the next but one sample")
        << 16 << 2 << 50.0 << 37 << 0 << QString("1,00050 с; канал 1: 0,25 (8192)");
    QTest::newRow("16-bit, a sample, lane 2")
        << 16 << 2 << 50.0 << 20 << 1 << QString("1,00025 с; канал 2: −1,00 (−32768)");
    QTest::newRow("16-bit, on the ruler") << 16 << 2 << 50.0 << 20 << -1 << QString("1,00025 с");
    QTest::newRow("16-bit, the whole file: a column of 40 frames")
        << 16 << 2 << 0.0 << 200 << 0 << QString("1,000 с; канал 1: −0,50…0,25");
    QTest::newRow("8-bit, a sample: the byte as the file holds it")
        << 8 << 1 << 50.0 << 16 << 0 << QString("1,00025 с; −0,50 (64)");
    QTest::newRow("8-bit, above the middle")
        << 8 << 1 << 50.0 << 0 << 0 << QString("1,00000 с; 0,50 (192)");
  }
  void readoutUnderThePointer() {
    QFETCH(int, bits);
    QFETCH(int, channels);
    QFETCH(double, span);
    QFETCH(int, x);
    QFETCH(int, lane);
    QFETCH(QString, readout);
    // Two seconds at 8000 Hz; the first channel two frames high, two low, the second -1.
    const QString path = File("readout.wav");
    WriteFile(path, PcmWav(8000, uint16_t(channels), uint16_t(bits), 16000, [&](int i, int ch) {
                if (bits == 8)
                  return i % 4 < 2 ? 192 : 64;
                return ch == 1 ? -32768 : i % 4 < 2 ? 8192 : -16384;
              }));
    PreviewWindow w(path.toStdString());
    WaveformView* view = Named<WaveformView>(w, "Waveform");
    view->setFixedWidth(400);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    WaitForPeaks(w);
    QSignalSpy detail(&w, &PreviewWindow::detailReady);
    if (span > 0)
      view->SetVisibleRange(8000, span);
    while (!view->DetailInView())
      QVERIFY(detail.wait(10000));
    const QPoint point(x, lane < 0 ? view->height() - 5 : view->LaneRect(lane).center().y());
    QCOMPARE(view->ReadoutAt(point), readout);
    QTest::mouseMove(view, point);
    QTRY_COMPARE(Named<QLabel>(w, "LabelReadout")->text(), readout);
  }

  // The keys, the wheel, the scroll bar and a click, one after another from the whole file,
  // each with the range it leaves in view and the cursor. 100 s at 8000 Hz over 400 columns.
  void keysWheelAndScrollBarMoveTheView() {
    const QString path = File("long-view.wav");
    const int frames = 800000;
    WriteFile(path, ProgramWav(1, frames, [](int i, int) { return (i % 1000) * 30 - 15000; }));
    PreviewWindow w(path.toStdString());
    WaveformView* view = Named<WaveformView>(w, "Waveform");
    QScrollBar* bar = Named<QScrollBar>(w, "ScrollBar");
    view->setFixedWidth(400);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    WaitForPeaks(w);
    const auto key = [&](int k, Qt::KeyboardModifiers m = {}) {
      return [&w, k, m] { QTest::keyClick(&w, Qt::Key(k), m); };
    };
    const auto wheel = [view](int x, int angle, Qt::KeyboardModifiers m) {
      return [view, x, angle, m] {
        QWheelEvent event(QPointF(x, 10), view->mapToGlobal(QPointF(x, 10)), QPoint(),
                          QPoint(0, angle), Qt::NoButton, m, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
      };
    };
    const auto times = [](int n, std::function<void()> act) {
      return [n, act] {
        for (int i = 0; i < n; ++i)
          act();
      };
    };
    struct Step {
      const char* what;
      std::function<void()> act;
      int64_t first;  // -1: not checked
      double span;
      int64_t cursor;
      int cursorX;  // the column of the cursor; -2: not checked
    } steps[] = {
        {"the whole file at first", [] {}, 0, 800000, 0, 0},
        {"+ zooms in twice, at the cursor", key(Qt::Key_Plus), 0, 400000, 0, 0},
        {"= is + unshifted", key(Qt::Key_Equal), 0, 200000, 0, 0},
        {"keypad - zooms out", key(Qt::Key_Minus, Qt::KeypadModifier), 0, 400000, 0, 0},
        {"0 shows the whole file", key(Qt::Key_0), 0, 800000, 0, 0},
        {"Ctrl+wheel zooms in around the pointer", wheel(100, 120, Qt::ControlModifier), 100000,
         400000, 0, -2},
        {"the wheel scrolls a tenth to the end", wheel(100, -120, {}), 140000, 400000, 0, -2},
        {"and back", wheel(100, 120, {}), 100000, 400000, 0, -2},
        {"Ctrl+Right scrolls a tenth, the cursor staying", key(Qt::Key_Right, Qt::ControlModifier),
         140000, 400000, 0, -2},
        {"Page Down scrolls a page, up to the end", key(Qt::Key_PageDown), 400000, 400000, 0, -2},
        {"Home: the cursor to the start, in view", key(Qt::Key_Home), 0, 400000, 0, 0},
        {"End: the cursor to the end, in view", key(Qt::Key_End), 400000, 400000, 800000, 400},
        {"Left: the cursor back a column", key(Qt::Key_Left), 400000, 400000, 799000, 399},
        {"Ctrl+0 shows the whole file", key(Qt::Key_0, Qt::ControlModifier), 0, 800000, 799000,
         400},
        {"+ keeps the cursor's column", key(Qt::Key_Plus), 400000, 400000, 799000, 399},
        // The view starts at a whole frame: the cursor keeps its column to half a sample.
        {"+ stops at 32 columns a sample", times(25, key(Qt::Key_Plus)), 798988, 12.5, 799000, 384},
        {"the Play button's Left moves the cursor a sample",
         [&w] { QTest::keyClick(Named<QPushButton>(w, "ButtonPlay"), Qt::Key_Left); }, 798988, 12.5,
         798999, 352},
        {"- stops at the whole file", times(25, key(Qt::Key_Minus)), 0, 800000, 798999, 400},
        {"Right at the whole file: a column", key(Qt::Key_Right), 0, 800000, 800000, 400},
        {"a click puts the cursor there",
         [view] { QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(100, 10)); }, 0, 800000,
         200000, 100},
        {"- at the whole file changes nothing", key(Qt::Key_Minus), 0, 800000, 200000, 100},
        {"+ at the cursor", key(Qt::Key_Plus), 100000, 400000, 200000, 100},
        {"the scroll bar moves the view", [bar] { bar->setValue(123456); }, 123456, 400000, 200000,
         -2},
    };
    for (const Step& step : steps) {
      step.act();
      if (step.first >= 0)
        QVERIFY2(view->FirstFrame() == uint64_t(step.first),
                 qPrintable(QString("%1: from %2").arg(step.what).arg(view->FirstFrame())));
      QVERIFY2(view->Span() == step.span,
               qPrintable(QString("%1: span %2").arg(step.what).arg(view->Span())));
      QVERIFY2(w.CursorFrame() == uint64_t(step.cursor),
               qPrintable(QString("%1: cursor %2").arg(step.what).arg(w.CursorFrame())));
      QCOMPARE(view->StartFrame(), std::optional<uint64_t>(step.cursor));
      if (step.cursorX != -2)
        QVERIFY2(
            view->XOfFrame(w.CursorFrame()) == step.cursorX,
            qPrintable(
                QString("%1: cursor at %2").arg(step.what).arg(view->XOfFrame(w.CursorFrame()))));
      // The scroll bar shows the same range.
      QCOMPARE(bar->value(), int(view->FirstFrame()));
      QCOMPARE(bar->maximum(), int(std::floor(frames - view->Span())));
      QCOMPARE(bar->pageStep(), std::max(1, int(view->Span())));
    }
    QCOMPARE(view->accessibleDescription(),
             QString("Длительность 100,000 с; пиковый уровень: 46 %; на экране 15,432 с – "
                     "65,432 с"));
  }

  // What the sound device reads, from a frame on: the file's whole frames, nothing more.
  void dataStreamFromAFrame_data() {
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("firstFrame");
    QTest::newRow("16-bit stereo from the start") << 3 << 0;
    QTest::newRow("16-bit stereo from frame 1234") << 3 << 1234;
    QTest::newRow("8-bit mono from frame 7") << 0 << 7;
    QTest::newRow("past the end") << 1 << 5000;
  }
  void dataStreamFromAFrame() {
    QFETCH(int, quality);
    QFETCH(int, firstFrame);
    const QString path = File("stream.wav");
    QByteArray bytes = ProgramWav(quality, 3000, [](int i, int ch) { return i * 7 + ch; });
    bytes += "x";  // a partial frame (and an odd byte) after the data: never played
    WriteFile(path, bytes);
    const quovel::WavInfo info = quovel::ReadWavInfo(path.toStdString());
    QVERIFY(info.ok);
    quovel::WavDataDevice device(path.toStdString(), info.format, uint64_t(firstFrame));
    QVERIFY(device.open(QIODevice::ReadOnly));
    QByteArray read;
    char chunk[333];
    for (qint64 n; (n = device.read(chunk, sizeof chunk)) > 0;)
      read.append(chunk, n);
    const int block = info.format.blockAlign;
    const int first = std::min(firstFrame, 3000);
    QCOMPARE(read, bytes.mid(46 + first * block, (3000 - first) * block));
    QVERIFY(device.atEnd());
  }

  // A file that shrinks while it is streamed: the stream ends where the file now ends, so that
  // the playback ends too.
  void dataStreamEndsWhereAShrunkFileEnds() {
    const QString path = File("shrinks.wav");
    // Longer than the device's read-ahead, so that the rest is read after the file shrank.
    const QByteArray bytes = ProgramWav(1, 30000, [](int i, int) { return i; });
    WriteFile(path, bytes);
    const quovel::WavInfo info = quovel::ReadWavInfo(path.toStdString());
    QVERIFY(info.ok);
    const int fd = quovel::OpenWavFile(path.toStdString());
    QVERIFY(fd >= 0);
    quovel::WavDataDevice device(fd, info.format, 0);
    ::close(fd);  // the device keeps its own
    QVERIFY(device.open(QIODevice::ReadOnly));
    QByteArray read = device.read(333);
    QVERIFY(QFile::resize(path, 46 + 40000));
    char chunk[333];
    for (qint64 n; (n = device.read(chunk, sizeof chunk)) > 0;)
      read.append(chunk, n);
    QVERIFY(read == bytes.mid(46, 40000));
    QVERIFY(device.atEnd());
    QCOMPARE(device.End(), uint64_t(46 + 40000));
  }

  // 24-bit samples reach the sound device as 32-bit ones: each sample's three bytes above a
  // zero byte, in file order, from the chosen frame on; a partial frame after them is dropped.
  void data24BitWidenedTo32() {
    const QString path = File("wide.wav");
    const quovel::QualityFormat f = quovel::MakeFormat(8000, 2, 24);
    QByteArray data;
    for (int i = 0; i < 2000 * 2 * 3; ++i)
      data += char(i * 13 + i / 7);
    data += "xy";  // part of a frame
    const quovel::WavHeader h = quovel::MakeWavHeader(f, uint32_t(data.size()));
    WriteFile(path,
              QByteArray(reinterpret_cast<const char*>(h.data()), qsizetype(h.size())) + data);
    const quovel::WavInfo info = quovel::ReadWavInfo(path.toStdString());
    QVERIFY(info.ok);
    for (int firstFrame : {0, 777}) {
      quovel::WavDataDevice device(path.toStdString(), info.format, uint64_t(firstFrame));
      QVERIFY(device.open(QIODevice::ReadOnly));
      QCOMPARE(device.bytesAvailable(), qint64(2000 - firstFrame) * 2 * 4);
      QByteArray read;
      char chunk[333];  // not a whole number of samples
      for (qint64 n; (n = device.read(chunk, sizeof chunk)) > 0;)
        read.append(chunk, n);
      QByteArray expected;
      for (int i = firstFrame * 2; i < 2000 * 2; ++i)
        expected += '\0' + data.mid(i * 3, 3);
      QCOMPARE(read, expected);
      QVERIFY(device.atEnd());
    }
  }

  void brokenFileIsAMessage() {
    const QString path = File("broken.wav");
    WriteFile(path, "128 130 127\n");
    PreviewWindow w(path.toStdString());
    w.show();
    WaitForHeader(w);
    QCOMPARE(Named<QLabel>(w, "LabelStatus")->text(), QString("Ошибка: это не файл WAV"));
    QVERIFY(!Named<QPushButton>(w, "ButtonPlay")->isEnabled());
    QTest::keyClick(&w, Qt::Key_Space);  // nothing to play, nothing happens
    QCOMPARE(Named<QLabel>(w, "LabelStatus")->text(), QString("Ошибка: это не файл WAV"));
  }

  // Hostile files: each is shown with its reason (or drawn), the window stays, and its memory
  // does not grow with what a header claims.
  void hostileFilesAreMessages_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("sparseTo");  // the file's size, zeros after the bytes (0: none)
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("status");
    const quovel::QualityFormat wide = quovel::MakeFormat(1000, 65535, 8);
    const quovel::WavHeader h = quovel::MakeWavHeader(wide, 5 * 65535);
    QTest::newRow("65535 channels")
        << QByteArray(reinterpret_cast<const char*>(h.data()), qsizetype(h.size())) +
               QByteArray(5 * 65535, '\x80')
        << qint64(0) << QString("1000 Гц; 8 бит; 65535 каналов; длительность 0,005 с")
        << QString("Ошибка: слишком много каналов для формы волны: 65535 (не больше 256)");
    const QString chunks = "Ошибка: в файле WAV больше 4096 блоков перед звуковыми данными";
    QTest::newRow("a GiB of empty chunks")
        << QByteArray("RIFF\xF0\xFF\xFF\xFFWAVE", 12) << (qint64(1) << 30) << chunks << chunks;
    const QByteArray program = ProgramWav(0, 1000, [](int i, int) { return i % 256; });
    const QString noData = "Ошибка: в файле WAV нет звуковых данных";
    QTest::newRow("a cut header") << program.left(40) << qint64(0) << noData << noData;
    // An odd-sized chunk and its pad byte between the format and the data.
    QByteArray odd = program.left(38) + QByteArray("LIST\x05\0\0\0INFOx\0", 14) + program.mid(38);
    odd[4] = char(odd.size() - 8);
    odd[5] = char((odd.size() - 8) >> 8);
    QTest::newRow("an odd chunk") << odd << qint64(0)
                                  << QString("8000 Гц; 8 бит; моно; длительность 0,125 с")
                                  << QString("готово к прослушиванию");
  }
  void hostileFilesAreMessages() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, sparseTo);
    QFETCH(QString, info);
    QFETCH(QString, status);
    const QString path = File("hostile.wav");
    WriteFile(path, bytes);
    if (sparseTo > 0)
      QVERIFY(QFile::resize(path, sparseTo));
    const qint64 before = PeakMemoryKb();
    PreviewWindow w(path.toStdString());
    w.show();
    WaitForPeaks(w);
    QCOMPARE(Named<QLabel>(w, "LabelInfo")->text(), info);
    QCOMPARE(Named<QLabel>(w, "LabelStatus")->text(), status);
    QVERIFY2(PeakMemoryKb() - before < 128 * 1024,
             qPrintable(QString("the window grew by %1 KiB").arg(PeakMemoryKb() - before)));
  }

  // A FIFO is refused at once: the window neither waits for a writer nor reads it. (Should it
  // wait, a writer comes after five seconds, and the reason shown is another.)
  void fifoIsRefusedWithoutWaiting() {
    const QString path = File("fifo.wav");
    QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
      for (int i = 0; i < 500 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!done)
        ::close(::open(QFile::encodeName(path).constData(), O_RDWR));
    });
    {
      PreviewWindow w(path.toStdString());
      w.show();
      WaitForHeader(w);
      done = true;
      QCOMPARE(Named<QLabel>(w, "LabelStatus")->text(), QString("Ошибка: это не обычный файл"));
      QVERIFY(!Named<QPushButton>(w, "ButtonPlay")->isEnabled());
    }
    done = true;
    writer.join();
  }

  // No memory for the picture: the reason in the window, which goes on and can still play.
  void outOfMemoryOnTheWorkerIsAMessage() {
    const QString path = File("memory.wav");
    WriteFile(path, ProgramWav(1, 100, [](int i, int) { return i; }));
    auto noMemory = [](int, const quovel::WavFormat&,
                       const quovel::PeakOptions&) -> quovel::PeakPyramid {
      throw std::bad_alloc();
    };
    PreviewWindow w(path.toStdString(), nullptr, noMemory);
    w.show();
    WaitForPeaks(w);
    QCOMPARE(Named<QLabel>(w, "LabelStatus")->text(),
             QString("Ошибка: не хватает памяти для формы волны"));
    QCOMPARE(Named<QLabel>(w, "LabelInfo")->text(),
             QString("8000 Гц; 16 бит; моно; длительность 0,013 с"));
    QVERIFY(Named<QPushButton>(w, "ButtonPlay")->isEnabled());
    QVERIFY(!Named<WaveformView>(w, "Waveform")->HasPeaks());
  }

  // A long file: the window answers while the peaks are read, and closing it stops the reading.
  void closesWhileReadingALongFile() {
    const QString path = File("long.wav");
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      const uint32_t dataSize = 400u << 20;
      const quovel::WavHeader h = quovel::MakeWavHeader(15, dataSize);
      file.write(reinterpret_cast<const char*>(h.data()), qsizetype(h.size()));
      QVERIFY(file.resize(qint64(h.size()) + dataSize));  // sparse: zeros
    }
    auto w = std::make_unique<PreviewWindow>(path.toStdString());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    WaitForHeader(*w);
    QCOMPARE(Named<QLabel>(*w, "LabelInfo")->text(),
             QString("44100 Гц; 16 бит; стерео; длительность 2377,723 с"));
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QVERIFY(!w->isVisible());
    w.reset();  // joins the worker: it stopped at its next buffer
  }

  // The progress bar on a slow read: hidden while the read is short, shown with the share read
  // once it has taken longer, gone with the waveform when it ends; never shown for a quick one.
  // The reading is held by a stand-in for a slow disk, which then reads the file for real.
  void progressBarOnASlowRead_data() {
    QTest::addColumn<int>("holdMs");  // how long the read is held after its first progress
    QTest::addColumn<bool>("shows");
    QTest::newRow("quick: no bar") << 0 << false;
    QTest::newRow("slow: the bar, then the waveform") << 800 << true;
  }
  void progressBarOnASlowRead() {
    QFETCH(int, holdMs);
    QFETCH(bool, shows);
    const QString path = File("slow.wav");
    WriteFile(path, ProgramWav(1, 5000, [](int i, int) { return i % 2 ? 20000 : -20000; }));
    std::atomic<bool> release{false};
    auto slowDisk = [&](int fd, const quovel::WavFormat& f, const quovel::PeakOptions& o) {
      o.progress(0.4);
      while (!release && !*o.cancel)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return quovel::ReadPeakPyramid(fd, f, o);
    };
    PreviewWindow w(path.toStdString(), nullptr, slowDisk);
    QSignalSpy ready(&w, &PreviewWindow::peaksReady);
    w.show();
    QVERIFY(!Named<QProgressBar>(w, "ProgressBar")->isVisible());
    if (holdMs == 0) {
      release = true;
      QVERIFY(ready.wait(5000));
      QTest::qWait(400);  // past the bar's delay
    } else {
      QTest::qWait(holdMs);
      QVERIFY(!w.PeaksRead());
      QCOMPARE(Named<QProgressBar>(w, "ProgressBar")->isVisible(), shows);
      QCOMPARE(Named<QProgressBar>(w, "ProgressBar")->value(), 400);
      QCOMPARE(Named<QLabel>(w, "LabelStatus")->text(), QString("чтение формы волны..."));
      release = true;
      QVERIFY(ready.wait(5000));
    }
    QVERIFY(w.PeaksRead());
    QVERIFY(!Named<QProgressBar>(w, "ProgressBar")->isVisible());
    QVERIFY(Named<WaveformView>(w, "Waveform")->HasPeaks());
  }

  // Closing the window while a slow read is held: the read is told to stop, and the window
  // goes without waiting for it to finish on its own.
  void closesWhileASlowReadIsHeld() {
    const QString path = File("held.wav");
    WriteFile(path, ProgramWav(0, 100, [](int i, int) { return i; }));
    std::atomic<bool> cancelled{false};
    auto heldDisk = [&](int, const quovel::WavFormat&, const quovel::PeakOptions& o) {
      while (!*o.cancel)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      cancelled = true;
      quovel::PeakPyramid r;
      r.status = PeakResult::Status::kCancelled;
      return r;
    };
    auto w = std::make_unique<PreviewWindow>(path.toStdString(), nullptr, heldDisk);
    w->show();
    QTest::qWait(300);
    QVERIFY(Named<QProgressBar>(*w, "ProgressBar")->isVisible());
    w.reset();
    QVERIFY(cancelled);
  }
};

// The main window's ways to the preview: disabled until a conversion succeeded, then Ctrl+P
// (open and play), the context menu's three items.
class PreviewMenuTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  quovel::help::HelpSystem* help_ = nullptr;
  QString in_, out_;

  class NoHelp : public quovel::help::HelpSystem {
   public:
    void Request(const quovel::help::HelpRequest&) override {}
  } noHelp_;

  std::unique_ptr<quovel::TForm1> Open(const QStringList& args) {
    std::vector<std::string> arguments;
    for (QString a : args)
      arguments.push_back(a.replace("IN", in_).replace("OUT", out_).toStdString());
    return std::make_unique<quovel::TForm1>(arguments, noHelp_);
  }
  static QList<bool> Enabled(const quovel::TForm1& form) {
    return {Named<QAction>(form, "ActionListen")->isEnabled(),
            Named<QAction>(form, "ActionWaveform")->isEnabled(),
            Named<QAction>(form, "ActionOpenFolder")->isEnabled()};
  }

 public slots:
  void OpenedUrl(const QUrl& url) { opened << url; }

 public:
  QList<QUrl> opened;

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    in_ = dir_.filePath("in.txt");
    out_ = dir_.filePath("out.wav");
    WriteFile(in_, "1 2 3 4 5 6 7 8\n");
    WriteFile(dir_.filePath("bad.txt"), "1 2 x\n");
  }

  void menuItems() {
    auto form = Open({"IN", "OUT"});
    QStringList texts;
    for (QAction* a : Named<QMenu>(*form, "PopupMenu")->actions())
      texts << a->text();
    QCOMPARE(texts, QStringList({"Прослушать", "Показать форму волны", "Открыть папку"}));
    QCOMPARE(Named<QAction>(*form, "ActionListen")->shortcut(), QKeySequence("Ctrl+P"));
  }

  void disabledUntilAConversionSucceeds() {
    auto form = Open({"IN", "OUT"});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(Enabled(*form), QList<bool>({false, false, false}));
    QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(form->Preview() == nullptr);

    auto failed = Open({"/tf", dir_.filePath("bad.txt"), "OUT"});
    QCOMPARE(Enabled(*failed), QList<bool>({false, false, false}));

    QTest::mouseClick(Named<QPushButton>(*form, "ButtonStart"), Qt::LeftButton);
    QCOMPARE(Enabled(*form), QList<bool>({true, true, true}));
    QCOMPARE(form->PreviewPath(), out_.toStdString());
  }

  void ctrlPOpensAndPlays() {
    auto form = Open({"/tf", "IN", "OUT"});  // command-line mode, without /close
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
    PreviewWindow* preview = form->Preview();
    QVERIFY(preview != nullptr);
    QVERIFY(preview->isVisible());
    QCOMPARE(preview->windowTitle(), QString("Прослушивание: out.wav"));
    // It tried, once the header was read.
    QTRY_COMPARE(Named<QLabel>(*preview, "LabelStatus")->text(),
                 QString("нет звукового устройства"));
    QTest::keyClick(preview, Qt::Key_Escape);
    QTRY_VERIFY(form->Preview() == nullptr);  // closed and gone
  }

  void waveformItemOpensWithoutPlaying() {
    auto form = Open({"/tf", "IN", "OUT"});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    Named<QAction>(*form, "ActionWaveform")->trigger();
    PreviewWindow* preview = form->Preview();
    QVERIFY(preview != nullptr);
    QVERIFY(Named<QLabel>(*preview, "LabelStatus")->text() != QString("нет звукового устройства"));
    // The same file again: the same window.
    Named<QAction>(*form, "ActionListen")->trigger();
    QCOMPARE(form->Preview(), preview);
    QTRY_COMPARE(Named<QLabel>(*preview, "LabelStatus")->text(),
                 QString("нет звукового устройства"));
  }

  void rightClickShowsTheMenu() {
    auto form = Open({"/tf", "IN", "OUT"});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // On a label and on the bare window: the labels do not take the right button.
    for (QWidget* target : {static_cast<QWidget*>(Named<quovel::TLabel>(*form, "Label1")),
                            static_cast<QWidget*>(form.get())}) {
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                              target->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(target, &event);
      QTRY_VERIFY(Named<QMenu>(*form, "PopupMenu")->isVisible());
      Named<QMenu>(*form, "PopupMenu")->hide();
    }
  }

  // Outputs that are no regular file: nothing to show or play again, so nothing is offered.
  // Standard output ("-") is no file of the current folder even where one is named "-" there;
  // a FIFO's bytes went to its reader.
  void noPreviewOfStreamsAndFifos() {
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_.path()));
    WriteFile(dir_.filePath("-"), ProgramWav(0, 100, [](int i, int) { return i; }));
    {
      // The WAV file goes to standard output: here, a file of the test's.
      const int saved = ::dup(STDOUT_FILENO);
      const int sink = ::open(QFile::encodeName(dir_.filePath("stdout.bin")).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0600);
      QVERIFY(saved >= 0 && sink >= 0);
      ::dup2(sink, STDOUT_FILENO);
      auto form = Open({"/tf", "IN", "-"});
      ::fflush(stdout);
      ::dup2(saved, STDOUT_FILENO);
      ::close(saved);
      ::close(sink);
      QCOMPARE(QFileInfo(dir_.filePath("stdout.bin")).size(), 46 + 8);
      QCOMPARE(Enabled(*form), QList<bool>({false, false, false}));
      form->show();
      QVERIFY(QTest::qWaitForWindowExposed(form.get()));
      QTest::keyClick(form.get(), Qt::Key_P, Qt::ControlModifier);
      QVERIFY(form->Preview() == nullptr);
    }
    QVERIFY(QDir::setCurrent(previous));

    const QString fifo = dir_.filePath("out.fifo");
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    // The reader is there before the conversion (a FIFO nobody reads is refused), and the
    // whole file fits in the FIFO's buffer, so it is read once the conversion is done.
    const int readEnd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(readEnd >= 0);
    auto form = Open({"/tf", "IN", fifo});
    qint64 received = 0;
    char buffer[4096];
    for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) > 0;)
      received += n;
    ::close(readEnd);
    QCOMPARE(received, qint64(46 + 8));
    QCOMPARE(Enabled(*form), QList<bool>({false, false, false}));
    Named<QAction>(*form, "ActionWaveform")->trigger();
    QVERIFY(form->Preview() == nullptr);
  }

  void openFolderGoesToTheDesktop() {
    QDesktopServices::setUrlHandler("file", this, "OpenedUrl");
    auto form = Open({"/tf", "IN", "OUT"});
    Named<QAction>(*form, "ActionOpenFolder")->trigger();
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(dir_.path())});
  }
};

int main(int argc, char** argv) {
  // No sound server: the clients are pointed at one that is not there, and start none.
  QTemporaryDir runtime;
  qputenv("PULSE_SERVER", ("unix:" + runtime.filePath("no-sound-server")).toLocal8Bit());
  // The program's own application object: its notify is the handlers' exception net.
  quovel::QuovelApplication app(argc, argv);
  int status = 0;
  {
    PreviewTest preview;
    status |= QTest::qExec(&preview, argc, argv);
  }
  {
    PreviewMenuTest menu;
    status |= QTest::qExec(&menu, argc, argv);
  }
  return status;
}

#include "preview_test.moc"
