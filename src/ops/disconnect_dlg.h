// Disconnecting: the "Disconnect" button and the close path of the main dialog both run the
// Disconnect dialog (template 175), "Are you sure you want to disconnect?".
//
// OK sends `bye` on timer 101 and waits for the engine on timer 100; the dialog stays open until
// that exchange has ended, and ignores OK, Cancel and Esc meanwhile. Any complete reply counts as
// acknowledged. Either way the link is closed and CurrentDeviceId is 0 when the dialog ends with
// OK: a processor that did not acknowledge is told so ("Disconnect Not Completed"), but keeping its
// ID would leave a closed link that "Connect" refuses to replace and that every later close
// request would try to say goodbye on. Cancel ends it at once and changes nothing.
#pragma once

#include <functional>
#include <utility>

#include "ops/context.h"
#include "platform/win/dialog.h"

namespace ops {

// The two steps of the goodbye.
enum class GoodbyeStep { SendBye = 101, WaitBye = 100 };
namespace disconnect_timer {
using enum GoodbyeStep;
}

// The goodbye: bye to the connected processor on timers of its own (SendBye, then
// WaitBye until the exchange is over), then the link is dropped whatever the answer. `onEnd`
// hears whether the processor acknowledged it.
class Goodbye {
 public:
  Goodbye(Context& context, std::function<void(bool acknowledged)> onEnd)
      : ctx(context),
        onEnd_(std::move(onEnd)),
        steps_(context.scheduler(), [this](GoodbyeStep step) { OnStep(step); }) {}

  void Start();
  bool Running() const { return running_; }

 private:
  void OnStep(GoodbyeStep id);

  Context& ctx;
  std::function<void(bool)> onEnd_;
  bool running_ = false;
  sched::Steps<GoodbyeStep> steps_;
};

class CDisconnectDlg : public win::CDialog {
 public:
  explicit CDisconnectDlg(Context& context);

  void OnOK() override;
  void OnCancel() override;

  Context& ctx;
  int started = 0;  // 1 once OK or Cancel was accepted

 private:
  Context goodbyeCtx_;  // ctx with this dialog for the goodbye's box
  Goodbye goodbye_;
};

// The "Disconnect" button: after OK the device side is emptied and "Connect" is offered again;
// after Cancel the connected buttons are restored. Does nothing while not connected or while a
// sequence runs.
void OnDisconnect(Context& ctx);

// Runs the Disconnect dialog for the close path; its result (IDOK: the link is closed).
int RunDisconnectDialog(Context& ctx);

}  // namespace ops
