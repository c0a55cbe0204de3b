#include "ops/context.h"

namespace ops {

int Operation::Send(int command, int waitTimer) {
  const int sent = ctx.engine.SendCommand(command);
  Arm(waitTimer);
  return sent;
}

bool Operation::ReplyArrived(int timer) {
  WaitCursor(true);
  if (ctx.engine.receiveState.done != 1) return false;
  Stop(timer);
  return true;
}

}  // namespace ops
