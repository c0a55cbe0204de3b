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
// The two exchanges are StoreOne's (ops/store_one.h), run with this dialog as their timer window,
// so their timers are the dialog's own, both ticking every 60 ms while the main dialog's engine
// gathers the reply underneath:
//   101  the slot read (pinfget) is over: show the slot
//   100  the store (pdatset) is over: report it
// The dialog shows what they give: the slot in its boxes, the store's outcome in a message box
// of its own (StoreOutcome's text and icon). It asks the replace question itself.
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
// After the dialog the slot it stored into (Stored(); 0 when nothing was stored) is re-read into
// list 1004. The dialog and that re-read together are one sequence: the guard is held from
// before the dialog opens until it has closed, and the re-read holds it again by itself.
#pragma once

#include <string>

#include "ops/context.h"
#include "ops/store_one.h"
#include "ops/texts.h"
#include "platform/win/dialog.h"
#include "res/resource.h"

namespace ops {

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

class CStoreDlg : public win::CDialog {
 public:
  // The dialog of storing PC program `program`.
  CStoreDlg(Context& context, int program);

  win::BOOL OnInitDialog() override;
  void DoDataExchange(win::DataExchange& dx) override;
  void OnOK() override;      // "Store Exec"
  void OnCancel() override;  // "Exit", Esc, the close box
  void OnSlotSelected();     // LBN_SELCHANGE of list 1391
  // Where the dialog's store went; nothing when it stored nothing.
  const StoredInto& Stored() const { return store_.Stored(); }

  Context& ctx;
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
  void TakeReading(const SlotReading& reading);
  void TakeOutcome(const StoreOutcome& outcome);

  int storing = 0;  // 1 from "Store Exec" until its reply is judged
  // The exchanges, with this dialog as their timer window.
  Context storeCtx_;
  StoreOne store_;
};

class ProgramList;

// The "<<   Store (1)" button for the first program selected in list 1010; `list` re-reads the
// slot after the dialog. Does nothing while another sequence runs or no processor is connected.
// What the dialog stored into, which the re-read followed.
StoredInto OnStoreOne(Context& ctx, ProgramList& list);

// After a store, whatever its end: the device list's line of the slot stored into (of the current
// program when nothing was stored), and after "New" of the slot the processor chose, read again.
void RefreshAfterStore(Context& ctx, ProgramList& list, const StoredInto& stored);

}  // namespace ops
