#include "ops/context.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "link/command_set.h"

namespace ops {

void RenderPcLines(MainWindow& view) {
  view.ClearLines(Side::Pc);
  for (int i = 0; i < data::kProgramCount; ++i) view.RenderPcLine(i);
}

int Operation::Send(int command, int waitTimer, devlink::CommandArgs args) {
  if (ctx.seq.stopRequested) {
    // What was asked before has been answered and taken; nothing more goes out but what puts
    // back a change the run made.
    if (PutBackBeforeStop()) return 1;
    ctx.window.SetTimer(kStopTimer, StepPeriodMs(ctx));
    return 1;
  }
  return SendRegardless(command, waitTimer, std::move(args));
}

int Operation::SendRegardless(int command, int waitTimer, devlink::CommandArgs args) {
  const int sent = ctx.engine.SendCommand(command, std::move(args));
  // Nothing to see yet: the wait step polls, and at line speed the end of the exchange calls it.
  ArmOnly(waitTimer);
  waitingTimer_ = waitTimer;
  return sent;
}

bool Operation::ReplyArrived(int timer) {
  WaitCursor(true);
  if (ctx.engine.Exchanging()) return false;
  Stop(timer);
  // Ended by a stop without its reply: there is nothing to judge, and the stop ends the run.
  if (ctx.seq.stopRequested && ctx.engine.Abandoned()) return false;
  return true;
}

void Operation::Arm(int timer) {
  ArmOnly(timer);
  if (AtLineSpeed(ctx)) ctx.window.DispatchTimer(timer);
}

void Operation::ExchangeEnded() {
  if (!AtLineSpeed(ctx) || waitingTimer_ == 0) return;
  ctx.window.DispatchTimer(waitingTimer_);
}

std::string Operation::WithLineFailure(const std::string& text) const {
  const std::string why = ctx.port.LineFailure();
  return why.empty() ? text : text + "\n\n" + why;
}

void Operation::Report(Outcome outcome) {
  if ((outcome.box & box::kIconMask) == box::kWarning && !ctx.port.LineFailure().empty()) {
    outcome.text = WithLineFailure(outcome.text);
    outcome.end = End::LineLost;
  }
  ctx.events.Ended(outcome);
}

int Operation::TakeProgramReply(data::ProgramTable& table, int slot) {
  return data::ParseProgramReply(Ended().reply, ctx.engine.commandTable, table, slot);
}

}  // namespace ops
