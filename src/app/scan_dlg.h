// The scan window: a scan (ops/scan.h) on a window of its own, over the main dialog's link.
#pragma once

#include <vector>

#include "ops/scan.h"
#include "platform/win/dialog.h"

namespace app {

class CBackupDlg;

// The window a scan runs in: no controls, the scan's own timers, the main dialog's engine
// underneath. Run modally, it starts the scan when it comes up and ends itself when the scan is
// over (IDOK), or at once when the scan cannot start (IDCANCEL; a port that would not open says
// why first, in a box of the main dialog under the port's caption). Cancel (Esc, the close box)
// abandons the scan.
class CScanDlg : public win::CDialog {
 public:
  CScanDlg(CBackupDlg& main, int comPort, std::vector<int> ids,
           int replyWaitMs = ops::kScanReplyWaitMs);

  win::BOOL OnInitDialog() override;
  void OnCancel() override;

  ops::Context ctx;  // the main dialog's, the scan's timers the host's own
  ops::Scan scan;

 private:
  CBackupDlg& main_;
  int comPort_;
  std::vector<int> ids_;
  int replyWaitMs_;
};

// The template of the scan window.
const win::DialogTemplate& ScanWindowTemplate();

}  // namespace app
