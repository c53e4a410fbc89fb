// The preview window, "Прослушивание: NAME.wav": a WAV file's waveform with its quality and
// duration, and playback through the sound server. The peaks are read on a worker thread; the
// sound is streamed from the file.
#pragma once

#include <QElapsedTimer>
#include <QIODevice>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "frontend/preview/peak_reader.h"

class QAudioSink;
class QFile;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace quovel {

class WaveformView;

// The sample data of a WAV file as a stream, from a given frame to the last whole frame.
// 24-bit samples, which the sound output has no format for, come out as 32-bit ones (a zero
// low byte below the three), so that they play at their own value.
class WavDataDevice : public QIODevice {
  Q_OBJECT

 public:
  WavDataDevice(const std::string& path, const WavFormat& format, uint64_t firstFrame,
                QObject* parent = nullptr);
  ~WavDataDevice() override;
  bool open(OpenMode mode) override;
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::unique_ptr<QFile> file_;
  uint64_t next_;  // the next byte to read, in the file
  uint64_t end_;   // the byte after the last whole frame
  bool widen24_;   // 24-bit samples are read as 32-bit ones
};

class PreviewWindow : public QWidget {
  Q_OBJECT

 public:
  // How the peaks are read, on the worker thread: ReadPeaks, or a test's stand-in for a slow
  // disk.
  using PeakSource = std::function<PeakResult(const std::string& path, const WavFormat& format,
                                              size_t columns, const PeakOptions& options)>;

  explicit PreviewWindow(const std::string& path, QWidget* parent = nullptr,
                         PeakSource source = nullptr);
  ~PreviewWindow() override;

  static constexpr size_t kPeakColumns = 8192;

  // The controls.
  QLabel* LabelInfo;          // quality and duration
  WaveformView* Waveform;     // the lanes and the ruler
  QProgressBar* ProgressBar;  // while the peaks are read
  QPushButton* ButtonPlay;    // Play / Stop
  QLabel* LabelStatus;        // playback and errors

  const std::string& Path() const { return path_; }
  const WavFormat& Format() const { return info_.format; }
  bool IsPlaying() const { return sink_ != nullptr; }
  bool PeaksRead() const { return peaksDone_; }

  // Plays from `seconds`; with no sound device, says so in the status.
  void Play(double seconds = 0);
  void Stop();
  void TogglePlay();
  // Where the playback is, in seconds of the file.
  double PlaybackSeconds() const;

 signals:
  void peaksReady();
  void playbackStarted();
  void playbackEnded();  // played to the end, stopped, or failed

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void StartPeaks();
  void PeaksFinished(std::shared_ptr<PeakResult> result);
  void SinkStateChanged();
  void EndPlayback(const char* status);
  void SetStatus(const QString& text);
  void UpdateCursor();

  std::string path_;
  WavInfo info_;
  PeakSource peakSource_;
  std::thread worker_;
  std::atomic<bool> cancel_{false};
  bool peaksDone_ = false;

  QAudioSink* sink_ = nullptr;
  WavDataDevice* source_ = nullptr;
  uint64_t startFrame_ = 0;
  QElapsedTimer playClock_;  // since the playback started
  unsigned playback_ = 0;    // counts the playbacks, so that a late timer knows its own
  bool draining_ = false;    // all data given to the server, which plays its buffer
  QTimer* cursorTimer_;
};

}  // namespace quovel
