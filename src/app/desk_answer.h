// DeskAnswer: a dialog of the main window that asked the desk for a call and waits for what the
// call tells (the Connect dialog its connect, the Disconnect dialog its goodbye, the Store dialog
// its slot reads and its store).
//
// While a dialog waits, the main window hands the desk's events to it instead of showing them
// itself: the dialog shows the boxes of its call, as boxes of its own, and ends when the call has.
#pragma once

#include "ops/outcome.h"
#include "ops/store_one.h"
#include "platform/win/dialog.h"

namespace app {

class DeskAnswer {
 public:
  // The dialog itself: the owner of the boxes of its call.
  virtual win::CDialog& Window() = 0;
  virtual void Ended(const ops::Outcome& outcome) = 0;
  virtual void Connected() {}
  virtual void SlotRead(const ops::SlotReading& /*reading*/) {}

 protected:
  ~DeskAnswer() = default;
};

}  // namespace app
