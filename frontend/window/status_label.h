// The window's two text labels: a text shown as it stands, its file names shortened in the
// middle where the whole text does not fit, and the whole text in the tool tip.
#pragma once

#include <QLabel>
#include <QStringList>

#include "frontend/run_and_report.h"

namespace quovel {

// A text label that shows its text as it stands (no rich text, no ampersand shortcut), may be
// transparent or filled with its own background colour, and reports clicks.
class TLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLabel(QWidget* parent);
  void SetTransparent(bool transparent);
  bool Transparent() const { return transparent_; }
  void SetColor(Rgb color);  // the background colour, shown when not transparent
  Rgb Color() const { return color_; }
  void SetFontColor(Rgb color);

  // Shows `text`; where it does not fit, the file names in it (those of `names` it holds) are
  // shortened in the middle, the other words staying whole, and the whole text goes to the
  // tool tip.
  void ShowText(const QString& text, const QStringList& names = {});
  const QString& FullText() const { return fullText_; }
  // Shows as much of `text` as fits, cut after a whole word and ended with "…" where it does
  // not; the whole text goes to the tool tip.
  void ShowTextCut(const QString& text);
  // A further note for the tool tip (why the last run failed); "" clears it.
  void SetNote(const QString& note);
  // An announced label is a status bar to assistive technology, and each text it shows is
  // announced, even one it showed before.
  void SetAnnounced(bool announced) { announced_ = announced; }
  bool Announced() const { return announced_; }

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void UpdateToolTip();

  bool transparent_ = true;
  bool announced_ = false;
  Rgb color_{};
  QString fullText_;
  QString note_;
};

}  // namespace quovel
