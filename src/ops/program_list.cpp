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
  slot_ = 0;
  running_ = true;
  ctx.seq.sequenceRunning = 0;
  ctx.port.PurgeReceive();
  fillsList_ = true;
  ctx.main.ClearLines(Side::Device);
  ctx.main.ShowProgress(0, data::kProgramCount, "");
  Arm(list_timer::Request);
  return 1;
}

int ProgramList::StartProgramRefresh(int slot, int then) {
  if (!ctx.guard.Begin()) return 0;
  slot_ = slot;
  running_ = true;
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
  Send(devlink::cmd::pinfget, replyTimer, devlink::ProgramArgs(slot_));
}

// Record and line of the slot asked for from the reply the engine holds. False, with record and
// line as they were, for a reply that says nothing about the slot (an error other than "no
// program there", a reply of another kind): the line would show what the record held before,
// maybe " ( not used )" for a slot where the processor holds a program.
bool ProgramList::TakeReply() {
  if (TakeProgramReply(ctx.state.device.table, slot_) == data::kReplyUnusable) {
    return false;
  }
  ctx.main.RenderDeviceLine(slot_);
  return true;
}

void ProgramList::ProgramListStep(ListStep id) {
  if (id == list_timer::Request) {
    WaitCursor(true);
    ctx.seq.sequenceRunning = 1;
    Stop(id);
    if (slot_ > kLastProgram) {
      EndRead();
    } else {
      RequestSlot(list_timer::Reply);
    }
    return;
  }
  if (!ReplyArrived(id)) return;
  if (!Ended().Answered()) return FailRead();
  if (!TakeReply()) return FailRead(Ended().error);
  ++slot_;
  ctx.main.ShowProgress(slot_, data::kProgramCount, "");
  // Whoever cleared the flag meanwhile has stopped the read.
  if (ctx.seq.sequenceRunning == 1) {
    Arm(list_timer::Request);
  } else {
    EndOfRun();
    Report(Ending(End::Cancelled, Step::ListRead, slot_, "", 0));
  }
}

void ProgramList::EndRead() {
  ctx.seq.sequenceRunning = 0;
  fillsList_ = false;
  WaitCursor(false);
  // The device side is ready: the buttons of a connection follow.
  ctx.seq.deviceSideRead = true;
  EndOfRun();
  ctx.main.FocusBackUpAll();
  Report(Ending(End::Done, Step::None, -1, "", 0));
}

void ProgramList::FailRead(int deviceError) {
  ctx.seq.sequenceRunning = 0;
  // The reply tick showed the wait cursor; nothing would take it away again.
  WaitCursor(false);
  std::string text = FormatNumber(kCannotConnect, ctx.state.CurrentDeviceId);
  if (deviceError != 0)
    text += "\n\n" + FormatNumber(kProgramNoFormat, slot_) + ": " + ErrorText(deviceError);
  // Asked before the link is closed: a closed line has nothing more to say.
  const bool lineLost = !ctx.port.LineFailure().empty();
  Outcome outcome = Ending(lineLost ? End::LineLost : End::Failed, Step::ListRead, slot_,
                           WithLineFailure(text), box::kWarning, deviceError);
  DropLink(ctx);
  ShowDisconnected(ctx);
  EndOfRun();
  ctx.events.Ended(outcome);
}

void ProgramList::EndOfRun() {
  running_ = false;
  ctx.guard.End();
}

void ProgramList::ProgramRefreshStep(ListStep id) {
  if (id == list_timer::RefreshRequest) {
    WaitCursor(true);
    Stop(id);
    if (slot_ > kLastProgram) {
      WaitCursor(false);
      EndOfRun();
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
    slot_ = thenRefresh_;
    thenRefresh_ = -1;
    return Arm(list_timer::RefreshRequest);
  }
  thenRefresh_ = -1;
  // The last slot ends the chain: nothing follows that would take the wait cursor away.
  WaitCursor(false);
  EndOfRun();
  if (taken) ctx.main.FocusList(Side::Device);
}

}  // namespace ops
