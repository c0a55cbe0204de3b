/*
 * Runs a scan for as long as a modal window is up. The constructor keeps the arguments,
 * OnInitDialog starts the scan with them, and the scan's onFinish callback ends the dialog.
 */
#include "app/scan_dlg.h"

#include <utility>

#include "app/backup_dlg.h"

namespace app {

namespace {
// The scan window has no resource of its own: no controls, a caption for a host that shows it.
constexpr int kScanWindowId = 9100;
}  // namespace

const win::DialogTemplate& ScanWindowTemplate() {
  static const win::DialogTemplate t = [] {
    win::DialogTemplate d;
    d.id = kScanWindowId;
    d.caption = "Scan";
    d.cx = 120;
    d.cy = 30;
    return d;
  }();
  return t;
}

// ctx must be initialized before scan, which is built from it.
CScanDlg::CScanDlg(CBackupDlg& main, int comPort, std::vector<int> ids, int replyWaitMs)
    : win::CDialog(main.host(), ScanWindowTemplate()),
      ctx(main.ctx.WithTimers(main.host())),
      scan(ctx),
      main_(main),
      comPort_(comPort),
      ids_(std::move(ids)),
      replyWaitMs_(replyWaitMs) {
  // A dialog that has already ended keeps its first result.
  scan.onFinish = [this] {
    if (!HasEnded()) EndDialog(win::IDOK);
  };
}

win::BOOL CScanDlg::OnInitDialog() {
  win::CDialog::OnInitDialog();
  // Start gives 0 when nothing was started; without a port error text the dialog then ends
  // silently.
  if (scan.Start(comPort_, ids_, replyWaitMs_) == 0) {
    if (!scan.PortError().empty()) {
      main_.MessageBox(scan.PortError(), devlink::kPortErrorCaption,
                       win::MB_OK | win::MB_ICONWARNING);
    }
    EndDialog(win::IDCANCEL);
  }
  return win::TRUE;
}

void CScanDlg::OnCancel() {
  scan.Abandon();
  EndDialog(win::IDCANCEL);
}

}  // namespace app
