#include "ops/program_list.h"

#include "data/program_data.h"
#include "link/command_set.h"
#include "ops/link_session.h"
#include "ops/texts.h"

namespace ops {

namespace {
constexpr int kLastProgram = data::kProgramCount - 1;
}  // namespace

int ProgramList::StartProgramListRead() {
  if (!ctx.guard.Begin()) return 0;
  ctx.seq.currentProgram = 0;
  ctx.seq.sequenceRunning = 0;
  ctx.port.PurgeReceive();
  ctx.seq.deviceListHeld = true;
  ctx.main.ClearLines(Side::Device);
  ctx.main.ShowProgress(0, data::kProgramCount, "");
  Arm(list_timer::Request);
  return 1;
}

int ProgramList::StartProgramRefresh(int slot, int then) {
  if (!ctx.guard.Begin()) return 0;
  ctx.seq.currentProgram = slot;
  thenRefresh_ = then;
  Arm(list_timer::RefreshRequest);
  return 1;
}

void ProgramList::OnStep(ListStep id) {
  switch (id) {
    case list_timer::Request:
    case list_timer::Reply:
      return ProgramListStep(id);
    case list_timer::RefreshRequest:
    case list_timer::RefreshReply:
      return ProgramRefreshStep(id);
    default:
      return;
  }
}

void ProgramList::RequestSlot(ListStep replyTimer) {
  Send(devlink::cmd::pinfget, replyTimer, devlink::ProgramArgs(ctx.seq.currentProgram));
}

// Record and line of slot currentProgram from the reply the engine holds. False, with record and
// line as they were, for a reply that says nothing about the slot (an error other than "no
// program there", a reply of another kind): the line would show what the record held before,
// maybe " ( not used )" for a slot where the processor holds a program.
bool ProgramList::TakeReply() {
  if (TakeProgramReply(ctx.state.device.table, ctx.seq.currentProgram) == data::kReplyUnusable) {
    return false;
  }
  ctx.main.RenderDeviceLine(ctx.seq.currentProgram);
  return true;
}

void ProgramList::ProgramListStep(ListStep id) {
  if (id == list_timer::Request) {
    WaitCursor(true);
    ctx.seq.sequenceRunning = 1;
    Stop(id);
    if (ctx.seq.currentProgram > kLastProgram) {
      EndRead();
    } else {
      RequestSlot(list_timer::Reply);
    }
    return;
  }
  if (!ReplyArrived(id)) return;
  if (!Ended().Answered()) return FailRead();
  if (!TakeReply()) return FailRead(Ended().error);
  ++ctx.seq.currentProgram;
  ctx.main.ShowProgress(ctx.seq.currentProgram, data::kProgramCount, "");
  // Whoever cleared the flag meanwhile has stopped the read.
  if (ctx.seq.sequenceRunning == 1) {
    Arm(list_timer::Request);
  } else {
    ctx.guard.End();
    Report(Ending(End::Cancelled, Step::ListRead, ctx.seq.currentProgram, "", 0));
  }
}

void ProgramList::EndRead() {
  ctx.seq.sequenceRunning = 0;
  ctx.seq.deviceListHeld = false;
  WaitCursor(false);
  // The device side is ready: the buttons of a connection follow.
  ctx.seq.deviceSideRead = true;
  ctx.guard.End();
  ctx.main.FocusBackUpAll();
  Report(Ending(End::Done, Step::None, -1, "", 0));
}

void ProgramList::FailRead(int deviceError) {
  ctx.seq.sequenceRunning = 0;
  // The reply tick showed the wait cursor; nothing would take it away again.
  WaitCursor(false);
  std::string text = FormatNumber(kCannotConnect, ctx.state.CurrentDeviceId);
  if (deviceError != 0)
    text += "\n\n" + FormatNumber(kProgramNoFormat, ctx.seq.currentProgram) + ": " +
            ErrorText(deviceError);
  // Asked before the link is closed: a closed line has nothing more to say.
  const bool lineLost = !ctx.port.LineFailure().empty();
  Outcome outcome =
      Ending(lineLost ? End::LineLost : End::Failed, Step::ListRead, ctx.seq.currentProgram,
             WithLineFailure(text), box::kWarning, deviceError);
  DropLink(ctx);
  ShowDisconnected(ctx);
  ctx.guard.End();
  ctx.events.Ended(outcome);
}

void ProgramList::ProgramRefreshStep(ListStep id) {
  if (id == list_timer::RefreshRequest) {
    WaitCursor(true);
    Stop(id);
    if (ctx.seq.currentProgram > kLastProgram) {
      WaitCursor(false);
      ctx.guard.End();
      return;
    }
    RequestSlot(list_timer::RefreshReply);
    return;
  }
  if (!ReplyArrived(id)) return;
  const bool answered = Ended().Answered();
  // A reply without news of the slot leaves its line as it was, as no reply does.
  const bool taken = answered && TakeReply();
  if (answered && thenRefresh_ >= 0) {
    ctx.seq.currentProgram = thenRefresh_;
    thenRefresh_ = -1;
    return Arm(list_timer::RefreshRequest);
  }
  thenRefresh_ = -1;
  // The last slot ends the chain: nothing follows that would take the wait cursor away.
  WaitCursor(false);
  ctx.guard.End();
  if (taken) ctx.main.FocusList(Side::Device);
}

}  // namespace ops
