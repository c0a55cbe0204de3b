// The goodbye: `bye` to the connected processor, then the link is dropped whatever the answer.
//
// Start arms SendBye on the timers of Context::window; that step sends `bye` and arms WaitBye,
// which acts once the exchange is over. Any complete reply counts as acknowledged. Either way the
// link is closed and CurrentDeviceId is 0 when `onEnd` hears whether the processor acknowledged:
// keeping the ID of a processor that did not would leave a closed link that "Connect" refuses to
// replace and that every later close request would try to say goodbye on.
#pragma once

#include <functional>
#include <utility>

#include "ops/context.h"

namespace ops {

namespace disconnect_timer {
constexpr int SendBye = 101, WaitBye = 100;
}

class Goodbye {
 public:
  Goodbye(Context& context, std::function<void(bool acknowledged)> onEnd)
      : ctx(context), onEnd_(std::move(onEnd)) {}

  void Start();
  void OnTimer(int id);
  bool Running() const { return running_; }

 private:
  Context& ctx;
  std::function<void(bool)> onEnd_;
  bool running_ = false;
};

}  // namespace ops
