// The preview window, "Прослушивание: NAME.wav": a WAV file's waveform with its quality and
// duration, zoomed and scrolled with the wheel, the keys and a scroll bar, and playback from a
// cursor through the sound server. The file is opened once, on a worker thread that reads its
// header and then its peaks at every scale; the sound is streamed from that same open file,
// and the samples of a range zoomed in on are read from it by a second worker.
#pragma once

#include <QElapsedTimer>
#include <QIODevice>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "frontend/preview/peak_reader.h"

class QAudioSink;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollBar;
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
  // How the peaks are read from the open file, on the worker thread: ReadPeakPyramid, or a
  // test's stand-in for a slow disk.
  using PeakSource =
      std::function<PeakPyramid(int fd, const WavFormat& format, const PeakOptions& options)>;

  explicit PreviewWindow(const std::string& path, QWidget* parent = nullptr,
                         PeakSource source = nullptr);
  ~PreviewWindow() override;

  // The controls.
  QLabel* LabelInfo;          // quality and duration
  WaveformView* Waveform;     // the lanes and the ruler
  QScrollBar* ScrollBar;      // the part of the file in view
  QProgressBar* ProgressBar;  // while the peaks are read
  QPushButton* ButtonPlay;    // Play / Stop
  QLabel* LabelStatus;        // playback and errors
  QLabel* LabelReadout;       // the time and value under the pointer

  const std::string& Path() const { return path_; }
  const WavFormat& Format() const { return info_.format; }
  bool IsPlaying() const { return sink_ != nullptr; }
  bool HeaderRead() const { return headerDone_; }
  bool PeaksRead() const { return peaksDone_; }

  // Plays from `seconds`; with no sound device, says so in the status. Before the header is
  // read, the playback starts when it is.
  void Play(double seconds = 0);
  void PlayFrame(uint64_t frame);
  void Stop();
  // Stops, or plays from the cursor.
  void TogglePlay();
  // The cursor Play starts from: a frame, 0 to the frame count. Setting it brings it into view.
  uint64_t CursorFrame() const { return cursorFrame_; }
  void SetCursorFrame(uint64_t frame);
  // The frame the playback started from.
  uint64_t PlaybackStartFrame() const { return startFrame_; }
  // The stream the sound device reads, while playing.
  const WavDataDevice* PlaybackSource() const { return source_; }
  // Where the playback is, in seconds of the file.
  double PlaybackSeconds() const;

 signals:
  void headerReady();  // the header read, or the reason why not shown
  void peaksReady();   // the peaks read, or the reason why not shown
  void playbackStarted();
  void playbackEnded();  // played to the end, stopped, or failed
  void detailReady();    // the samples of a range zoomed in on read and shown

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct OpenFile;
  void StartReading();
  void HeaderFinished(WavInfo info, std::shared_ptr<OpenFile> file);
  void PeaksFinished(std::shared_ptr<PeakPyramid> result);
  void ShowFailure(const QString& reason);
  void SinkStateChanged();
  void EndPlayback(const char* status);
  void SetStatus(const QString& text);
  void UpdateCursor();
  // The zoom, scroll and cursor keys; false for any other key.
  bool NavigationKey(QKeyEvent* event);
  void SyncScrollBar();
  void ScrollBarMoved(int value);
  // Hands the range to the detail worker, which reads it unless a newer one comes first.
  void WantDetail(uint64_t first, uint64_t count, int columns);
  void StopDetailWorker();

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

  uint64_t cursorFrame_ = 0;
  uint64_t scrollUnit_ = 1;  // frames a step of the scroll bar
  bool syncing_ = false;     // the scroll bar is being set to the view

  // The detail worker: one request waits at a time, a newer one replacing it and stopping the
  // read of an older one.
  struct DetailRequest {
    std::shared_ptr<OpenFile> file;
    WavFormat format;
    uint64_t first = 0, count = 0;
    size_t columns = 0;
  };
  std::thread detailWorker_;
  std::mutex detailMutex_;
  std::condition_variable detailWake_;
  std::optional<DetailRequest> detailPending_;
  bool detailStop_ = false;
  std::atomic<bool> detailCancel_{false};
};

}  // namespace quovel
