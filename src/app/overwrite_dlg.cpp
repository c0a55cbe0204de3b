/*
 * Asks about one program and turns the button pressed into an answer code. The caller sets
 * slotNumber and slotName before the dialog comes up, because OnInitDialog puts them into the
 * texts. The four button handlers end through Answer, which writes the code into the caller's
 * variable.
 */
#include "app/overwrite_dlg.h"

#include "ops/context.h"
#include "ops/link_session.h"
#include "ops/texts.h"
#include "res/resource.h"
#include "res/templates.h"

namespace app {

using ops::choice::kCancel;
using ops::choice::kOverwriteAll;
using ops::choice::kSkip;
constexpr int kOverwriteThis = ops::choice::kOverwrite;

// The reference is kept, so the caller's variable must outlive the dialog.
COverwriteDlg::COverwriteDlg(win::Host& host, int& answer)
    : win::CDialog(host, res::OverwriteDialogTemplate()), overwriteChoice_(answer) {
  using D = COverwriteDlg;
  On<D>(res::IDC_OVERWRITE_ALL, win::BN_CLICKED, &D::OnOverwriteAll);
  On<D>(res::IDC_OVERWRITE_SKIP, win::BN_CLICKED, &D::OnSkip);
}

win::BOOL COverwriteDlg::OnInitDialog() {
  win::CDialog::OnInitDialog();
  Item(res::IDC_OVERWRITE_NUMBER)
      .SetWindowText(ops::FormatNumber(ops::kOverwriteDataNumberFormat, slotNumber));
  Item(res::IDC_OVERWRITE_NAME).SetWindowText("Overwrite data Name [ " + slotName + " ]");
  return win::TRUE;
}

void COverwriteDlg::Answer(int value, int result) {
  overwriteChoice_ = value;
  EndDialog(result);
}

void COverwriteDlg::OnOK() { Answer(kOverwriteThis, win::IDOK); }
void COverwriteDlg::OnOverwriteAll() { Answer(kOverwriteAll, win::IDOK); }
// Skip also ends with IDOK, so only the code tells it from an overwrite.
void COverwriteDlg::OnSkip() { Answer(kSkip, win::IDOK); }
void COverwriteDlg::OnCancel() { Answer(kCancel, win::IDCANCEL); }

}  // namespace app
