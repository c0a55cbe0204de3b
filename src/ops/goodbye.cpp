#include "ops/goodbye.h"

#include "link/command_set.h"
#include "ops/link_session.h"

namespace ops {

void Goodbye::Start() {
  running_ = true;
  steps_.Start(disconnect_timer::SendBye, StepPeriodMs(ctx));
}

void Goodbye::OnStep(GoodbyeStep id) {
  if (!running_) return;
  devlink::Engine& engine = ctx.engine;
  switch (id) {
    case disconnect_timer::SendBye:
      steps_.Stop(id);
      // Refused only when no processor is connected, and then there is nobody to tell.
      engine.SendCommand(devlink::cmd::bye);
      steps_.Start(disconnect_timer::WaitBye, StepPeriodMs(ctx));
      break;

    case disconnect_timer::WaitBye: {
      if (engine.Exchanging()) return;
      steps_.Stop(id);
      const bool acknowledged = engine.LastExchange().Answered();
      DropLink(ctx);
      running_ = false;
      onEnd_(acknowledged);
      break;
    }
  }
}

}  // namespace ops
