// The Values dialog: what the numbers of the text file are. One byte each as designed; 2, 3 or
// 4 bytes; unsigned or signed N-bit readings; numbers from LO to HI; the file's own range; and
// the columns of a CSV file that become the channels.
#pragma once

#include <QDialog>
#include <QString>

#include "frontend/window/value_choice.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace quovel {

class ValuesDialog : public QDialog {
  Q_OBJECT

 public:
  ValuesDialog(const ValueChoice& choice, QWidget* parent);
  ValueChoice Choice() const;

  // The choice in words, for the activity line: "10-битные отсчёты без знака; столбцы 2,3";
  // "" for the design's widths, one byte a number or two.
  static QString Meaning(const ValueChoice& choice);
  // The choice in words, the design's one byte a number included.
  static QString Words(const ValueChoice& choice);

  void accept() override;

 private:
  void UpdateEnabled();

  QComboBox* ComboBoxValues;  // the kinds, in ValueChoice's order, widths first
  QSpinBox* SpinBoxBits;      // N of the readings
  QLineEdit* EditLow;
  QLineEdit* EditHigh;
  QCheckBox* CheckBoxColumns;
  QLineEdit* EditColumns;
  QLabel* LabelProblem;  // why the command line would refuse the choice
};

}  // namespace quovel
