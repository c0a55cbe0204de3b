// Storing one PC-side program into a chosen slot: "<<   Store (1)" and the Store (1) dialog
// (template 1046).
//
// The operator selects a program in the PC list and presses the button. The dialog shows that
// program ("Current Program": its own number, name and information) and, for the slot chosen in
// list 1391 ("New", "01" to "50"), what the processor holds there ("Selected Program"), read with
// pinfget on every change of the slot. It proposes the slot the program came from. "Store Exec"
// writes the program's data block with pdatset into that slot, asking first when the slot holds a
// program; "New" (program number 000) lets the processor choose where the program goes and
// reports the number it used. Every store ends the dialog, whatever its result.
//
// The two exchanges are the desk's (ops::Desk::BeginStore, ReadSlot, StoreInto): the dialog
// asks for them and shows what the desk tells, the slot in its boxes, the store's outcome in a
// message box of its own. The replace question is the window's answer to the desk's
// (Questions::ConfirmReplaceSlot), a box of this dialog.
//
// One exchange at a time. While one waits (`exchangeBusy`), "Store Exec", "Exit", Esc and the
// close box do nothing, and a change of slot is only remembered: a second pinfget would be parked
// behind the first, and the first reply would then be taken for the newer slot. The waiting reply
// is judged for the slot it was asked for (its record of the device side gets it), then the
// newest choice is read, so the boxes always end up showing the slot that is selected. During a
// store the selection cannot move away from the slot being written.
//
// A program whose own number names no slot (above 50) selects no line and sends no request;
// "Store Exec" does nothing until the operator selects a slot.
//
// After the dialog the slot it stored into (ops::Desk::Stored(); 0 when nothing was stored) is
// re-read into list 1004. The dialog and that re-read together are one sequence: the desk's store
// session holds the guard from before the dialog opens until it has ended, and the re-read holds
// it again by itself.
#pragma once

#include <string>

#include "app/desk_answer.h"
#include "ops/store_one.h"
#include "ops/texts.h"
#include "platform/win/dialog.h"
#include "res/resource.h"

namespace app {

class CBackupDlg;

namespace store_id {
constexpr int SourceNumber = res::IDC_STORE_SOURCE_NUMBER;  // "Original Number"
constexpr int SourceName = res::IDC_STORE_SOURCE_NAME;
constexpr int SourceInfo = res::IDC_STORE_SOURCE_INFO;
constexpr int SlotList = res::IDC_STORE_SLOT_LIST;  // "New", "01" ... "50"
constexpr int TargetName = res::IDC_STORE_TARGET_NAME;
constexpr int TargetInfo = res::IDC_STORE_TARGET_INFO;
}  // namespace store_id

// Texts of the dialog (the store's outcomes are StoreOne's: kStoreOk, kStoreErr).
inline constexpr char kNotUsedText[] = "Not Used";

class CStoreDlg : public win::CDialog, private DeskAnswer {
 public:
  // The dialog of storing PC program `program`, in the desk's store session for it.
  CStoreDlg(CBackupDlg& main, int program);
  ~CStoreDlg() override;

  win::BOOL OnInitDialog() override;
  void DoDataExchange(win::DataExchange& dx) override;
  void OnOK() override;      // "Store Exec"
  void OnCancel() override;  // "Exit", Esc, the close box
  void OnSlotSelected();     // LBN_SELCHANGE of list 1391

  const int program;     // the PC-side program the dialog stores
  int exchangeBusy = 0;  // 1 while a slot read or the store waits for its reply
  int slotOccupied = 0;  // -1 when the processor answered that the selected slot holds a program
  int targetSlot = 0;    // the slot selected in list 1391 (0 "New"); -1 while none is
  int storedNumber = 0;  // the number the processor reported after a store

  win::Control* sourceNumber = nullptr;
  win::Control* sourceName = nullptr;
  win::Control* sourceInfo = nullptr;
  win::Control* slotList = nullptr;
  win::Control* targetName = nullptr;
  win::Control* targetInfo = nullptr;

 private:
  // Shows the chosen slot: reads a numbered one, fills "New" with dots.
  void ShowSlot(int slot);
  void RequestSlot(int slot);
  // What the desk tells: the slot read, the store's end.
  void SlotRead(const ops::SlotReading& reading) override;
  win::CDialog& Window() override { return *this; }
  void Ended(const ops::Outcome& outcome) override;

  int storing = 0;  // 1 from "Store Exec" until its reply is judged
  CBackupDlg& main_;
};

}  // namespace app
