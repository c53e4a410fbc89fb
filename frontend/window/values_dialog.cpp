/*
 * Lets the user edit a ValueChoice and puts such a choice into words. The constructor fills the
 * widgets from the given choice, Choice() reads them back into a new one, and accept() lets the
 * dialog close only if ValueChoiceProblem finds nothing wrong with it. The position in the list
 * stands for both kind and width, so the order of the items, ItemOf() and Choice() must change
 * together. Words() and Meaning() are static and need no open dialog.
 */
#include "frontend/window/values_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace quovel {

namespace {

// The list's items: the four widths, then the readings, in ValueChoice::Kind's order.
constexpr int kWidthItems = 4;
// Choice() does the reverse. The clamp keeps an out-of-range width on a real item: 0 bytes selects
// item 0 and 9 bytes item 3. A kind with enum value 1 gives 4 + 1 - 1 = 4, the first item after
// the widths.
int ItemOf(const ValueChoice& choice) {
  if (choice.kind == ValueChoice::Kind::kBytes)
    return std::clamp(choice.bytes, 1, 4) - 1;
  return kWidthItems + static_cast<int>(choice.kind) - 1;
}

}  // namespace

ValuesDialog::ValuesDialog(const ValueChoice& choice, QWidget* parent) : QDialog(parent) {
  setObjectName("ValuesDialog");
  setWindowTitle(tr("Значения"));
  setWindowModality(Qt::ApplicationModal);

  ComboBoxValues = new QComboBox(this);
  ComboBoxValues->setObjectName("ComboBoxValues");
  ComboBoxValues->setAccessibleName(tr("Значения"));
  ComboBoxValues->addItems({
      tr("по байту на число"),
      tr("по 2 байта на число"),
      tr("по 3 байта на число"),
      tr("по 4 байта на число"),
      tr("отсчёты без знака, N бит"),
      tr("отсчёты со знаком, N бит"),
      tr("числа от LO до HI"),
      tr("от наименьшего до наибольшего числа файла"),
  });
  SpinBoxBits = new QSpinBox(this);
  SpinBoxBits->setObjectName("SpinBoxBits");
  SpinBoxBits->setAccessibleName(tr("Бит в отсчёте"));
  SpinBoxBits->setRange(1, 32);
  EditLow = new QLineEdit(this);
  EditLow->setObjectName("EditLow");
  EditLow->setAccessibleName(tr("От"));
  EditHigh = new QLineEdit(this);
  EditHigh->setObjectName("EditHigh");
  EditHigh->setAccessibleName(tr("До"));
  CheckBoxColumns = new QCheckBox(tr("Столбцы CSV:"), this);
  CheckBoxColumns->setObjectName("CheckBoxColumns");
  CheckBoxColumns->setAccessibleName(tr("Столбцы CSV"));
  EditColumns = new QLineEdit(this);
  EditColumns->setObjectName("EditColumns");
  EditColumns->setAccessibleName(tr("Номера столбцов"));
  EditColumns->setPlaceholderText("2,3");
  LabelProblem = new QLabel(this);
  LabelProblem->setObjectName("LabelProblem");
  LabelProblem->setWordWrap(true);
  // Plain text shows a '<' in the message as it is, where automatic detection could take it for
  // markup.
  LabelProblem->setTextFormat(Qt::PlainText);
  LabelProblem->setStyleSheet("color: #c00000");
  LabelProblem->hide();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("ButtonBox");
  buttons->button(QDialogButtonBox::Ok)->setText(tr("ОК"));
  buttons->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));
  connect(buttons, &QDialogButtonBox::accepted, this, &ValuesDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ValuesDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(tr("Числа:"), ComboBoxValues);
  form->addRow(tr("Бит в отсчёте:"), SpinBoxBits);
  auto* range = new QHBoxLayout;
  range->addWidget(EditLow);
  range->addWidget(new QLabel(tr("до"), this));
  range->addWidget(EditHigh);
  form->addRow(tr("От:"), range);
  form->addRow(CheckBoxColumns, EditColumns);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(LabelProblem);
  layout->addWidget(buttons);

  ComboBoxValues->setCurrentIndex(ItemOf(choice));
  SpinBoxBits->setValue(choice.bits);
  EditLow->setText(QString::fromStdString(choice.low));
  EditHigh->setText(QString::fromStdString(choice.high));
  // The tick has no field of its own in ValueChoice: non-empty columns mean ticked.
  CheckBoxColumns->setChecked(!choice.columns.empty());
  EditColumns->setText(QString::fromStdString(choice.columns));
  // Connected only after the fields are filled, so filling them does not run UpdateEnabled()
  // half-way; the call below then sets the starting state once.
  connect(ComboBoxValues, &QComboBox::currentIndexChanged, this, &ValuesDialog::UpdateEnabled);
  connect(CheckBoxColumns, &QCheckBox::toggled, this, &ValuesDialog::UpdateEnabled);
  UpdateEnabled();
}

// Runs on a change of the list or the tick. Disabled fields keep their text, so it is back in use
// when the user returns to that kind. A shown problem is hidden because it described the earlier
// selection.
void ValuesDialog::UpdateEnabled() {
  const ValueChoice::Kind kind = Choice().kind;
  SpinBoxBits->setEnabled(kind == ValueChoice::Kind::kUnsigned ||
                          kind == ValueChoice::Kind::kSigned);
  EditLow->setEnabled(kind == ValueChoice::Kind::kRange);
  EditHigh->setEnabled(kind == ValueChoice::Kind::kRange);
  EditColumns->setEnabled(CheckBoxColumns->isChecked());
  LabelProblem->hide();
}

// Bits, low and high are read whatever the kind, even from disabled fields.
ValueChoice ValuesDialog::Choice() const {
  ValueChoice choice;
  const int item = ComboBoxValues->currentIndex();
  if (item < kWidthItems) {
    // The kind is left at ValueChoice's default here, so a width relies on that default being
    // kBytes.
    choice.bytes = item + 1;
  } else {
    // Item 4 gives 4 - 4 + 1 = 1, and the last item, 7, gives 4.
    choice.kind = static_cast<ValueChoice::Kind>(item - kWidthItems + 1);
  }
  choice.bits = SpinBoxBits->value();
  choice.low = EditLow->text().trimmed().toStdString();
  choice.high = EditHigh->text().trimmed().toStdString();
  // Without the tick, text left in the field is ignored. Spaces are dropped, so "2, 3" becomes
  // "2,3".
  if (CheckBoxColumns->isChecked())
    choice.columns = EditColumns->text().remove(' ').toStdString();
  return choice;
}

void ValuesDialog::accept() {
  // The command line's own refusal, word for word, and the dialog stays.
  const std::string problem = ValueChoiceProblem(Choice());
  if (!problem.empty()) {
    LabelProblem->setText(QString::fromStdString(problem));
    LabelProblem->show();
    return;
  }
  // Reached only with a choice that passed; it closes the dialog with the Accepted result.
  QDialog::accept();
}

QString ValuesDialog::Words(const ValueChoice& choice) {
  QString words;
  switch (choice.kind) {
    case ValueChoice::Kind::kBytes:
      words = choice.bytes == 1 ? tr("по байту на число")
                                : tr("по %1 байта на число").arg(choice.bytes);
      break;
    case ValueChoice::Kind::kUnsigned:
      words = tr("%1-битные отсчёты без знака").arg(choice.bits);
      break;
    case ValueChoice::Kind::kSigned:
      words = tr("%1-битные отсчёты со знаком").arg(choice.bits);
      break;
    case ValueChoice::Kind::kRange:
      // Both ends go in through one arg() call, so a "%2" inside the low text is not itself
      // replaced.
      words = tr("числа от %1 до %2")
                  .arg(QString::fromStdString(choice.low), QString::fromStdString(choice.high));
      break;
    case ValueChoice::Kind::kAuto:
      words = tr("числа от наименьшего до наибольшего в файле");
      break;
  }
  if (!choice.columns.empty())
    words += tr("; столбцы %1").arg(QString::fromStdString(choice.columns));
  return words;
}

// Columns always make the line appear: one byte with columns "2" gives "Значения: по байту на
// число; столбцы 2", while one byte without columns gives "".
QString ValuesDialog::Meaning(const ValueChoice& choice) {
  // The design's widths (one byte, or two with /int16) leave its activity line as it was.
  if (choice.kind == ValueChoice::Kind::kBytes && choice.bytes <= 2 && choice.columns.empty())
    return QString();
  return tr("Значения: %1").arg(Words(choice));
}

}  // namespace quovel
