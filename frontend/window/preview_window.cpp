/*
 * Shows a WAV file's format and waveform and plays it from a chosen moment. The constructor reads
 * the header; if that works, a worker thread reads the peaks and reports through queued calls, so
 * widgets are touched only on the window's thread. Independently, Play() sets a QAudioSink pulling
 * sample bytes from a WavDataDevice, and a playback once begun finishes in EndPlayback(), whatever
 * ended it. The cursor follows a clock started with the sink. The worker uses the window's
 * `cancel_`, so the window must outlive it.
 */
#include "frontend/window/preview_window.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaDevices>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "frontend/window/waveform_view.h"

namespace quovel {
namespace {

// The window's texts.
constexpr const char* kTitle = "Прослушивание: ";
constexpr const char* kPlayCaption = "Слушать";
constexpr const char* kStopCaption = "Стоп";
constexpr const char* kReadingText = "чтение формы волны...";
constexpr const char* kReadyText = "готово к прослушиванию";
constexpr const char* kPlayingText = "воспроизведение";
constexpr const char* kStoppedText = "остановлено";
constexpr const char* kEndedText = "воспроизведение закончено";
constexpr const char* kNoDeviceText = "нет звукового устройства";
constexpr const char* kPlaybackErrorText = "ошибка воспроизведения";
constexpr const char* kNotPlayableText = "звуковое устройство не принимает этот формат";
constexpr const char* kErrorText = "Ошибка: ";
constexpr const char* kCannotOpenText = "не удалось открыть файл";
constexpr const char* kHertz = " Гц; ";
constexpr const char* kBits = " бит; ";
constexpr const char* kMono = "моно";
constexpr const char* kStereo = "стерео";
constexpr const char* kChannels = " каналов";
constexpr const char* kDuration = "; длительность ";
constexpr const char* kSecondsUnit = " с";

// The progress bar shows only when reading the peaks takes longer than this.
constexpr int kProgressDelayMs = 250;
constexpr int kCursorIntervalMs = 30;
constexpr int kDrainMarginMs = 250;

QString FromUtf8(std::string_view s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Uses a decimal comma: 1.5 gives "1,500 с".
QString SecondsText(double seconds) {
  return QString::number(seconds, 'f', 3).replace('.', ',') + FromUtf8(kSecondsUnit);
}

QString InfoText(const WavFormat& f) {
  QString channels = f.channels == 1   ? FromUtf8(kMono)
                     : f.channels == 2 ? FromUtf8(kStereo)
                                       : QString::number(f.channels) + FromUtf8(kChannels);
  return QString::number(f.sampleRate) + FromUtf8(kHertz) + QString::number(f.bitsPerSample) +
         FromUtf8(kBits) + channels + FromUtf8(kDuration) + SecondsText(f.Seconds());
}

// 8-bit WAV samples are unsigned and the wider ones signed, hence the mix. Play() refuses to start
// on Unknown.
QAudioFormat::SampleFormat SampleFormatOf(const WavFormat& f) {
  switch (f.bitsPerSample) {
    case 8:
      return QAudioFormat::UInt8;
    case 16:
      return QAudioFormat::Int16;
    case 32:
      return QAudioFormat::Int32;
    default:
      return QAudioFormat::Unknown;  // 24-bit samples have no format of their own here
  }
}

}  // namespace

// Covers the bytes from `firstFrame` to the end of the sample data. The frame is capped at the
// frame count, so `next_` cannot start beyond `end_`. With data at byte 44 and 4 bytes a frame,
// frame 100 starts at 44 + 400 = 444.
WavDataDevice::WavDataDevice(const std::string& path, const WavFormat& format, uint64_t firstFrame,
                             QObject* parent)
    : QIODevice(parent),
      file_(std::make_unique<QFile>(QFile::decodeName(path.c_str()))),
      next_(format.dataOffset + std::min(firstFrame, format.Frames()) * format.blockAlign),
      end_(format.dataOffset + format.Frames() * format.blockAlign) {}

WavDataDevice::~WavDataDevice() = default;

bool WavDataDevice::open(OpenMode mode) {
  // The seek belongs here because readData() reads on from the file's own position; `next_` only
  // counts along with it.
  if ((mode & WriteOnly) || !file_->open(QIODevice::ReadOnly) || !file_->seek(qint64(next_)))
    return false;
  return QIODevice::open(mode);
}

qint64 WavDataDevice::bytesAvailable() const {
  // The base class adds what it holds in its own buffer. atEnd() relies on this sum, and
  // SinkStateChanged() relies on atEnd() to tell the end of the data from a pause in the supply.
  return qint64(end_ - next_) + QIODevice::bytesAvailable();
}

qint64 WavDataDevice::readData(char* data, qint64 maxSize) {
  // Stops at `end_`, not at the end of the file: chunks may follow the sample data and would be
  // heard as noise.
  const qint64 want = std::min<qint64>(maxSize, qint64(end_ - next_));
  if (want <= 0)
    return 0;
  const qint64 got = file_->read(data, want);
  if (got < 0)
    return -1;
  next_ += uint64_t(got);
  return got;
}

PreviewWindow::PreviewWindow(const std::string& path, QWidget* parent)
    : QWidget(parent, Qt::Window), path_(path), info_(ReadWavInfo(path)) {
  setObjectName("PreviewWindow");
  setWindowTitle(FromUtf8(kTitle) + QFileInfo(QFile::decodeName(path.c_str())).fileName());
  setFocusPolicy(Qt::StrongFocus);

  LabelInfo = new QLabel(this);
  LabelInfo->setObjectName("LabelInfo");
  LabelInfo->setTextFormat(Qt::PlainText);
  Waveform = new WaveformView(this);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setRange(0, 1000);
  ProgressBar->setTextVisible(false);
  ProgressBar->hide();
  ButtonPlay = new QPushButton(FromUtf8(kPlayCaption), this);
  ButtonPlay->setObjectName("ButtonPlay");
  ButtonPlay->setFocusPolicy(Qt::NoFocus);  // Space belongs to the window: Play/Stop
  LabelStatus = new QLabel(this);
  LabelStatus->setObjectName("LabelStatus");
  LabelStatus->setTextFormat(Qt::PlainText);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LabelInfo);
  layout->addWidget(Waveform, 1);
  layout->addWidget(ProgressBar);
  auto* row = new QHBoxLayout;
  row->addWidget(ButtonPlay);
  row->addWidget(LabelStatus, 1);
  layout->addLayout(row);
  resize(760, 320);

  cursorTimer_ = new QTimer(this);
  cursorTimer_->setInterval(kCursorIntervalMs);
  connect(cursorTimer_, &QTimer::timeout, this, &PreviewWindow::UpdateCursor);
  connect(ButtonPlay, &QPushButton::clicked, this, &PreviewWindow::TogglePlay);
  // A click during playback moves it, since Play() stops the running one first.
  connect(Waveform, &WaveformView::clickedAt, this, [this](double seconds) { Play(seconds); });

  if (!info_.ok) {
    LabelInfo->setText(FromUtf8(kErrorText) + FromUtf8(info_.error));
    SetStatus(FromUtf8(kErrorText) + FromUtf8(info_.error));
    ButtonPlay->setEnabled(false);
    // No worker starts for a file that could not be read, so nothing is left to wait for.
    peaksDone_ = true;
    return;
  }
  LabelInfo->setText(InfoText(info_.format));
  Waveform->SetFormat(info_.format);
  StartPeaks();
}

PreviewWindow::~PreviewWindow() {
  // The order matters: the flag has to be set before join(), or the wait lasts until the whole
  // file is read. Without the join, destroying a running std::thread would end the program. Calls
  // the worker has queued but that have not run are dropped by Qt along with the window.
  Stop();
  cancel_ = true;
  if (worker_.joinable())
    worker_.join();
}

void PreviewWindow::StartPeaks() {
  SetStatus(FromUtf8(kReadingText));
  // A short read finishes before the delay and the bar never flashes up. With `this` as context
  // the timer does nothing once the window is gone.
  QTimer::singleShot(kProgressDelayMs, this, [this] {
    if (!peaksDone_)
      ProgressBar->show();
  });
  // Path and format are copied into the thread, so it needs no access to those members while the
  // window goes on working.
  worker_ = std::thread([this, path = path_, format = info_.format] {
    int shown = -1;
    PeakOptions options;
    options.cancel = &cancel_;
    // Reports come in steps of a thousandth: 0.4567 gives 456, and further shares that give 456
    // are dropped, which keeps the event queue short. `shown` starts at -1 so that 0 is reported
    // too.
    options.progress = [this, &shown](double share) {
      const int permille = int(share * 1000);
      if (permille == shown)
        return;
      shown = permille;
      QMetaObject::invokeMethod(
          this, [this, permille] { ProgressBar->setValue(permille); }, Qt::QueuedConnection);
    };
    // Held by a shared pointer so that the queued call can carry the peaks without copying them.
    auto result = std::make_shared<PeakResult>(ReadPeaks(path, format, kPeakColumns, options));
    QMetaObject::invokeMethod(
        this, [this, result] { PeaksFinished(result); }, Qt::QueuedConnection);
  });
}

void PreviewWindow::PeaksFinished(std::shared_ptr<PeakResult> result) {
  peaksDone_ = true;
  ProgressBar->hide();
  // Queuing this call was the thread's last step, so the wait is brief. It also leaves nothing for
  // the destructor to join.
  if (worker_.joinable())
    worker_.join();
  // Playing does not wait for the peaks, so its status text has precedence here. A cancelled read
  // matches neither branch and leaves the text alone.
  if (result->status == PeakResult::Status::kFailed) {
    if (!IsPlaying())
      SetStatus(FromUtf8(kErrorText) + FromUtf8(result->error));
  } else if (result->status == PeakResult::Status::kOk) {
    Waveform->SetPeaks(std::move(*result));
    // The comparison keeps the outcome of a playback that began and ended while the peaks were
    // being read, such as "остановлено".
    if (!IsPlaying() && LabelStatus->text() == FromUtf8(kReadingText))
      SetStatus(FromUtf8(kReadyText));
  }
  emit peaksReady();
}

// Starts playing at `seconds`, replacing a running playback. Every failure past the header check
// emits playbackEnded(), without a playbackStarted() before it.
void PreviewWindow::Play(double seconds) {
  Stop();
  if (!info_.ok)
    return;
  const WavFormat& f = info_.format;
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  // EndPlayback() copes with having no sink or source yet; here it only resets the controls, sets
  // the status and emits the signal.
  if (device.isNull())
    return EndPlayback(kNoDeviceText);
  QAudioFormat format;
  format.setSampleRate(int(f.sampleRate));
  format.setChannelCount(f.channels);
  format.setSampleFormat(SampleFormatOf(f));
  if (format.sampleFormat() == QAudioFormat::Unknown || !device.isFormatSupported(format))
    return EndPlayback(kNotPlayableText);

  // At 44100 Hz, 1.5 s gives frame 66150. Negative times become 0 before the conversion to
  // unsigned, and times past the end become the frame count, which leaves nothing to play.
  startFrame_ = std::min(uint64_t(std::max(0.0, seconds) * f.sampleRate), f.Frames());
  source_ = new WavDataDevice(path_, f, startFrame_, this);
  if (!source_->open(QIODevice::ReadOnly)) {
    const QString reason = FromUtf8(kErrorText) + FromUtf8(kCannotOpenText);
    source_->deleteLater();
    source_ = nullptr;
    SetStatus(reason);
    emit playbackEnded();
    return;
  }
  sink_ = new QAudioSink(device, format, this);
  connect(sink_, &QAudioSink::stateChanged, this, &PreviewWindow::SinkStateChanged);
  // A new number for each playback lets a drain timer left over from an earlier one see that it is
  // out of date.
  ++playback_;
  draining_ = false;
  playClock_.start();
  sink_->start(source_);
  // start() returns nothing, so failure has to be read from the sink itself.
  if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState)
    return EndPlayback(sink_->error() == QAudio::OpenError ? kNoDeviceText : kPlaybackErrorText);
  ButtonPlay->setText(FromUtf8(kStopCaption));
  SetStatus(FromUtf8(kPlayingText));
  // Taken from the start frame rather than from `seconds`, so the cursor shows the limited
  // position.
  Waveform->SetCursorSeconds(double(startFrame_) / f.sampleRate);
  cursorTimer_->start();
  emit playbackStarted();
}

void PreviewWindow::Stop() {
  if (IsPlaying())
    EndPlayback(kStoppedText);
}

void PreviewWindow::TogglePlay() {
  if (IsPlaying())
    Stop();
  else
    Play(0);
}

double PreviewWindow::PlaybackSeconds() const {
  if (sink_ == nullptr || info_.format.sampleRate == 0)
    return 0;
  // Time gone by stands for the position, since the sink fetches data ahead of what is heard.
  // Starting at frame 44100 of a 44100 Hz file, 500 ms later gives 1.5 s. The cap holds the cursor
  // at the end during the drain margin.
  const double played = double(playClock_.elapsed()) / 1e3;
  return std::min(double(startFrame_) / info_.format.sampleRate + played, info_.format.Seconds());
}

void PreviewWindow::SinkStateChanged() {
  if (sink_ == nullptr)
    return;
  const QAudio::State state = sink_->state();
  const QAudio::Error error = sink_->error();
  // Idle before the end of the data only means the sink ran short for a moment, and playback goes
  // on. `draining_` keeps repeated idle reports from starting more timers.
  if (state == QAudio::IdleState && source_ != nullptr && source_->atEnd() && !draining_) {
    // All the data went to the server, which still has its buffer to play: the playback ends
    // when the time the data take has gone by, and a margin for the server's latency.
    draining_ = true;
    const double seconds = double(info_.format.Frames() - startFrame_) / info_.format.sampleRate;
    // With 2 s to play and 1900 ms gone, the wait is 2000 - 1900 + 250 = 350 ms. A late report can
    // make it negative, which becomes 0 below.
    const qint64 left = qint64(seconds * 1000) - playClock_.elapsed() + kDrainMarginMs;
    const unsigned playback = playback_;
    QTimer::singleShot(int(std::max<qint64>(0, left)), this, [this, playback] {
      // The user may have stopped, or started again, while the timer ran; ending the newer
      // playback would cut it off.
      if (IsPlaying() && playback == playback_)
        EndPlayback(kEndedText);
    });
    return;
  }
  if (state == QAudio::StoppedState && error != QAudio::NoError)
    return EndPlayback(error == QAudio::OpenError ? kNoDeviceText : kPlaybackErrorText);
}

// Takes a playback apart and resets the controls; `status` is the text to leave behind. The sink
// is stopped before its source is released because it reads from it.
void PreviewWindow::EndPlayback(const char* status) {
  cursorTimer_->stop();
  if (sink_ != nullptr) {
    QAudioSink* sink = sink_;
    sink_ = nullptr;  // first: stop() below reports its state change again
    sink->disconnect(this);
    sink->stop();
    // Deleted later, not here, since this may be running inside the sink's own stateChanged
    // signal.
    sink->deleteLater();
  }
  if (source_ != nullptr) {
    source_->deleteLater();
    source_ = nullptr;
  }
  Waveform->SetCursorSeconds(std::nullopt);
  ButtonPlay->setText(FromUtf8(kPlayCaption));
  SetStatus(FromUtf8(status));
  emit playbackEnded();
}

void PreviewWindow::SetStatus(const QString& text) {
  LabelStatus->setText(text);
}

void PreviewWindow::UpdateCursor() {
  if (IsPlaying())
    Waveform->SetCursorSeconds(PlaybackSeconds());
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Space) {
    TogglePlay();
    return;
  }
  if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Sets the flag without joining, so closing does not wait for the worker; PeaksFinished() or the
// destructor joins it.
void PreviewWindow::closeEvent(QCloseEvent* event) {
  Stop();
  cancel_ = true;
  QWidget::closeEvent(event);
}

}  // namespace quovel
