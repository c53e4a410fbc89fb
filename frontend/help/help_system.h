// Requests to the help system, by command number, as the window sends them.
#pragma once

namespace quovel::help {

enum HelpCommand : int {
  kHelpContext = 1,       // show topic `data` in the help window
  kHelpQuit = 2,          // the program ends: close the help windows
  kHelpContextPopup = 8,  // show topic `data` in a pop-up
  kHelpFinder = 11,       // open the contents window (`data` 0)
  kHelpSetPopupPos = 13,  // the next pop-up's top-left corner, in screen coordinates
};

struct HelpRequest {
  int command = 0;
  int data = 0;      // the topic, or 0
  int x = 0, y = 0;  // for kHelpSetPopupPos
  friend bool operator==(const HelpRequest&, const HelpRequest&) = default;
};

// Where the window's help requests go: the help viewer in the program, a recorder in tests.
// A request returns at once; the help window runs on its own.
class HelpSystem {
 public:
  virtual ~HelpSystem() = default;
  virtual void Request(const HelpRequest& request) = 0;

  void ShowTopic(int topic) { Request({kHelpContext, topic}); }
  void ShowPopup(int topic) { Request({kHelpContextPopup, topic}); }
  void SetPopupPosition(int x, int y) { Request({kHelpSetPopupPos, 0, x, y}); }
  void ShowContents() { Request({kHelpFinder, 0}); }
  void Quit() { Request({kHelpQuit, 0}); }
};

}  // namespace quovel::help
