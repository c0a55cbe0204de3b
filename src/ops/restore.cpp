#include "ops/restore.h"

#include <cstring>

#include "link/command_set.h"
#include "ops/link_session.h"
#include "ops/restore_plan.h"
#include "ops/selection.h"
#include "ops/texts.h"

namespace ops {

std::string DeviceProgramName(const data::ProgramRecord& record) {
  return std::string(record.programName, ::strnlen(record.programName, data::kNameLength));
}

namespace {
constexpr int kPastLastProgram = data::kProgramCount;  // 51
using choice::kDelete;
using choice::kKeep;
using choice::kOverwriteAll;
using choice::kSkip;
}  // namespace

bool Restore::Offered() const {
  // The button is offered only for a complete PC side while connected; a direct call gets the
  // same answer.
  return !ctx.guard.Busy() && ctx.state.CurrentDeviceId != 0 && ctx.state.pc.Complete();
}

void Restore::OnRestoreAll() {
  if (!Offered()) return;
  if (!ctx.questions.ConfirmRestore()) return Report(Ending(End::Cancelled, Step::None, -1, "", 0));
  Begin();
}

void Restore::Begin() {
  std::vector<int> programs = SelectAllPrograms(ctx.main, Side::Pc);
  ctx.main.ClearLines(Side::Device);
  StartRestore(std::move(programs));
}

int Restore::StartRestore(std::vector<int> programs) {
  if (!ctx.guard.Begin()) return 0;
  fillsDeviceList_ = true;
  ctx.seq.sequenceRunning = 0;
  programs_ = std::move(programs);
  overwriteChoice_ = 0;
  deleteChoice_ = 0;
  cursor_ = 0;
  allDone_ = false;
  at_ = programs_.empty() ? -1 : programs_.front();
  lifted_ = -1;
  failure_.clear();
  notDeleted_.clear();
  failures_.clear();
  running_ = true;
  stopPutBack_ = -1;
  cutShort_ = -1;
  reached_ = at_;
  deviceInfoSet_ = panelLockSet_ = currentSet_ = false;
  ctx.port.PurgeReceive();
  if (!programs_.empty()) ctx.main.ShowProgress(0, Total(), "");
  Arm(restore_timer::Program);
  return 1;
}

void Restore::OnStep(RestoreStep id) {
  namespace t = restore_timer;
  switch (id) {
    case t::Program:
      return ProgramStep();
    case t::ProtectionOff:
      return ProtectionOffStep();
    case t::ProtectionOffReply:
      return ProtectionOffReplyStep();
    case t::Write:
      return WriteStep();
    case t::WriteReply:
      return WriteReplyStep();
    case t::RecallLockReply:
      return RecallLockReplyStep();
    case t::RefreshReply:
      return RefreshReplyStep();
    case t::ProtectionBackReply:
      return ProtectionBackReplyStep();
    case t::Delete:
      return DeleteStep();
    case t::DeleteProtectionOffReply:
      return DeleteProtectionOffReplyStep();
    case t::DeleteSend:
      return DeleteSendStep();
    case t::DeleteReply:
      return DeleteReplyStep();
    case t::DeviceInfoReply:
      return DeviceInfoReplyStep();
    case t::PanelLockReply:
      return PanelLockReplyStep();
    case t::RecallReply:
      return RecallReplyStep();
    case t::CurrentDataReply:
      return CurrentDataReplyStep();
    default:
      return;
  }
}

// --- the program step: one decision per program, the first rule that applies ---

void Restore::ProgramStep() {
  Stop(restore_timer::Program);
  ctx.seq.sequenceRunning = 1;
  const int p = at_;

  if (p >= kPastLastProgram || p < 0) {
    WaitCursor(false);
    ctx.main.SelectAllLines(Side::Pc, false);
    if (allDone_) return SendDeviceInfo();
    // Pointed at no program: nothing was restored.
    return EndRun(Ending(End::Refused, Step::None, -1, "", 0));
  }
  if (p == 1) {
    // The fixed program is never written, deleted or unprotected: only its recall lock is set,
    // and only from a PC side that holds it (a file without its line says nothing of its lock).
    if (PcFree(1)) return Advance();
    const bool locked = ctx.state.pc.table[1].recallLock != 0;
    return void(Send(locked ? devlink::cmd::rcallrForbid : devlink::cmd::rcallrAllow,
                     restore_timer::RecallLockReply, devlink::LockArgs(p)));
  }
  if (PcFree(p)) {
    // The current program is never offered for deletion.
    if (p == 0) return Advance();
    if (deleteChoice_ == kKeep) {
      if (!DeviceFree(p)) Tell(ProgramEvent::Kind::Kept, p);
      return Advance();
    }
    if (deleteChoice_ == kDelete) return Arm(restore_timer::Delete);
    if (DeviceFree(p)) return Advance();
    return AskDelete();
  }
  if (DeviceProtected(p)) {
    if (overwriteChoice_ == kOverwriteAll) return Arm(restore_timer::ProtectionOff);
    return AskOverwrite(p);
  }
  WaitCursor(true);
  SendProgramData(p);
}

void Restore::AskOverwrite(int p) {
  WaitCursor(false);
  overwriteChoice_ = ctx.questions.AskOverwrite(p, DeviceProgramName(ctx.state.device.table[p]));
  if (overwriteChoice_ != choice::kCancel) {
    if (overwriteChoice_ == kSkip) {
      Tell(ProgramEvent::Kind::Skipped, p);
      return Advance();
    }
    return Arm(restore_timer::ProtectionOff);
  }
  // Cancelled: the programs not reached yet keep the lines they had, so the list is whole again.
  Cancel(p);
}

void Restore::Cancel(int p) {
  for (int i = p; i < kPastLastProgram; ++i) ctx.main.RenderDeviceLine(i);
  EndRun(Ending(End::Cancelled, Step::None, p, "", 0));
}

// --- writing a program, protected or not ---

void Restore::ProtectionOffStep() {
  Stop(restore_timer::ProtectionOff);
  const int p = at_;
  Tell(ProgramEvent::Kind::ProtectionLifting, p);
  Send(devlink::cmd::pprtAllow, restore_timer::ProtectionOffReply, devlink::LockArgs(p));
}

void Restore::ProtectionOffReplyStep() {
  if (!Concluded(restore_timer::ProtectionOffReply)) return;
  const int p = at_;
  if (!Ended().Answered()) {
    // The lift may have been done and only its reply lost: the protection goes back on, so the
    // processor is not left with the program open when the run ends.
    lifted_ = p;
    failure_ = kProtectionOffErr;
    failureError_ = 0;
    failedWrite_ = true;
    failedStep_ = Step::ProtectionOff;
    return ProtectAgain(p);
  }
  const int check = Ended().Check();
  if (check != 0) return Fail(Step::ProtectionOff, p, RefusalText(check, p), check);
  lifted_ = p;
  Tell(ProgramEvent::Kind::ProtectionLifted, p);
  Arm(restore_timer::Write);
}

void Restore::WriteStep() {
  Stop(restore_timer::Write);
  WaitCursor(true);
  SendProgramData(at_);
}

void Restore::SendProgramData(int p) {
  Send(devlink::cmd::pdatset, restore_timer::WriteReply, devlink::DataArgs(p, BlockData(p)));
}

void Restore::WriteReplyStep() {
  if (!Concluded(restore_timer::WriteReply)) return;
  const int p = at_;
  if (!Ended().Answered()) return WriteFailed(p, kUploadErr, 0);
  const int check = Ended().Check();
  if (check != 0) return WriteFailed(p, RefusalText(check, p), check);
  lifted_ = -1;
  Tell(ProgramEvent::Kind::Written, p);
  Advance();
}

// --- a failed write or delete: the protection the run lifted for it goes back on ---

void Restore::WriteFailed(int p, const std::string& why, int error) {
  if (lifted_ != p) return Fail(Step::Write, p, why, error);
  failure_ = why;
  failureError_ = error;
  failedWrite_ = true;
  failedStep_ = Step::Write;
  ProtectAgain(p);
}

void Restore::DeleteFailed(int p, const std::string& why, int error) {
  const std::string entry = FormatNumber(kProgramNoFormat, p) + ": " + why;
  ProgramEvent refused{ProgramEvent::Kind::DeleteRefused, p, error, why};
  ctx.events.Program(refused);
  if (lifted_ != p) {
    notDeleted_.push_back(entry);
    return Advance();
  }
  failure_ = entry;
  failureError_ = error;
  failedWrite_ = false;
  ProtectAgain(p);
}

void Restore::ProtectAgain(int p) {
  lifted_ = -1;
  // A reply to the failed command may still come in; it must not pass for this one.
  ctx.port.PurgeReceive();
  WaitCursor(true);
  // Put back even when a stop has come meanwhile: the processor is left as it was found.
  SendRegardless(devlink::cmd::pprtForbid, restore_timer::ProtectionBackReply,
                 devlink::LockArgs(p));
}

bool Restore::PutBackBeforeStop() {
  if (!running_ || lifted_ < 0) return false;
  stopPutBack_ = lifted_;
  ProtectAgain(lifted_);
  return true;
}

bool Restore::PuttingBack() const {
  return running_ && WaitingFor(restore_timer::ProtectionBackReply);
}

bool Restore::PutBackAfterCut() {
  if (!running_) return false;
  namespace t = restore_timer;
  const bool waiting = Waiting();
  const RestoreStep waited = WaitingStep();
  const int p = at_;
  if (waiting && (waited == t::WriteReply || waited == t::DeleteReply)) {
    cutShort_ = p;
    cutShortDelete_ = waited == t::DeleteReply;
  }
  // The processor may have lifted it without its answer having come.
  const bool lifting =
      waiting && (waited == t::ProtectionOffReply || waited == t::DeleteProtectionOffReply);
  if (lifting) lifted_ = p;
  if (waiting) Stop(waited);
  return PutBackBeforeStop();
}

void Restore::ProtectionBackReplyStep() {
  if (!Concluded(restore_timer::ProtectionBackReply)) return;
  const bool back = Ended().Good();
  Tell(back ? ProgramEvent::Kind::ProtectionBack : ProgramEvent::Kind::ProtectionNotBack, at_);
  if (stopPutBack_ >= 0) {
    // Put back for a stop: now the stop ends the run.
    stopPutBackOk_ = back;
    EndStopped();
    return;
  }
  // A write's message has its own lines; a delete's is one line of the run's last box.
  std::string why =
      failure_ + (failedWrite_ ? "\n" : " ") + (back ? kProtectedAgain : kProtectionNotBack);
  failure_.clear();
  if (failedWrite_) return Fail(failedStep_, at_, why, failureError_);
  notDeleted_.push_back(std::move(why));
  Advance();
}

void Restore::RecallLockReplyStep() {
  if (!Concluded(restore_timer::RecallLockReply)) return;
  // Both recall-lock commands share one reply header.
  if (Ended().Good()) {
    return Advance();
  }
  Fail(Step::RecallLock, 1, FormatNumber(kRecallLockFailed, at_));
}

// --- on to the next program, through the re-read of the one just handled ---

void Restore::Advance() {
  handledProgram_ = at_;
  ++cursor_;
  at_ = cursor_ < programs_.size() ? programs_[cursor_] : kPastLastProgram;
  if (at_ >= kPastLastProgram) allDone_ = true;
  reached_ = at_;
  RefreshHandledProgram();
}

void Restore::RefreshHandledProgram() {
  WaitCursor(true);
  Send(devlink::cmd::pinfget, restore_timer::RefreshReply, devlink::ProgramArgs(handledProgram_));
}

void Restore::RefreshReplyStep() {
  if (!Concluded(restore_timer::RefreshReply)) return;
  // Without it the list would not show what the processor now holds, and the run cannot tell
  // whether the processor is still there. A reply without news of the slot (an error other than
  // "no program there") must not show the slot as free either.
  const std::string failed = FormatNumber(kInformationReadErr, handledProgram_);
  const int p = handledProgram_;
  if (!Ended().Answered()) return Fail(Step::ReRead, p, failed);
  if (TakeProgramReply(ctx.state.device.table, p) == data::kReplyUnusable) {
    const int error = Ended().error;
    return Fail(Step::ReRead, p, error != 0 ? ErrorText(error) + "\n" + failed : failed, error);
  }
  ctx.main.RenderDeviceLine(handledProgram_);
  // A program counts as done once the processor has told what it now holds there.
  ctx.main.ShowProgress(static_cast<int>(cursor_), Total(), "");
  Arm(restore_timer::Program);
}

// --- shared ---

bool Restore::Concluded(RestoreStep timer) {
  if (!ReplyArrived(timer)) return false;
  WaitCursor(false);
  return true;
}

bool Restore::PcFree(int p) const { return MarkedFree(ctx.state.pc.table[p]); }

bool Restore::DeviceFree(int p) const { return MarkedFree(ctx.state.device.table[p]); }

bool Restore::DeviceProtected(int p) const { return ProtectedOn(ctx.state.device, p); }

std::string Restore::BlockData(int p) const {
  // The block's text from offset 4, as the processor takes it: the first two pairs (number and
  // "not used") are the processor's own.
  constexpr std::size_t kDataOffset = 4, kDataLimit = 1028;
  const std::string_view text = ctx.state.pc.blocks[p].Text();
  return text.size() <= kDataOffset ? std::string()
                                    : std::string(text.substr(kDataOffset, kDataLimit));
}

std::string Restore::RefusalText(int check, int p) const {
  return ErrorText(check) + "\n" + FormatNumber(kProgramNoFormat, p);
}

void Restore::Fail(Step step, int p, const std::string& why, int deviceError) {
  EndRun(Ending(End::Failed, step, p, why, box::kWarning, deviceError));
}

void Restore::Tell(ProgramEvent::Kind kind, int p) {
  ProgramEvent event;
  event.kind = kind;
  event.program = p;
  ctx.events.Program(event);
}

void Restore::Note(Step step, std::string why, int deviceError) {
  failures_.push_back(Failure{step, -1, deviceError, std::move(why)});
}

void Restore::EndRun(Outcome outcome) {
  ctx.seq.sequenceRunning = 0;
  fillsDeviceList_ = false;
  ctx.main.SelectAllLines(Side::Pc, false);
  WaitCursor(false);
  ctx.guard.End();
  Settle(outcome);
  Report(std::move(outcome));
}

void Restore::Stopped(Outcome& outcome) {
  fillsDeviceList_ = false;
  if (!running_) return;
  if (stopPutBack_ >= 0) {
    outcome.text = FormatNumber(stopPutBackOk_ ? kStopPutBack : kStopNotPutBack, stopPutBack_);
    outcome.box = stopPutBackOk_ ? box::kInformation : box::kWarning;
    stopPutBack_ = -1;
  }
  Settle(outcome);
}

void Restore::Settle(Outcome& outcome) {
  running_ = false;
  // However the run ended, what failed on the way is named: the steps of the tail it went on
  // past, then the programs it was asked to delete and could not.
  const std::string own = outcome.text;
  std::vector<Failure> all = std::move(failures_);
  failures_.clear();
  const bool completed = outcome.end == End::Done;
  if (completed && (!all.empty() || !notDeleted_.empty())) {
    outcome.end = End::Failed;
    outcome.step = all.empty() ? Step::Delete : all.front().step;
    outcome.program = -1;
    outcome.text = kRestoringNotCompleted;
  }
  if (!all.empty()) {
    std::string earlier;
    for (const Failure& f : all) earlier += (earlier.empty() ? "" : "\n\n") + f.text;
    // Below "Restoring Not Completed.", or before the step the run ended with.
    if (completed) {
      outcome.text += "\n\n" + earlier;
    } else {
      outcome.text = own.empty() ? earlier : earlier + "\n\n" + own;
    }
    outcome.box = box::kWarning;
  }
  if (!completed && outcome.end == End::Failed && outcome.step != Step::None) {
    all.push_back(Failure{outcome.step, outcome.program, outcome.deviceError, own});
  }
  outcome.failures = std::move(all);
  if (!notDeleted_.empty()) {
    if (!outcome.text.empty()) outcome.text += "\n\n";
    outcome.text += kNotDeleted;
    for (const std::string& entry : notDeleted_) outcome.text += "\n" + entry;
    notDeleted_.clear();
    outcome.box = box::kWarning;
  }
}

Unrestored Restore::NotRestored() const {
  Unrestored left;
  if (reached_ < 0) return left;
  if (reached_ < kPastLastProgram) left.fromProgram = reached_;
  left.deviceInfo = !deviceInfoSet_;
  left.panelLock = !panelLockSet_;
  left.currentProgram = !currentSet_;
  return left;
}

}  // namespace ops
