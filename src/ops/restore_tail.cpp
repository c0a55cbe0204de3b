// The restore's tail, after the last program: device information, panel lock, then the program
// that was current when the backup was made is recalled and the current program's data written.
// A refused or unanswered device-information set and a refused panel-lock set are noted and the
// tail goes on; an unanswered panel-lock set ends the run there (the processor may be gone).
#include <cctype>

#include "link/command_set.h"
#include "ops/link_session.h"
#include "ops/restore.h"

namespace ops {

namespace {

// The program number in the first two characters of block 00, or -1 when they are no
// hexadecimal pair naming a slot 00 to 50.
int CurrentProgramNumber(const data::ProgramDataBlock& block00) {
  const std::string_view text = block00.Text();
  if (text.size() < 2 || !std::isxdigit(static_cast<unsigned char>(text[0])) ||
      !std::isxdigit(static_cast<unsigned char>(text[1]))) {
    return -1;
  }
  const int n = data::HexPair(text.substr(0, 2));
  return n < data::kProgramCount ? n : -1;
}

}  // namespace

void Restore::SendDeviceInfo() {
  ctx.main.ShowProgress(Total(), Total(), "device information");
  ctx.port.PurgeReceive();
  ctx.state.device.deviceInfo = ctx.state.pc.deviceInfo;
  WaitCursor(true);
  Send(devlink::cmd::devinfset, restore_timer::DeviceInfoReply,
       devlink::InfoArgs(data::DeviceInfoAsSent(ctx.state.pc.deviceInfo)));
}

void Restore::DeviceInfoReplyStep() {
  if (!Concluded(restore_timer::DeviceInfoReply)) return;
  if (!Ended().Answered()) {
    Note(Step::DeviceInfo, kDeviceInfoSetErr, 0);
  } else if (const int check = Ended().Check(); check != 0) {
    Note(Step::DeviceInfo, ErrorText(check) + "\n" + kDeviceInfoSetErr, check);
  } else {
    deviceInfoSet_ = true;
  }
  SendPanelLock();
}

void Restore::SendPanelLock() {
  ctx.main.ShowProgress(Total(), Total(), "panel lock");
  ctx.state.device.panelLock = ctx.state.pc.panelLock;
  WaitCursor(true);
  const data::PanelLock& lock = ctx.state.pc.panelLock;
  // Without a panel-lock state nothing is sent, and there is nothing to judge: how the
  // device-information set went has been noted on its own.
  panelLockSent_ = !lock.Empty();
  // Through Send, as every change of the run: after a stop it is not sent.
  if (panelLockSent_) {
    Send(lock.Text() == "E" ? devlink::cmd::aplock : devlink::cmd::plock,
         restore_timer::PanelLockReply);
  } else {
    Arm(restore_timer::PanelLockReply);
  }
}

void Restore::PanelLockReplyStep() {
  if (!ReplyArrived(restore_timer::PanelLockReply)) return;
  fillsDeviceList_ = false;
  WaitCursor(false);
  std::string failed;
  int error = 0;
  if (panelLockSent_ && !Ended().Answered()) {
    failed = kPanelLockSetErr;
  } else if (const int check = Ended().Check(); panelLockSent_ && check != 0) {
    // Both panel-lock commands share one reply header.
    failed = ErrorText(check) + "\n" + kPanelLockSetErr;
    error = check;
  }
  // Refused, the processor is still there: the recall and the current data go on.
  const bool unanswered = panelLockSent_ && !Ended().Answered();
  ctx.seq.sequenceRunning = 0;
  if (unanswered) return Fail(Step::PanelLock, -1, failed, error);
  if (failed.empty()) {
    panelLockSet_ = true;
  } else {
    Note(Step::PanelLock, failed, error);
  }
  ctx.main.RenderDeviceInfoBox();
  RecallCurrentProgram();
}

void Restore::RecallCurrentProgram() {
  const int n = CurrentProgramNumber(ctx.state.pc.blocks[0]);
  // Block 00 naming no program, or naming an empty block: nothing to recall or write back.
  if (n < 0 || ctx.state.pc.blocks[n].Empty()) {
    currentSet_ = true;  // nothing of it to send
    return EndRun(Ending(End::Done, Step::None, -1, kRestoringCompleted, box::kInformation));
  }
  ctx.main.ShowProgress(Total(), Total(), "recall");
  ctx.port.PurgeReceive();
  WaitCursor(true);
  Send(devlink::cmd::recall, restore_timer::RecallReply, devlink::ProgramArgs(n));
}

void Restore::RecallReplyStep() {
  // Whatever the answer: the current data is still written.
  if (!Concluded(restore_timer::RecallReply)) return;
  SendCurrentData();
}

void Restore::SendCurrentData() {
  ctx.main.ShowProgress(Total(), Total(), "current program");
  ctx.port.PurgeReceive();
  WaitCursor(true);
  Send(devlink::cmd::pdatset, restore_timer::CurrentDataReply, devlink::DataArgs(0, BlockData(0)));
}

void Restore::CurrentDataReplyStep() {
  if (!Concluded(restore_timer::CurrentDataReply)) return;
  // The current program's data is as much a part of the restore as any other program's.
  if (!Ended().Answered()) return Fail(Step::CurrentData, 0, kUploadErr);
  const int check = Ended().Check();
  if (check != 0) return Fail(Step::CurrentData, 0, RefusalText(check, 0), check);
  currentSet_ = true;
  EndRun(Ending(End::Done, Step::None, -1, kRestoringCompleted, box::kInformation));
}

}  // namespace ops
