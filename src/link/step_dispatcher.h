// StepDispatcher: how the device operations get their timer ticks from the main dialog.
//
// How it works. The main dialog has one timer handler for all its window timers. The engine serves
// its own timers (35, then 20) and then hands every tick, whatever its ID, to the dispatcher, which
// offers it to the registered step handlers in a fixed order, lowest order number first. A handler
// looks at the ID and ignores those that are not its own; the dispatcher never filters. The order
// numbers are those of StepOrder below; a slot left empty is skipped.
//
// A slot is a handler `int(int timerId)` plus, where the operation needs it, a result action
// `void(int result, int timerId)` that the dispatcher calls right after the handler, with what the
// handler returned. Two operations use one:
//  - Restore (order 4) returns 0 when the restore has ended or stopped on this tick: its action
//    enables list 1004 and clears the selection of every line of list 1010;
//  - the panel-lock step (order 7, timer 102) returns 1 for its own ID and 0 for others: its
//    action calls RecallCurrentProgram when the result is 1 and panelLockDone is 1, and then sets
//    panelLockDone to 0.
// Handlers without special result handling register no action.
//
// Registering: each operation registers its slot once, when the main dialog is built and before
// its first timer runs; registering an order again replaces that slot. Do not register or remove
// slots from inside a handler: a handler may open a message box, under which the same dispatcher
// runs again for other ticks.
//
// Example (in the main dialog's constructor):
//   engine.steps.Register(devlink::StepOrder::Download,
//                         [this](int id) { return download.DownloadStep(id); });
//   engine.steps.Register(devlink::StepOrder::Restore,
//                         [this](int id) { return restore.RestoreStep(id); },
//                         [this](int result, int) { if (result == 0) restore.Stopped(); });
#pragma once

#include <functional>
#include <map>

namespace devlink {

// The dispatch order of the device operations' step handlers, with their timer IDs.
namespace StepOrder {
constexpr int ProgramList = 1;     // 63, 143
constexpr int ProgramRefresh = 2;  // 88, 138
constexpr int Download = 3;        // 61, 111
constexpr int Restore = 4;         // 62, 67, 87, 112, 115, 117; its delete step 60, 85, 110, 142
constexpr int RefreshHandled = 5;  // 163
constexpr int DeviceInfo = 6;      // 120
constexpr int PanelLock = 7;       // 102
constexpr int Recall = 8;          // 108
constexpr int CurrentData = 9;     // 124
}  // namespace StepOrder

class StepDispatcher {
 public:
  using Handler = std::function<int(int timerId)>;
  using ResultAction = std::function<void(int result, int timerId)>;

  void Register(int order, Handler handler, ResultAction onResult = {});
  void Unregister(int order);
  bool Has(int order) const { return slots_.count(order) != 0; }

  // Offers `timerId` to every slot in order.
  void Dispatch(int timerId);

 private:
  struct Slot {
    Handler handler;
    ResultAction onResult;
  };
  std::map<int, Slot> slots_;
};

}  // namespace devlink
