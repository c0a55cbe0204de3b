// The goodbye: `bye` to the connected processor, then the link is dropped whatever the answer.
//
// Start arms SendBye on steps of its own; that step sends `bye` and arms WaitBye,
// which acts once the exchange is over. Any complete reply counts as acknowledged. Either way the
// link is closed and CurrentDeviceId is 0 when `onEnd` hears whether the processor acknowledged:
// keeping the ID of a processor that did not would leave a closed link that "Connect" refuses to
// replace and that every later close request would try to say goodbye on.
#pragma once

#include <functional>
#include <utility>

#include "ops/context.h"

namespace ops {

// The two steps of the goodbye.
enum class GoodbyeStep { SendBye = 101, WaitBye = 100 };
namespace disconnect_timer {
using enum GoodbyeStep;
}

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

}  // namespace ops
