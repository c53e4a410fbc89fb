// The program's help viewer: a help window with the contents and topics of QUOVEL.HLP,
// linked to each other, and topic pop-ups. It answers the window's help requests.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "frontend/help/help_file.h"
#include "frontend/help/help_system.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QTextBrowser;
class QWidget;

namespace quovel::help {

class HelpViewer : public QObject, public HelpSystem {
  Q_OBJECT

 public:
  // Looks for the help file on the first request (see HelpFileCandidates).
  explicit HelpViewer(std::string programDirectory);
  // Shows an already read help file (or its error).
  explicit HelpViewer(LoadResult loaded);
  ~HelpViewer() override;

  void Request(const HelpRequest& request) override;

  // What is on show, for tests: nullptr until first opened.
  QWidget* Window() const;
  QWidget* Popup() const;
  QTextBrowser* Browser() const { return browser_; }
  QLabel* PopupLabel() const { return popupLabel_; }
  // The page shown in the help window; -1 when it shows a message instead.
  int CurrentPage() const { return currentPage_; }
  // Follows a link of the window's page, as a click on it does.
  void OpenLink(const QString& href);

 private:
  const LoadResult& Loaded();
  // The page as HTML, or a message when the file or the page is missing.
  QString PageHtml(int page, bool* found);
  void ShowInWindow(int page, bool remember = true);
  void OpenPopup(int page);
  void Back();
  void EnsureWindow();
  void EnsurePopup();

  std::string programDirectory_;
  std::optional<LoadResult> loaded_;
  QPointer<QWidget> window_;
  QTextBrowser* browser_ = nullptr;
  QPushButton* backButton_ = nullptr;
  QPointer<QWidget> popup_;
  QScrollArea* popupScroll_ = nullptr;
  QLabel* popupLabel_ = nullptr;
  std::optional<QPoint> popupPosition_;
  int currentPage_ = -1;
  std::vector<int> history_;
};

}  // namespace quovel::help
