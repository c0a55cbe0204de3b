// CAboutDlg: "About KXR-D700 Data Back Up Tool" (template 100), opened from the window menu. It
// has no handlers of its own; its OK button ends it.
#pragma once

#include "platform/win/dialog.h"

namespace app {

class CAboutDlg : public win::CDialog {
 public:
  explicit CAboutDlg(win::Host& host);
};

}  // namespace app
