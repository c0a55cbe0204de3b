/*
 * Sorts slots by map key, so ticks visit them in ascending order however they were registered.
 */
#include "link/step_dispatcher.h"

#include <utility>

namespace devlink {

void StepDispatcher::Register(int order, Handler handler, ResultAction onResult) {
  slots_[order] = Slot{std::move(handler), std::move(onResult)};
}

void StepDispatcher::Unregister(int order) { slots_.erase(order); }

void StepDispatcher::Dispatch(int timerId) {
  // Slots are references into the live map; erasing one from its own handler would destroy the
  // running function.
  for (const auto& [order, slot] : slots_) {
    if (!slot.handler) continue;
    const int result = slot.handler(timerId);
    if (slot.onResult) slot.onResult(result, timerId);
  }
}

}  // namespace devlink
