/*
 * The flag changes before its action runs, so the action sees the new state.
 */
#include "ops/sequence_guard.h"

namespace ops {

bool SequenceGuard::Begin() {
  if (busy_) return false;
  busy_ = true;
  if (onBegin_) onBegin_();
  return true;
}

void SequenceGuard::End() {
  if (!busy_) return;
  busy_ = false;
  if (onEnd_) onEnd_();
}

}  // namespace ops
