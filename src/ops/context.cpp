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

bool OperationCore::SendId(int command, int waitTimer, devlink::CommandArgs args) {
  // What was asked before has been answered and taken; nothing more goes out but what puts back
  // a change the run made.
  if (ctx.seq.stopRequested && PutBackBeforeStop()) return true;
  if (ctx.Stopping()) return true;
  return SendRegardlessId(command, waitTimer, std::move(args));
}

bool OperationCore::SendRegardlessId(int command, int waitTimer, devlink::CommandArgs args) {
  const bool sent = ctx.engine.SendCommand(command, std::move(args));
  // Nothing to see yet: the wait step polls, and at line speed the end of the exchange calls it.
  ArmOnlyId(waitTimer);
  waitingTimer_ = waitTimer;
  return sent;
}

bool OperationCore::ReplyArrivedId(int timer) {
  WaitCursor(true);
  if (ctx.engine.Exchanging()) return false;
  StopId(timer);
  // Ended by a stop without its reply: there is nothing to judge, and the stop ends the run.
  if (ctx.seq.stopRequested && ctx.engine.Abandoned()) return false;
  return true;
}

void OperationCore::ArmId(int timer) {
  ArmOnlyId(timer);
  if (AtLineSpeed(ctx)) StepTick(timer);
}

void OperationCore::ExchangeEnded() {
  if (!AtLineSpeed(ctx) || waitingTimer_ == 0) return;
  StepTick(waitingTimer_);
}

std::string OperationCore::WithLineFailure(const std::string& text) const {
  const std::string why = ctx.port.LineFailure();
  return why.empty() ? text : text + "\n\n" + why;
}

void OperationCore::Report(Outcome outcome) {
  if ((outcome.box & box::kIconMask) == box::kWarning && !ctx.port.LineFailure().empty()) {
    outcome.text = WithLineFailure(outcome.text);
    outcome.end = End::LineLost;
  }
  ctx.events.Ended(outcome);
}

int OperationCore::TakeProgramReply(data::ProgramTable& table, int slot) {
  return data::ParseProgramReply(Ended().reply, ctx.engine.commandTable, table, slot);
}

}  // namespace ops
