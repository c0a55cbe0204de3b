// The restore's tail, after the last program: device information, panel lock, then the program
// that was current when the backup was made is recalled and the current program's data written.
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
  ctx.main.ShowProgress(ctx.seq.selectedCount, ctx.seq.selectedCount, "device information");
  ctx.port.PurgeReceive();
  ctx.state.device.deviceInfo = ctx.state.pc.deviceInfo;
  WaitCursor(true);
  Send(devlink::cmd::devinfset, restore_timer::DeviceInfoReply,
       devlink::InfoArgs(data::DeviceInfoAsSent(ctx.state.pc.deviceInfo)));
}

void Restore::DeviceInfoReplyStep() {
  if (!Concluded(restore_timer::DeviceInfoReply)) return;
  if (!Ended().Answered()) return Fail(Step::DeviceInfo, -1, kDeviceInfoSetErr);
  const int check = Ended().Check();
  if (check != 0) {
    return Fail(Step::DeviceInfo, -1, ErrorText(check) + "\n" + kDeviceInfoSetErr, check);
  }
  SendPanelLock();
}

void Restore::SendPanelLock() {
  ctx.main.ShowProgress(ctx.seq.selectedCount, ctx.seq.selectedCount, "panel lock");
  ctx.state.device.panelLock = ctx.state.pc.panelLock;
  WaitCursor(true);
  const data::PanelLock& lock = ctx.state.pc.panelLock;
  // Without a panel-lock state nothing is sent, and the step stands on the device-information
  // set, which went well.
  panelLockSent_ = !lock.Empty();
  if (panelLockSent_) {
    ctx.engine.SendCommand(lock.Text() == "E" ? devlink::cmd::aplock : devlink::cmd::plock);
  }
  Arm(restore_timer::PanelLockReply);
}

void Restore::PanelLockReplyStep() {
  if (!ReplyArrived(restore_timer::PanelLockReply)) return;
  ctx.seq.deviceListHeld = false;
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
  ctx.seq.panelLockDone = failed.empty() ? 1 : 0;
  ctx.seq.sequenceRunning = 0;
  if (ctx.seq.panelLockDone != 1) return Fail(Step::PanelLock, -1, failed, error);
  ctx.main.RenderDeviceInfoBox();
  ctx.seq.panelLockDone = 0;
  RecallCurrentProgram();
}

void Restore::RecallCurrentProgram() {
  const int n = CurrentProgramNumber(ctx.state.pc.blocks[0]);
  // Block 00 naming no program, or naming an empty block: nothing to recall or write back.
  if (n < 0 || ctx.state.pc.blocks[n].Empty())
    return EndRun(Ending(End::Done, Step::None, -1, kRestoringCompleted, win::MB_ICONINFORMATION));
  ctx.main.ShowProgress(ctx.seq.selectedCount, ctx.seq.selectedCount, "recall");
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
  ctx.main.ShowProgress(ctx.seq.selectedCount, ctx.seq.selectedCount, "current program");
  ctx.port.PurgeReceive();
  WaitCursor(true);
  Send(devlink::cmd::pdatset, restore_timer::CurrentDataReply, devlink::DataArgs(0, BlockData(0)));
}

void Restore::CurrentDataReplyStep() {
  if (!Concluded(restore_timer::CurrentDataReply)) return;
  // The current program's data is as much a part of the restore as any other program's.
  if (!Ended().Answered()) return Fail(Step::Write, 0, kUploadErr);
  const int check = Ended().Check();
  if (check != 0) return Fail(Step::Write, 0, RefusalText(check, 0), check);
  EndRun(Ending(End::Done, Step::None, -1, kRestoringCompleted, win::MB_ICONINFORMATION));
}

}  // namespace ops
