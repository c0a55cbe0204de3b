#include "ops/store_dlg.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "data/program_data.h"
#include "link/command_set.h"
#include "ops/link_session.h"
#include "ops/program_list.h"
#include "ops/selection.h"
#include "res/templates.h"

namespace ops {

namespace {

constexpr int kLastSlot = data::kProgramCount - 1;
// Where the program data that pdatset carries starts in a block: after the program's own number
// and its not-used pair, which the processor decides itself.
constexpr std::size_t kSendFrom = 4;
constexpr std::size_t kSendLimit = 1028;

// A fixed-width record field as text: up to its first zero byte.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, ::strnlen(field, N));
}

}  // namespace

CStoreDlg::CStoreDlg(Context& context)
    : win::CDialog(context.host(), res::StoreDialogTemplate()), ctx(context) {
  On<CStoreDlg>(store_id::SlotList, win::LBN_SELCHANGE, &CStoreDlg::OnSlotSelected);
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

  const data::ProgramRecord& source = ctx.state.pc.table[ctx.state.StoreSourceProgram];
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
  requestedSlot = slot;
  if (ctx.engine.SendCommand(devlink::cmd::pinfget, devlink::ProgramArgs(slot)) == 0) {
    // No processor to ask: nothing is known of the slot, and no reply of an earlier exchange
    // may be taken for it.
    targetName->SetWindowText(kNotUsedText);
    targetInfo->SetWindowText(kNotUsedText);
    slotOccupied = 0;
    exchangeBusy = 0;
    return;
  }
  SetTimer(store_timer::SlotRead, StepPeriodMs(ctx));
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

void CStoreDlg::TakeSlotReply() {
  const devlink::Exchange ended = ctx.engine.LastExchange();
  const int slot = requestedSlot;
  int parsed = data::kReplyUnusable;
  int refused = 0;  // the processor's error, when it answered one that does not mean "free"
  if (ended.Answered()) {
    parsed =
        data::ParseProgramReply(ended.reply, ctx.engine.commandTable, ctx.state.device.table, slot);
    if (parsed == data::kReplyUnusable) refused = ended.error;
  }
  if (targetSlot != slot) {
    // The operator chose another slot meanwhile; this reply was for the record of its own slot.
    exchangeBusy = 0;
    return ShowSlot(targetSlot);
  }
  const data::ProgramRecord& record = ctx.state.device.table[slot];
  if (parsed == data::kReplyFilled && record.notUsed == 0) {
    targetName->SetWindowText(FieldText(record.programName));
    targetInfo->SetWindowText(FieldText(record.infoText));
    slotOccupied = -1;
  } else if (refused != 0) {
    // The processor would not say what the slot holds: it may hold a program, so a store there
    // asks first, as for a slot in use.
    targetName->SetWindowText(ErrorText(refused));
    targetInfo->SetWindowText("");
    slotOccupied = -1;
  } else {
    targetName->SetWindowText(kNotUsedText);
    targetInfo->SetWindowText(kNotUsedText);
    slotOccupied = 0;
  }
  exchangeBusy = 0;
  GotoDlgCtrl(&Item(win::IDOK));
}

void CStoreDlg::OnOK() {
  if (exchangeBusy == 1) return;
  if (ctx.state.CurrentDeviceId == 0) return EndDialog(win::IDCANCEL);
  if (targetSlot < 0) return;  // no slot chosen yet
  if (slotOccupied != 0 && MessageBox(kReplaceQuestion, win::MB_OKCANCEL | win::MB_ICONQUESTION |
                                                            win::MB_DEFBUTTON1) != win::IDOK) {
    return;
  }
  exchangeBusy = 1;
  storing = 1;
  const std::string_view block = ctx.state.pc.blocks[ctx.state.StoreSourceProgram].Text();
  sendBuffer = block.size() > kSendFrom ? std::string(block.substr(kSendFrom, kSendLimit)) : "";
  ctx.engine.SendCommand(devlink::cmd::pdatset, devlink::DataArgs(targetSlot, sendBuffer));
  SetTimer(store_timer::StoreResult, StepPeriodMs(ctx));
}

void CStoreDlg::TakeStoreReply() {
  const devlink::Exchange ended = ctx.engine.LastExchange();
  if (!ended.Answered()) {
    MessageBox(kStoreErr, win::MB_OK | win::MB_ICONWARNING);
  } else if (const int check = ended.Check(); check != 0) {
    MessageBox(ErrorText(check) + FormatNumber("\nProgramNo = %02d", targetSlot),
               win::MB_OK | win::MB_ICONWARNING);
  } else {
    storedNumber = ended.StoredProgramNumber();
    MessageBox(FormatNumber(kStoreOk, storedNumber), win::MB_OK | win::MB_ICONINFORMATION);
    // "New" lets the processor choose the slot: list 1004 must learn which one it was.
    if (targetSlot == 0 && storedNumber > 0 && storedNumber < data::kProgramCount) {
      ctx.seq.storedProgram = storedNumber;
    }
    // The stored program is now the processor's current one, recalled from where it went.
    data::ProgramRecord& current = ctx.state.device.table[0];
    current.programNumber = static_cast<uint8_t>(storedNumber);
    current.recallLock = 0;
    current.overwriteAllowed = 255;
  }
  exchangeBusy = 0;
  storing = 0;
  ctx.seq.storeTarget = targetSlot;
  EndDialog(win::IDCANCEL);
}

void CStoreDlg::OnTimer(int id) {
  switch (id) {
    case store_timer::SlotRead:
      if (ctx.engine.Exchanging()) return;
      KillTimer(id);
      return TakeSlotReply();
    case store_timer::StoreResult:
      if (ctx.engine.Exchanging()) return;
      KillTimer(id);
      return TakeStoreReply();
    default:
      return;
  }
}

void CStoreDlg::OnCancel() {
  if (exchangeBusy == 1) return;
  EndDialog(win::IDCANCEL);
}

void OnStoreOne(Context& ctx, ProgramList& list) {
  if (ctx.guard.Busy() || ctx.state.CurrentDeviceId == 0) return;
  SelectPcPrograms(ctx, 0);
  if (ctx.seq.selectedCount == 0) return;
  const int k = ctx.seq.selectedPrograms[0];
  if (!ctx.state.pc.Used(k)) {
    ctx.window.MessageBox(kSelectDataNotInfo, win::MB_OK | win::MB_ICONINFORMATION);
    return;
  }
  if (!ctx.guard.Begin()) return;
  ctx.seq.storeTarget = 0;
  ctx.seq.storedProgram = 0;
  ctx.state.StoreSourceProgram = k;
  {
    CStoreDlg dlg(ctx);
    dlg.DoModal();
  }
  ctx.guard.End();
  // Whatever happened in the dialog, the device list shows the slot as the processor has it now:
  // the slot stored into, or the current program when nothing was stored; after "New" also the
  // slot the processor put the program in.
  ctx.seq.currentProgram = ctx.seq.storeTarget;
  ctx.port.PurgeReceive();
  const int alsoNew =
      ctx.seq.storeTarget == 0 && ctx.seq.storedProgram != 0 ? ctx.seq.storedProgram : -1;
  list.StartProgramRefresh(ctx.seq.storeTarget, alsoNew);
}

}  // namespace ops
