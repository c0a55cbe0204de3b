#include "app/program_info_dlg.h"

#include <cstddef>
#include <cstring>

#include "data/program_data.h"
#include "res/templates.h"

namespace app {

namespace {

constexpr std::size_t kNameMax = data::kNameLength;  // 21
// The edit is read one character past the limit, so that a longer text is seen and cut.
constexpr std::size_t kNameRead = kNameMax + 1;

}  // namespace

CProgramInfoDlg::CProgramInfoDlg(win::Host& host, const ops::ProcessState& processState,
                                 int program)
    : win::CDialog(host, res::ProgramInfoDialogTemplate()),
      state(processState),
      editedProgram(program) {
  On<CProgramInfoDlg>(program_info_id::Name, win::EN_CHANGE, &CProgramInfoDlg::OnNameChanged);
}

void CProgramInfoDlg::DoDataExchange(win::DataExchange& dx) {
  win::CDialog::DoDataExchange(dx);
  dx.Control(program_info_id::Name, nameEdit);
  dx.Radio(program_info_id::RecallLockClear, recallLockChoice);
  dx.Radio(program_info_id::ProtectionClear, protectionChoice);
}

win::BOOL CProgramInfoDlg::OnInitDialog() {
  win::CDialog::OnInitDialog();
  const data::ProgramRecord& record = state.pc.table[editedProgram];
  recallLockChoice = record.recallLock != 0 ? 1 : 0;
  protectionChoice = record.overwriteAllowed == 0 ? 1 : 0;
  UpdateData(win::FALSE);

  nameText.assign(record.programName, ::strnlen(record.programName, kNameMax));
  nameEdit->SetWindowText(nameText);

  if (editedProgram == ops::kFixedProgram) {
    nameEdit->EnableWindow(false);
    Item(program_info_id::ProtectionClear).EnableWindow(false);
    Item(program_info_id::ProtectionSet).EnableWindow(false);
  }
  return win::TRUE;
}

// Runs on every change, also on the ones it makes itself: each run removes the first refused
// character, and setting the text brings the next run for the one after it.
void CProgramInfoDlg::OnNameChanged() {
  int start = 0, end = 0;
  nameEdit->GetEditSel(start, end);
  std::string text = nameEdit->GetWindowText().substr(0, kNameRead);

  std::size_t refused = 0;
  while (refused < text.size() && !ops::NameRefuses(text[refused])) ++refused;
  if (refused < text.size()) {
    text.erase(refused, 1);
    if (text.size() > kNameMax) text.resize(kNameMax);
    nameEdit->SetWindowText(text);
    nameEdit->SetEditSel(start - 1, end - 1);
    nameEdit->ScrollCaret();
  }
  if (text.size() > kNameMax) {
    text.resize(kNameMax);
    nameEdit->SetWindowText(text);
    nameEdit->SetEditSel(start, end);
    nameEdit->ScrollCaret();
  }
}

void CProgramInfoDlg::OnOK() {
  UpdateData(win::TRUE);
  nameText = nameEdit->GetWindowText().substr(0, kNameMax);
  edit = ops::ProgramEdit{nameText, recallLockChoice == 1, protectionChoice == 1};
  EndDialog(win::IDOK);
}

}  // namespace app
