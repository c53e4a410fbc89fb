/*
 * Shows a WAV file's waveform and plays the file through a QAudioSink. A worker thread opens the
 * file, reads its header and then its peaks, and posts each result to the window's thread, where
 * HeaderFinished allows playback and PeaksFinished gives the pyramid to the view. A second thread,
 * started at the first request, reads finer peaks for the range in view. Threads and window share
 * the descriptor through a reference-counted OpenFile, and playback streams from a duplicate of
 * it. Each playback begins in PlayFrame, which stops the previous one first, and is torn down in
 * EndPlayback.
 */
#include "frontend/preview/preview_window.h"

#include <fcntl.h>
#include <unistd.h>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaDevices>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <new>
#include <stdexcept>

#include "frontend/messages/wav_messages.h"
#include "frontend/preview/waveform_view.h"
#include "frontend/window/accessibility.h"

namespace quovel {
namespace {

// The window's texts.
constexpr const char* kTitle = QT_TRANSLATE_NOOP("quovel::PreviewWindow", "Прослушивание: ");
constexpr const char* kPlayCaption = QT_TRANSLATE_NOOP("quovel::PreviewWindow", "Слушать");
constexpr const char* kStopCaption = QT_TRANSLATE_NOOP("quovel::PreviewWindow", "Стоп");
constexpr const char* kReadingText =
    QT_TRANSLATE_NOOP("quovel::PreviewWindow", "чтение формы волны...");
constexpr const char* kReadyText =
    QT_TRANSLATE_NOOP("quovel::PreviewWindow", "готово к прослушиванию");
constexpr const char* kPlayingText = QT_TRANSLATE_NOOP("quovel::PreviewWindow", "воспроизведение");
constexpr const char* kStoppedText = QT_TRANSLATE_NOOP("quovel::PreviewWindow", "остановлено");
constexpr const char* kEndedText =
    QT_TRANSLATE_NOOP("quovel::PreviewWindow", "воспроизведение закончено");
constexpr const char* kNoDeviceText =
    QT_TRANSLATE_NOOP("quovel::PreviewWindow", "нет звукового устройства");
constexpr const char* kPlaybackErrorText =
    QT_TRANSLATE_NOOP("quovel::PreviewWindow", "ошибка воспроизведения");
constexpr const char* kNotPlayableText =
    QT_TRANSLATE_NOOP("quovel::PreviewWindow", "звуковое устройство не принимает этот формат");
constexpr const char* kErrorText = QT_TRANSLATE_NOOP("quovel::PreviewWindow", "Ошибка: ");
constexpr const char* kMono = QT_TRANSLATE_NOOP("quovel::PreviewWindow", "моно");
constexpr const char* kStereo = QT_TRANSLATE_NOOP("quovel::PreviewWindow", "стерео");
// The quality line: rate, bits, channels, length.
constexpr const char* kInfoText =
    QT_TRANSLATE_NOOP("quovel::PreviewWindow", "%1 Гц; %2 бит; %3; длительность %4");
constexpr const char* kFloatInfoText = QT_TRANSLATE_NOOP(
    "quovel::PreviewWindow", "%1 Гц; %2 бит с плавающей точкой; %3; длительность %4");
constexpr const char* kChannelsText = QT_TRANSLATE_NOOP("quovel::PreviewWindow", "%1 каналов");
constexpr const char* kScrollName =
    QT_TRANSLATE_NOOP("quovel::PreviewWindow", "Прокрутка формы волны");
constexpr const char* kReadoutName =
    QT_TRANSLATE_NOOP("quovel::PreviewWindow", "Время и значение под указателем");

// The progress bar shows only when reading the peaks takes longer than this.
constexpr int kProgressDelayMs = 250;
// How often UpdateCursor moves the playback cursor: about 33 times a second.
constexpr int kCursorIntervalMs = 30;
constexpr int kDrainMarginMs = 250;

// The context must be the one given to QT_TRANSLATE_NOOP above: with another, the lookup finds
// nothing and the source text is shown.
QString Text(const char* text) {
  return QCoreApplication::translate("quovel::PreviewWindow", text);
}

QString SecondsText(double seconds) {
  return SecondsWithUnit(seconds, 3);
}

QString InfoText(const WavFormat& f) {
  QString channels = f.channels == 1   ? Text(kMono)
                     : f.channels == 2 ? Text(kStereo)
                                       : Text(kChannelsText).arg(f.channels);
  return Text(f.floatSamples ? kFloatInfoText : kInfoText)
      .arg(QString::number(f.sampleRate), QString::number(f.bitsPerSample), channels,
           SecondsText(f.Seconds()));
}

// The sink's format must match the bytes WavDataDevice gives out, so the 24-bit case here and the
// widening in readData belong together. Unknown makes PlayFrame refuse the file.
QAudioFormat::SampleFormat SampleFormatOf(const WavFormat& f) {
  if (f.floatSamples)
    return QAudioFormat::Float;
  switch (f.bitsPerSample) {
    case 8:
      return QAudioFormat::UInt8;
    case 16:
      return QAudioFormat::Int16;
    case 24:  // widened to 32 bits as they are read
    case 32:
      return QAudioFormat::Int32;
    default:
      return QAudioFormat::Unknown;
  }
}

}  // namespace

// The descriptor is duplicated, so the device may outlive the file it was given and closes only
// its own copy. A first frame past the end is cut to the frame count and gives an empty stream.
// With data at offset 44 and 4-byte frames, starting at frame 100 sets next_ to 444.
WavDataDevice::WavDataDevice(int fd, const WavFormat& format, uint64_t firstFrame, QObject* parent)
    : QIODevice(parent),
      fd_(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1),
      next_(format.dataOffset + std::min(firstFrame, format.Frames()) * format.blockAlign),
      end_(format.dataOffset + format.Frames() * format.blockAlign),
      widen24_(format.bitsPerSample == 24) {}

// Passes -1 so that nothing is duplicated; the file is opened from path_ in open() instead.
WavDataDevice::WavDataDevice(const std::string& path, const WavFormat& format, uint64_t firstFrame,
                             QObject* parent)
    : WavDataDevice(-1, format, firstFrame, parent) {
  path_ = path;
}

WavDataDevice::~WavDataDevice() {
  if (fd_ >= 0)
    ::close(fd_);
}

// ReadWrite contains the WriteOnly bit, so it is refused as well. A descriptor that could not be
// duplicated or opened also ends in false.
bool WavDataDevice::open(OpenMode mode) {
  if (fd_ < 0 && !path_.empty())
    fd_ = OpenWavFile(path_);
  if ((mode & WriteOnly) || fd_ < 0)
    return false;
  return QIODevice::open(mode);
}

// Counts the bytes the reader will get, not those in the file: 300 bytes of 24-bit samples are
// reported as 400. The base class adds what it has buffered itself; Qt's own atEnd() builds on
// this count.
qint64 WavDataDevice::bytesAvailable() const {
  const uint64_t left = end_ - next_;
  return qint64(widen24_ ? left / 3 * 4 : left) + QIODevice::bytesAvailable();
}

// Reads at next_ but leaves moving it to the caller, since the 24-bit path may use fewer bytes
// than were read. An error leaves end_ as it was.
qint64 WavDataDevice::ReadFile(char* data, qint64 size) {
  const int64_t got = ReadWavBytes(fd_, data, size_t(size), next_);
  if (got >= 0 && got < size)  // the file shrank: its end is the stream's
    end_ = next_ + uint64_t(got);
  return got;
}

qint64 WavDataDevice::readData(char* data, qint64 maxSize) {
  if (!widen24_) {
    const qint64 want = std::min<qint64>(maxSize, qint64(end_ - next_));
    if (want <= 0)
      return 0;
    const qint64 got = ReadFile(data, want);
    if (got < 0)
      return -1;
    next_ += uint64_t(got);
    return got;
  }
  // Three bytes of the file for every four given out: the samples are read into the upper
  // three quarters of `data`, then spread out from the front, so no byte is overwritten
  // before it is moved.
  const qint64 samples = std::min<qint64>(maxSize / 4, qint64((end_ - next_) / 3));
  if (samples <= 0)
    return 0;
  // With room for 4096 bytes there are 1024 samples: the 3072 packed bytes go in from offset 1024
  // and end exactly where the buffer does.
  char* packed = data + samples;
  const qint64 got = ReadFile(packed, samples * 3);
  if (got < 0)
    return -1;
  const qint64 whole = got / 3;
  // Sample i is written at 4i to 4i+3 and read from samples+3i on. As i is below the sample count,
  // a write never gets ahead of the bytes still to be read; going from the back would break this.
  // The zero goes into the lowest byte, which puts the sample in the upper 24 bits: 01 02 03
  // becomes 00 01 02 03.
  for (qint64 i = 0; i < whole; ++i) {
    data[4 * i] = 0;
    data[4 * i + 1] = packed[3 * i];
    data[4 * i + 2] = packed[3 * i + 1];
    data[4 * i + 3] = packed[3 * i + 2];
  }
  next_ += uint64_t(whole * 3);
  if (got != whole * 3)  // a sample cut by the file's end: not played
    end_ = next_;
  return whole * 4;
}

// The file the window shows, opened once by the worker: its header and peaks are read from
// it, and the playback streams from it.
struct PreviewWindow::OpenFile {
  int fd = -1;
  OpenFile() = default;
  // A copy would close the same descriptor twice. Sharing goes through shared_ptr, and the last
  // holder (the window, the worker or a detail request) closes it.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0)
      ::close(fd);
  }
};

// An empty `source` selects the built-in pyramid reader. A given one runs on the worker thread, so
// it must not touch widgets, and it must not close the descriptor, which OpenFile owns.
PreviewWindow::PreviewWindow(const std::string& path, QWidget* parent, PeakSource source)
    : QWidget(parent, Qt::Window),
      path_(path),
      peakSource_(source ? std::move(source)
                         : PeakSource([](int fd, const WavFormat& f, const PeakOptions& o) {
                             return ReadPeakPyramid(fd, f, o);
                           })) {
  setObjectName("PreviewWindow");
  setWindowTitle(Text(kTitle) + QFileInfo(QFile::decodeName(path.c_str())).fileName());
  setFocusPolicy(Qt::StrongFocus);
  InstallAccessibility();

  LabelInfo = new QLabel(this);
  LabelInfo->setObjectName("LabelInfo");
  // Plain text, so that a character such as < in a message is shown as it is and not taken for
  // markup.
  LabelInfo->setTextFormat(Qt::PlainText);
  Waveform = new WaveformView(this);
  ScrollBar = new QScrollBar(Qt::Horizontal, this);
  ScrollBar->setObjectName("ScrollBar");
  ScrollBar->setAccessibleName(Text(kScrollName));
  ScrollBar->setFocusPolicy(Qt::NoFocus);  // the arrow keys are the window's
  ScrollBar->setRange(0, 0);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  // Thousandths, the unit in which StartReading posts its progress.
  ProgressBar->setRange(0, 1000);
  ProgressBar->setTextVisible(false);
  ProgressBar->hide();
  ButtonPlay = new QPushButton(Text(kPlayCaption), this);
  ButtonPlay->setObjectName("ButtonPlay");
  ButtonPlay->setFocusPolicy(Qt::StrongFocus);  // Space on it is Play/Stop, as in the window
  ButtonPlay->setEnabled(false);                // until the header is read
  LabelStatus = new QLabel(this);
  LabelStatus->setObjectName("LabelStatus");
  LabelStatus->setTextFormat(Qt::PlainText);
  LabelReadout = new QLabel(this);
  LabelReadout->setObjectName("LabelReadout");
  LabelReadout->setAccessibleName(Text(kReadoutName));
  LabelReadout->setTextFormat(Qt::PlainText);
  LabelReadout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LabelInfo);
  layout->addWidget(Waveform, 1);
  layout->setSpacing(2);
  layout->addWidget(ScrollBar);
  layout->addWidget(ProgressBar);
  auto* row = new QHBoxLayout;
  row->addWidget(ButtonPlay);
  row->addWidget(LabelStatus, 1);
  row->addWidget(LabelReadout);
  layout->addLayout(row);
  resize(760, 320);

  cursorTimer_ = new QTimer(this);
  cursorTimer_->setInterval(kCursorIntervalMs);
  connect(cursorTimer_, &QTimer::timeout, this, &PreviewWindow::UpdateCursor);
  connect(ButtonPlay, &QPushButton::clicked, this, &PreviewWindow::TogglePlay);
  // A click sets the cursor there and plays from it.
  connect(Waveform, &WaveformView::clickedAt, this, [this](double seconds, quint64 frame) {
    // Before the header arrives there is no frame count to place the cursor by, so only the time
    // is passed on; Play keeps it until HeaderFinished.
    if (!headerDone_)
      return Play(seconds);
    SetCursorFrame(frame);
    PlayFrame(frame);
  });
  connect(Waveform, &WaveformView::visibleRangeChanged, this, &PreviewWindow::SyncScrollBar);
  connect(Waveform, &WaveformView::detailWanted, this, &PreviewWindow::WantDetail);
  connect(Waveform, &WaveformView::readoutChanged, LabelReadout, &QLabel::setText);
  connect(ScrollBar, &QScrollBar::valueChanged, this, &PreviewWindow::ScrollBarMoved);
  ButtonPlay->installEventFilter(this);

  // Last, when the widgets and connections that the results need are in place.
  StartReading();
}

// Both threads capture `this`, so they must be joined before the members go. The flag is set
// before the join, so that the peak read can stop early instead of running to the file's end.
// Calls they have already queued have this object as context, and Qt drops them with it.
PreviewWindow::~PreviewWindow() {
  Stop();
  cancel_ = true;
  if (worker_.joinable())
    worker_.join();
  StopDetailWorker();
}

// The flags are set under the mutex, so the worker cannot miss them between testing its condition
// and going to sleep. detailCancel_ ends a read under way, and detailStop_ makes later calls of
// WantDetail return at once.
void PreviewWindow::StopDetailWorker() {
  {
    std::lock_guard lock(detailMutex_);
    detailStop_ = true;
    detailPending_.reset();
    detailCancel_ = true;
  }
  detailWake_.notify_all();
  if (detailWorker_.joinable())
    detailWorker_.join();
}

// Keeps a single waiting request: a newer one replaces it, so quick scrolling or zooming does not
// build up a queue of outdated reads. Until HeaderFinished there is no file_, and the call does
// nothing.
void PreviewWindow::WantDetail(uint64_t first, uint64_t count, int columns) {
  if (!file_ || !info_.ok)
    return;
  {
    std::lock_guard lock(detailMutex_);
    if (detailStop_)
      return;
    // The request holds its own reference to the file, so the descriptor stays open while the
    // detail thread reads from it.
    detailPending_ = DetailRequest{file_, info_.format, first, count, size_t(columns)};
    detailCancel_ = true;  // the read under way, if any, is for a range no longer in view
  }
  detailWake_.notify_all();
  // One thread serves every request. When it is first started the request is already in place, so
  // its wait ends at once without needing the notification above.
  if (detailWorker_.joinable())
    return;
  detailWorker_ = std::thread([this] {
    for (;;) {
      DetailRequest request;
      {
        std::unique_lock lock(detailMutex_);
        detailWake_.wait(lock, [this] { return detailStop_ || detailPending_; });
        // Stopping is tested before the request is taken, so a request still waiting cannot delay
        // the join.
        if (detailStop_)
          return;
        request = std::move(*detailPending_);
        detailPending_.reset();
        // Cleared under the same lock that takes the request. Cleared after unlocking, it could
        // wipe out the cancel of a newer WantDetail, and the outdated read would run to its end.
        detailCancel_ = false;
      }
      // Carries the range it was read for, since the view may have moved on by the time it is
      // delivered.
      auto detail = std::make_shared<PeakDetail>();
      detail->first = request.first;
      detail->count = request.count;
      detail->columns = request.columns;
      PeakOptions options;
      options.cancel = &detailCancel_;
      try {
        detail->peaks = ReadPeakRange(request.file->fd, request.format, request.first,
                                      request.count, request.columns, options);
        // Zoomed in to a frame a column or closer: the samples themselves, for the readout.
        if (detail->peaks.status == PeakResult::Status::kOk && request.count <= request.columns &&
            !ReadFrameSamples(request.file->fd, request.format, request.first, request.count,
                              detail->samples))
          detail->samples.clear();
      } catch (const std::bad_alloc&) {
        continue;  // the pyramid's columns stay in view
      }
      // A cancelled read ends here too: nothing is posted, and the loop goes on to the request or
      // the stop that cancelled it.
      if (detail->peaks.status != PeakResult::Status::kOk)
        continue;
      // The view belongs to the window's thread, so the result is handed over through the event
      // queue and not set from here.
      QMetaObject::invokeMethod(
          this,
          [this, detail] {
            Waveform->SetDetail(std::move(*detail));
            emit detailReady();
          },
          Qt::QueuedConnection);
    }
  });
}

// The cursor may stand at the frame count itself, one past the last frame, which is where the End
// key puts it.
void PreviewWindow::SetCursorFrame(uint64_t frame) {
  cursorFrame_ = std::min(frame, info_.format.Frames());
  Waveform->SetStartFrame(cursorFrame_);
  Waveform->ScrollTo(cursorFrame_);
}

// Copies the view's position into the scroll bar, while ScrollBarMoved goes the other way. `last`
// is the first frame of the rightmost view, 0 when the whole file fits.
void PreviewWindow::SyncScrollBar() {
  const uint64_t frames = info_.format.Frames();
  const double span = Waveform->Span();
  const uint64_t last = uint64_t(std::max(0.0, std::floor(double(frames) - span)));
  // A scroll bar counts in int: a very long file's in steps of several frames.
  scrollUnit_ = std::max<uint64_t>(1, (frames + (1u << 30) - 1) >> 30);
  // The setters below can emit valueChanged at once. Without this flag ScrollBarMoved would send
  // the view back a position rounded to scrollUnit_.
  syncing_ = true;
  // Rounded up so that the last partial step can be reached: a last frame of 10 in steps of 3
  // gives a maximum of 4.
  ScrollBar->setRange(0, int((last + scrollUnit_ - 1) / scrollUnit_));
  ScrollBar->setPageStep(std::max(1, int(span / double(scrollUnit_))));
  // At least 1, since a page shorter than 10 would otherwise give arrows that move nothing.
  ScrollBar->setSingleStep(std::max(1, ScrollBar->pageStep() / 10));
  ScrollBar->setValue(int(Waveform->FirstFrame() / scrollUnit_));
  syncing_ = false;
}

void PreviewWindow::ScrollBarMoved(int value) {
  if (syncing_)
    return;
  Waveform->SetVisibleRange(uint64_t(value) * scrollUnit_, Waveform->Span());
}

void PreviewWindow::StartReading() {
  SetStatus(Text(kReadingText));
  // Runs on the window's thread and is dropped if the window is gone by then. A read that finishes
  // earlier has set peaksDone_, so short files do not flash the bar.
  QTimer::singleShot(kProgressDelayMs, this, [this] {
    if (!peaksDone_)
      ProgressBar->show();
  });
  // Opening and the header's chunk walk happen here too: a file on a slow or hung disk, a FIFO
  // or a file of a million chunks never holds up the window.
  worker_ = std::thread([this, path = path_, read = peakSource_] {
    // Shared from the start: once the header is posted, the window can play from this file while
    // the peaks are still being read here.
    auto file = std::make_shared<OpenFile>();
    WavInfo info;
    file->fd = OpenWavFile(path);
    if (file->fd < 0) {
      info.error = WavError::kCannotOpen;
      // Taken straight after the failed open, before another call can change errno.
      info.systemError = errno;
    } else {
      info = ReadWavInfo(file->fd);
    }
    // Posted before the peaks are read, so that playback need not wait for them. Posted calls keep
    // their order, so HeaderFinished runs before PeaksFinished.
    QMetaObject::invokeMethod(
        this, [this, info, file] { HeaderFinished(info, file); }, Qt::QueuedConnection);
    if (!info.ok)
      return;

    // Starts at -1 so that the first value, even 0, is posted.
    int shown = -1;
    PeakOptions options;
    options.cancel = &cancel_;
    options.progress = [this, &shown](double share) {
      // A share of 0.1234 becomes 123. Only a changed value is posted, so a long file read in many
      // small buffers does not flood the event queue.
      const int permille = int(share * 1000);
      if (permille == shown)
        return;
      shown = permille;
      QMetaObject::invokeMethod(
          this, [this, permille] { ProgressBar->setValue(permille); }, Qt::QueuedConnection);
    };
    // Made before the read: with the memory gone, the failure still has its result to go in.
    auto result = std::make_shared<PeakPyramid>();
    try {
      *result = read(file->fd, info.format, options);
    } catch (const std::bad_alloc&) {
      result->status = PeakResult::Status::kFailed;
      result->error = WavError::kOutOfMemory;
    } catch (const std::length_error&) {
      // A vector throws this when asked for more elements than it can ever hold, which here
      // amounts to not having the memory.
      result->status = PeakResult::Status::kFailed;
      result->error = WavError::kOutOfMemory;
    } catch (...) {
      // The peak source may be the caller's and throw anything; an exception leaving a thread's
      // function would end the whole program.
      result->status = PeakResult::Status::kFailed;
      result->error = WavError::kCannotRead;
    }
    QMetaObject::invokeMethod(
        this, [this, result] { PeaksFinished(result); }, Qt::QueuedConnection);
  });
}

// Runs on the window's thread. headerDone_ says only that the attempt is over, so code that needs
// the format also tests info_.ok.
void PreviewWindow::HeaderFinished(WavInfo info, std::shared_ptr<OpenFile> file) {
  headerDone_ = true;
  info_ = std::move(info);
  file_ = std::move(file);
  if (!info_.ok) {
    // After a bad header the worker returns without reading peaks and PeaksFinished is not called,
    // so this branch settles its part as well, down to the peaksReady signal.
    peaksDone_ = true;
    ProgressBar->hide();
    playWhenRead_.reset();
    const QString reason =
        QString::fromStdString(DescribeWavError(info_.error, info_.systemError, info_.format));
    LabelInfo->setText(Text(kErrorText) + reason);
    SetStatus(Text(kErrorText) + reason);
    emit headerReady();
    emit peaksReady();
    return;
  }
  LabelInfo->setText(InfoText(info_.format));
  Waveform->SetFormat(info_.format);
  Waveform->SetStartFrame(cursorFrame_);
  SyncScrollBar();
  ButtonPlay->setEnabled(true);
  emit headerReady();
  if (playWhenRead_) {
    // Copied out before the reset, and because Play leads to Stop, which clears playWhenRead_.
    const double seconds = *playWhenRead_;
    playWhenRead_.reset();
    Play(seconds);
  }
}

// Takes the peaks on the window's thread. A failure leaves playback available, since that needs
// only the header; a cancelled read changes no text.
void PreviewWindow::PeaksFinished(std::shared_ptr<PeakPyramid> result) {
  peaksDone_ = true;
  ProgressBar->hide();
  // Posting this call was the last thing the worker did, so the join hardly waits.
  if (worker_.joinable())
    worker_.join();
  if (result->status == PeakResult::Status::kFailed) {
    if (!IsPlaying())
      SetStatus(Text(kErrorText) +
                QString::fromStdString(DescribeWavError(result->error, result->systemError,
                                                        result->format, kMaxPeakChannels)));
  } else if (result->status == PeakResult::Status::kOk) {
    Waveform->SetPyramid(std::move(*result));
    // The ready text replaces only the reading text. If a playback has already come and gone, its
    // closing message stays.
    if (!IsPlaying() && LabelStatus->text() == Text(kReadingText))
      SetStatus(Text(kReadyText));
  }
  emit peaksReady();
}

// Before the header is read the request is only remembered, the latest one winning. Stop comes
// first because it clears playWhenRead_.
void PreviewWindow::Play(double seconds) {
  if (!headerDone_) {
    Stop();
    playWhenRead_ = seconds;
    return;
  }
  // At 44100 Hz, 1.5 seconds is frame 66150. Negative times become 0, and PlayFrame cuts those
  // past the end.
  PlayFrame(uint64_t(std::max(0.0, seconds) * info_.format.sampleRate));
}

void PreviewWindow::PlayFrame(uint64_t frame) {
  // First of all, so that there is never more than one sink and source.
  Stop();
  if (!headerDone_ || !info_.ok)
    return;
  const WavFormat& f = info_.format;
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull())
    return EndPlayback(kNoDeviceText);
  QAudioFormat format;
  format.setSampleRate(int(f.sampleRate));
  format.setChannelCount(f.channels);
  format.setSampleFormat(SampleFormatOf(f));
  // Tested before a source or sink is made; EndPlayback copes with both being null and still
  // reports the end.
  if (format.sampleFormat() == QAudioFormat::Unknown || !device.isFormatSupported(format))
    return EndPlayback(kNotPlayableText);

  startFrame_ = std::min(frame, f.Frames());
  source_ = new WavDataDevice(file_->fd, f, startFrame_, this);
  if (!source_->open(QIODevice::ReadOnly)) {
    // Ended by hand: EndPlayback takes one of the window's own texts to translate, while this
    // reason is put together from two.
    const QString reason = Text(kErrorText) + QString::fromStdString(Tr(kCannotOpenFileText));
    source_->deleteLater();
    source_ = nullptr;
    SetStatus(reason);
    emit playbackEnded();
    return;
  }
  sink_ = new QAudioSink(device, format, this);
  connect(sink_, &QAudioSink::stateChanged, this, &PreviewWindow::SinkStateChanged);
  // Numbers the playbacks, so that a drain timer left from an earlier one can tell it is out of
  // date.
  ++playback_;
  draining_ = false;
  // The cursor and the drain time are both counted from this clock, not from a position given by
  // the sink.
  playClock_.start();
  sink_->start(source_);
  if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState)
    return EndPlayback(sink_->error() == QAudio::OpenError ? kNoDeviceText : kPlaybackErrorText);
  ButtonPlay->setText(Text(kStopCaption));
  SetStatus(Text(kPlayingText));
  Waveform->SetCursorSeconds(double(startFrame_) / f.sampleRate);
  cursorTimer_->start();
  emit playbackStarted();
}

// Also forgets a playback waiting for the header. playbackEnded is emitted only if something was
// playing.
void PreviewWindow::Stop() {
  playWhenRead_.reset();
  if (IsPlaying())
    EndPlayback(kStoppedText);
}

void PreviewWindow::TogglePlay() {
  if (IsPlaying())
    Stop();
  else if (!headerDone_)
    Play(0);
  else
    PlayFrame(cursorFrame_);
}

// The starting point plus the time on the clock: started at frame 44100 of a 44100 Hz file, it
// gives 1.5 after 500 ms. The clock runs on while the last buffer drains, so the result is held to
// the file's length.
double PreviewWindow::PlaybackSeconds() const {
  if (sink_ == nullptr || info_.format.sampleRate == 0)
    return 0;
  const double played = double(playClock_.elapsed()) / 1e3;
  return std::min(double(startFrame_) / info_.format.sampleRate + played, info_.format.Seconds());
}

void PreviewWindow::SinkStateChanged() {
  if (sink_ == nullptr)
    return;
  const QAudio::State state = sink_->state();
  const QAudio::Error error = sink_->error();
  // A sink is also idle when it merely runs short of data, so the source must be at its end too.
  // draining_ keeps a repeated idle report from setting a second timer.
  if (state == QAudio::IdleState && source_ != nullptr && source_->atEnd() && !draining_) {
    // All the data went to the server, which still has its buffer to play: the playback ends
    // when the time the data take has gone by, and a margin for the server's latency.
    draining_ = true;
    // The data end where the stream ended: the last whole frame, or sooner where the file
    // shrank during the playback.
    const WavFormat& f = info_.format;
    const uint64_t endFrame = (source_->End() - f.dataOffset) / f.blockAlign;
    // The inner minimum keeps the unsigned difference at 0 when the file shrank to before the
    // starting frame.
    const double seconds = double(endFrame - std::min(endFrame, startFrame_)) / f.sampleRate;
    // Two seconds of data with the clock at 1700 ms leave 2000 - 1700 + 250 = 550 ms.
    const qint64 left = qint64(seconds * 1000) - playClock_.elapsed() + kDrainMarginMs;
    // Copied by value: if the user stops and plays again before the timer fires, the numbers
    // differ and the new playback goes on.
    const unsigned playback = playback_;
    QTimer::singleShot(int(std::max<qint64>(0, left)), this, [this, playback] {
      if (IsPlaying() && playback == playback_)
        EndPlayback(kEndedText);
    });
    return;
  }
  if (state == QAudio::StoppedState && error != QAudio::NoError)
    return EndPlayback(error == QAudio::OpenError ? kNoDeviceText : kPlaybackErrorText);
}

// `status` is one of the untranslated texts above. This may run inside the sink's own signal,
// hence deleteLater and not delete. The sink is stopped before the source is let go, because it
// reads from it.
void PreviewWindow::EndPlayback(const char* status) {
  cursorTimer_->stop();
  if (sink_ != nullptr) {
    QAudioSink* sink = sink_;
    sink_ = nullptr;  // first: stop() below reports its state change again
    sink->disconnect(this);
    sink->stop();
    sink->deleteLater();
  }
  if (source_ != nullptr) {
    source_->deleteLater();
    source_ = nullptr;
  }
  // No value takes the playback cursor away; the start frame set by SetCursorFrame is separate.
  Waveform->SetCursorSeconds(std::nullopt);
  ButtonPlay->setText(Text(kPlayCaption));
  SetStatus(Text(status));
  emit playbackEnded();
}

void PreviewWindow::SetStatus(const QString& text) {
  LabelStatus->setText(text);
}

// Called by cursorTimer_ while playing.
void PreviewWindow::UpdateCursor() {
  if (!IsPlaying())
    return;
  const double seconds = PlaybackSeconds();
  // The view follows the playback: a cursor that was in view and leaves it at the right
  // edge turns the page.
  const std::optional<double> before = Waveform->CursorSeconds();
  const int width = Waveform->width();
  // Compares the last tick with this one. If the user has scrolled so that the cursor was already
  // past the right edge, the view is left alone. The new page begins at the cursor and keeps its
  // span.
  if (before && Waveform->XOf(*before) <= width && Waveform->XOf(seconds) > width)
    Waveform->SetVisibleRange(uint64_t(seconds * info_.format.sampleRate), Waveform->Span());
  Waveform->SetCursorSeconds(seconds);
}

// Handles the keys that move the cursor or the view and returns true if it used the key. With
// false the key takes its usual way, which is also what happens before a good header is read.
bool PreviewWindow::NavigationKey(QKeyEvent* event) {
  if (!headerDone_ || !info_.ok)
    return false;
  // Shift and the keypad flag are left out, because on many layouts + needs Shift and keypad keys
  // carry a flag of their own. Cases that care about Shift test it separately.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  const bool plain = mods == Qt::NoModifier, ctrl = mods == Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const int width = std::max(1, Waveform->width());
  // Zooming keeps the cursor where it is when it is in view, else the middle.
  const int cursorX = Waveform->XOfFrame(cursorFrame_);
  const int anchor = cursorX >= 0 && cursorX <= width ? cursorX : width / 2;
  // A column's frames, at least one: the step of the cursor.
  const uint64_t step = std::max<uint64_t>(1, uint64_t(Waveform->Span() / width));
  const uint64_t frames = info_.format.Frames();
  switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards = and _ share their keys with + and -, so zooming works with or without
    // Shift.
    case Qt::Key_Equal:
      if (!plain && !ctrl)
        return false;
      Waveform->ZoomAt(anchor, 2);
      return true;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      if (!plain && !ctrl)
        return false;
      Waveform->ZoomAt(anchor, 0.5);
      return true;
    case Qt::Key_0:
      if ((!plain && !ctrl) || shift)
        return false;
      Waveform->ShowAll();
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      if (shift)
        return false;
      const bool back = event->key() == Qt::Key_Left;
      if (ctrl) {  // the view by a tenth, the cursor staying
        Waveform->ScrollBy((back ? -1 : 1) * Waveform->Span() / 10);
        return true;
      }
      if (!plain)
        return false;
      // The minimum keeps the unsigned subtraction from wrapping: at frame 100 with a step of 580
      // the cursor goes to 0.
      SetCursorFrame(back ? cursorFrame_ - std::min(cursorFrame_, step)
                          : std::min(frames, cursorFrame_ + step));
      return true;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
      if (!plain)
        return false;
      SetCursorFrame(event->key() == Qt::Key_Home ? 0 : frames);
      return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      if (!plain)
        return false;
      // Moves by a whole view, and as with Ctrl and the arrows the cursor stays where it is.
      Waveform->ScrollBy((event->key() == Qt::Key_PageUp ? -1 : 1) * Waveform->Span());
      return true;
    default:
      return false;
  }
}

// Returning true keeps a navigation key from the button; other keys, Space among them, still reach
// it.
bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
  // The keys reach the window whichever of its controls has the focus: the Play button would
  // take the arrows to move the focus.
  if (event->type() == QEvent::KeyPress && NavigationKey(static_cast<QKeyEvent*>(event)))
    return true;
  return QWidget::eventFilter(watched, event);
}

// Navigation goes first; Space and Escape count only without modifiers, and what is left goes to
// QWidget.
void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  if (NavigationKey(event))
    return;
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

// Asks the peak read to stop but does not wait for it, so closing is not held up. The join comes
// in PeaksFinished or the destructor.
void PreviewWindow::closeEvent(QCloseEvent* event) {
  Stop();
  cancel_ = true;
  QWidget::closeEvent(event);
}

}  // namespace quovel
