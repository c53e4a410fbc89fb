// The preview window, "Прослушивание: NAME.wav": a WAV file's waveform with its quality and
// duration, and playback through the sound server. The file is opened once, on a worker thread
// that reads its header and then its peaks; the sound is streamed from that same open file.
#pragma once

#include <QElapsedTimer>
#include <QIODevice>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "frontend/preview/peak_reader.h"

class QAudioSink;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace quovel {

class WaveformView;

// The sample data of a WAV file as a stream, from a given frame to the last whole frame, or
// to where the file ends if it shrinks meanwhile. 24-bit samples, which the sound output has
// no format for, come out as 32-bit ones (a zero low byte below the three), so that they play
// at their own value.
class WavDataDevice : public QIODevice {
  Q_OBJECT

 public:
  // From the file `path` names (its bytes as they are), or from an open descriptor (the device
  // reads a duplicate of it with pread, and leaves the original alone).
  WavDataDevice(const std::string& path, const WavFormat& format, uint64_t firstFrame,
                QObject* parent = nullptr);
  WavDataDevice(int fd, const WavFormat& format, uint64_t firstFrame, QObject* parent = nullptr);
  ~WavDataDevice() override;
  // The byte after the last one the stream gives: the last whole frame's end, or where the
  // file was found to end.
  uint64_t End() const { return end_; }
  bool open(OpenMode mode) override;
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  // Reads at next_, ending the stream where the file ends.
  qint64 ReadFile(char* data, qint64 size);

  std::string path_;  // when opened by name
  int fd_ = -1;
  uint64_t next_;  // the next byte to read, in the file
  uint64_t end_;   // the byte after the last whole frame
  bool widen24_;   // 24-bit samples are read as 32-bit ones
};

class PreviewWindow : public QWidget {
  Q_OBJECT

 public:
  // How the peaks are read from the open file, on the worker thread: ReadPeaks, or a test's
  // stand-in for a slow disk.
  using PeakSource = std::function<PeakResult(int fd, const WavFormat& format, size_t columns,
                                              const PeakOptions& options)>;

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
  bool HeaderRead() const { return headerDone_; }
  bool PeaksRead() const { return peaksDone_; }

  // Plays from `seconds`; with no sound device, says so in the status. Before the header is
  // read, the playback starts when it is.
  void Play(double seconds = 0);
  void Stop();
  void TogglePlay();
  // Where the playback is, in seconds of the file.
  double PlaybackSeconds() const;

 signals:
  void headerReady();  // the header read, or the reason why not shown
  void peaksReady();   // the peaks read, or the reason why not shown
  void playbackStarted();
  void playbackEnded();  // played to the end, stopped, or failed

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct OpenFile;
  void StartReading();
  void HeaderFinished(WavInfo info, std::shared_ptr<OpenFile> file);
  void PeaksFinished(std::shared_ptr<PeakResult> result);
  void ShowFailure(const QString& reason);
  void SinkStateChanged();
  void EndPlayback(const char* status);
  void SetStatus(const QString& text);
  void UpdateCursor();

  std::string path_;
  WavInfo info_;
  PeakSource peakSource_;
  std::shared_ptr<OpenFile> file_;  // from the worker, once the header is read
  std::thread worker_;
  std::atomic<bool> cancel_{false};
  bool headerDone_ = false;
  bool peaksDone_ = false;
  std::optional<double> playWhenRead_;  // a Play() before the header was read

  QAudioSink* sink_ = nullptr;
  WavDataDevice* source_ = nullptr;
  uint64_t startFrame_ = 0;
  QElapsedTimer playClock_;  // since the playback started
  unsigned playback_ = 0;    // counts the playbacks, so that a late timer knows its own
  bool draining_ = false;    // all data given to the server, which plays its buffer
  QTimer* cursorTimer_;
};

}  // namespace quovel
