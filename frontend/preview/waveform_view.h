// The picture of a WAV file: one lane per channel, each pixel column a line from the smallest
// to the largest sample under it, a ruler in seconds below, and the playback cursor.
#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

#include "frontend/preview/peak_reader.h"

namespace quovel {

// Seconds as the window's texts show them: "1,5 с" in Russian, "1.5 s" in English.
QString SecondsWithUnit(double seconds, int decimals);

class WaveformView : public QWidget {
  Q_OBJECT

 public:
  explicit WaveformView(QWidget* parent = nullptr);

  static constexpr int kRulerHeight = 22;
  static constexpr int kLaneGap = 2;  // between two lanes
  static inline const QColor kWaveColor{0, 0, 128};
  static inline const QColor kLaneColor{255, 255, 255};
  static inline const QColor kCentreColor{200, 200, 200};
  static inline const QColor kCursorColor{255, 0, 0};

  // The file's format: the lanes and the ruler. Clears the peaks.
  void SetFormat(const WavFormat& format);
  // The peaks read for the format set (one PeakColumn a column, per channel).
  void SetPeaks(PeakResult peaks);
  bool HasPeaks() const { return peaks_.columns > 0; }
  // The playback cursor at `seconds`, or none.
  void SetCursorSeconds(std::optional<double> seconds);
  std::optional<double> CursorSeconds() const { return cursor_; }

  // Lane `channel`'s rectangle in the widget.
  QRect LaneRect(int channel) const;
  // The time at x, and the x of a time.
  double SecondsAt(int x) const;
  int XOf(double seconds) const;

  QSize sizeHint() const override { return {720, 240}; }
  QSize minimumSizeHint() const override { return {200, 80}; }

 signals:
  void clickedAt(double seconds);  // a left click on the lanes or the ruler

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The accessible description: duration and peak levels.
  void Describe();
  void PaintLane(QPainter& painter, int channel) const;
  void PaintRuler(QPainter& painter) const;

  WavFormat format_;
  PeakResult peaks_;
  std::optional<double> cursor_;
};

}  // namespace quovel
