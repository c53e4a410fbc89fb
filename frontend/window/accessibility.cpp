#include "frontend/window/accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>

#include "frontend/window/status_label.h"

namespace quovel {

namespace {

// A list known by its own name ("Частота"), its chosen item as its value and description;
// the drop-down list of items is its child, as with the toolkit's own list.
class NamedListAccessible : public QAccessibleWidget {
 public:
  explicit NamedListAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {
    addControllingSignal(QLatin1String("activated(int)"));
  }
  QComboBox* List() const { return static_cast<QComboBox*>(widget()); }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name:
        return List()->accessibleName().isEmpty() ? List()->currentText()
                                                  : List()->accessibleName();
      case QAccessible::Value:
      case QAccessible::Description:
        return List()->currentText();
      default:
        return QAccessibleWidget::text(t);
    }
  }
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(List()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && child->object() == List()->view() ? 0 : -1;
  }
  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << showMenuAction();
  }
  void doAction(const QString& action) override {
    if (action == showMenuAction() || action == pressAction())
      List()->showPopup();
    else
      QAccessibleWidget::doAction(action);
  }
};

// A label: its whole text as its name (the label may show file names shortened), its own
// description; the status label as a status bar, whose changes a screen reader speaks.
class LabelAccessible : public QAccessibleWidget {
 public:
  explicit LabelAccessible(TLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
  QAccessible::Role role() const override {
    return static_cast<const TLabel*>(widget())->Announced() ? QAccessible::StatusBar
                                                             : QAccessible::StaticText;
  }
  QString text(QAccessible::Text t) const override {
    const auto* label = static_cast<const TLabel*>(widget());
    if (t == QAccessible::Name)
      return label->FullText();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (object == nullptr || !object->isWidgetType())
    return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (className == QLatin1String("quovel::TForm1") ||
      className == QLatin1String("quovel::PreviewWindow"))
    return new QAccessibleWidget(widget, QAccessible::Window);
  if (className == QLatin1String("quovel::TLabel"))
    return new LabelAccessible(static_cast<TLabel*>(widget));
  if (className == QLatin1String("quovel::WaveformView"))
    return new QAccessibleWidget(widget, QAccessible::Chart);
  // The window's own lists, which carry names of their own.
  if (className == QLatin1String("QComboBox") && !widget->accessibleName().isEmpty())
    return new NamedListAccessible(static_cast<QComboBox*>(widget));
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

}  // namespace quovel
