#include "app/store_dlg.h"

#include <cstddef>
#include <cstring>

#include "app/backup_dlg.h"
#include "app/window_questions.h"
#include "data/program_data.h"
#include "ops/link_session.h"
#include "res/templates.h"

namespace app {

using ops::FormatNumber;
using ops::SlotReading;

namespace {

constexpr int kLastSlot = data::kProgramCount - 1;

// A fixed-width record field as text: up to its first zero byte.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, ::strnlen(field, N));
}

}  // namespace

CStoreDlg::CStoreDlg(CBackupDlg& main, int storedProgram)
    : win::CDialog(main.host(), res::StoreDialogTemplate()), program(storedProgram), main_(main) {
  On<CStoreDlg>(store_id::SlotList, win::LBN_SELCHANGE, &CStoreDlg::OnSlotSelected);
  main_.answer = this;
}

CStoreDlg::~CStoreDlg() {
  if (main_.answer == this) main_.answer = nullptr;
}

void CStoreDlg::DoDataExchange(win::DataExchange& dx) {
  win::CDialog::DoDataExchange(dx);
  dx.Control(store_id::SourceNumber, sourceNumber);
  dx.Control(store_id::SourceName, sourceName);
  dx.Control(store_id::SourceInfo, sourceInfo);
  dx.Control(store_id::SlotList, slotList);
  dx.Control(store_id::TargetName, targetName);
  dx.Control(store_id::TargetInfo, targetInfo);
}

win::BOOL CStoreDlg::OnInitDialog() {
  win::CDialog::OnInitDialog();
  exchangeBusy = 0;
  slotOccupied = 0;
  targetSlot = 0;
  storedNumber = 0;

  const data::ProgramRecord& source = main_.state.pc.table[program];
  sourceNumber->SetWindowText(FormatNumber("%02d", source.programNumber));
  sourceName->SetWindowText(FieldText(source.programName));
  sourceInfo->SetWindowText(FieldText(source.infoText));

  slotList->ResetContent();
  slotList->AddString("New");
  for (int slot = 1; slot <= kLastSlot; ++slot) slotList->AddString(FormatNumber("%02d", slot));

  for (win::Control* edit : {sourceNumber, sourceInfo, sourceName, targetName, targetInfo}) {
    edit->ModifyStyle(0, win::WS_DISABLED);
  }

  // The store proposes the slot the program came from. A number that names no slot proposes
  // nothing: there is no slot to read, and nothing to store into until one is chosen.
  const int proposed = source.programNumber;
  if (proposed > kLastSlot) {
    slotList->SetCurSel(-1);
    targetSlot = -1;
  } else {
    slotList->SetCurSel(proposed);
    targetSlot = proposed;
    // Also for 0: what the processor holds as its current program is shown.
    RequestSlot(proposed);
  }
  return win::TRUE;
}

void CStoreDlg::RequestSlot(int slot) {
  exchangeBusy = 1;
  if (!main_.desk.ReadSlot(slot)) {
    // No processor to ask: nothing is known of the slot, and no reply of an earlier exchange
    // may be taken for it.
    targetName->SetWindowText(kNotUsedText);
    targetInfo->SetWindowText(kNotUsedText);
    slotOccupied = 0;
    exchangeBusy = 0;
  }
}

void CStoreDlg::ShowSlot(int slot) {
  if (slot != 0) return RequestSlot(slot);
  // "New": the processor chooses the slot, so there is nothing to read and nothing to replace.
  targetName->SetWindowText("..........");
  targetInfo->SetWindowText("....................");
  slotOccupied = 0;
  exchangeBusy = 0;
}

void CStoreDlg::OnSlotSelected() {
  const int line = slotList->GetCurSel();
  if (storing == 1) {
    // The store's result, its message and the re-read afterwards all name this slot.
    slotList->SetCurSel(targetSlot);
    return;
  }
  if (line < 0) return;
  targetSlot = line;
  // A read is on the line: its reply is taken first, then this choice is shown.
  if (exchangeBusy == 1) return;
  ShowSlot(targetSlot);
}

void CStoreDlg::SlotRead(const SlotReading& reading) {
  if (targetSlot != reading.slot) {
    // The operator chose another slot meanwhile; this reply was for the record of its own slot.
    exchangeBusy = 0;
    return ShowSlot(targetSlot);
  }
  switch (reading.holds) {
    case SlotReading::Holds::Program:
      targetName->SetWindowText(reading.name);
      targetInfo->SetWindowText(reading.info);
      slotOccupied = -1;
      break;
    case SlotReading::Holds::Unknown:
      // The processor would not say what the slot holds: it may hold a program, so a store there
      // asks first, as for a slot in use.
      targetName->SetWindowText(reading.ErrorText());
      targetInfo->SetWindowText("");
      slotOccupied = -1;
      break;
    case SlotReading::Holds::Nothing:
      targetName->SetWindowText(kNotUsedText);
      targetInfo->SetWindowText(kNotUsedText);
      slotOccupied = 0;
      break;
  }
  exchangeBusy = 0;
  GotoDlgCtrl(&Item(win::IDOK));
}

void CStoreDlg::OnOK() {
  if (exchangeBusy == 1) return;
  if (main_.state.CurrentDeviceId == 0) return OnCancel();
  if (targetSlot < 0) return;  // no slot chosen yet
  // A slot that may hold a program is asked about first (a box of this dialog); no leaves the
  // dialog as it was.
  exchangeBusy = 1;
  storing = 1;
  if (!main_.desk.StoreInto(targetSlot)) {
    exchangeBusy = 0;
    storing = 0;
  }
}

// The slot and record 00 have been brought up to date already; nothing may happen in the dialog
// until its box is answered, and then it ends.
void CStoreDlg::Ended(const ops::Outcome& outcome) {
  main_.answer = nullptr;
  if (!outcome.text.empty()) MessageBox(outcome.text, BoxType(outcome.box));
  exchangeBusy = 0;
  storing = 0;
  if (!HasEnded()) EndDialog(win::IDCANCEL);
}

void CStoreDlg::OnCancel() {
  if (exchangeBusy == 1) return;
  main_.answer = nullptr;
  EndDialog(win::IDCANCEL);
  // Nothing was stored: the session ends, and the current program's line is read again.
  main_.desk.EndStore();
}

}  // namespace app
