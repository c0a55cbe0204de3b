#include "ops/scan.h"

#include <string_view>
#include <utility>

#include "link/command_set.h"
#include "ops/link_session.h"

namespace ops {

namespace {

// The engine's countdown that lets `ms` pass without a character before an exchange fails: each
// empty receive tick lowers it by one, and the tick that finds it at zero ends the exchange.
int CountdownFor(int ms) {
  const int ticks = (ms + devlink::kReceivePeriodMs - 1) / devlink::kReceivePeriodMs;
  return ticks > 1 ? ticks - 1 : 0;
}

}  // namespace

std::string DeviceInfoFirstLine(const std::string& deviceInfo) {
  std::string line = deviceInfo.substr(0, deviceInfo.find_first_of("\r\n"));
  const std::size_t zero = line.find('\0');
  if (zero != std::string::npos) line.resize(zero);
  const std::size_t last = line.find_last_not_of(' ');
  line.resize(last == std::string::npos ? 0 : last + 1);
  return line;
}

// --- the operation ---

int Scan::Start(int comPort, std::vector<int> ids, int replyWaitMs) {
  if (ids.empty() || ctx.state.CurrentDeviceId != 0) return 0;
  if (!ctx.guard.Begin()) return 0;
  portError_.clear();
  if (const devlink::OpenResult opened = ctx.engine.OpenLink(std::to_string(comPort)); !opened) {
    portError_ = opened.error->Text();
    ctx.guard.End();
    return 0;
  }
  ids_ = std::move(ids);
  cursor_ = 0;
  retried_ = false;
  found_.clear();
  waitTicks_ = CountdownFor(replyWaitMs);
  running_ = true;
  ctx.seq.sequenceRunning = 1;
  Arm(scan_timer::SendHello);
  return 1;
}

void Scan::OnStep(ScanStep id) {
  switch (id) {
    case scan_timer::SendHello:
      Stop(id);
      return SendHello();
    case scan_timer::WaitHello:
      return WaitHelloStep();
    case scan_timer::WaitDeviceInfo:
      return WaitDeviceInfoStep();
    default:
      return;
  }
}

void Scan::SendHello() {
  if (cursor_ >= ids_.size()) return Finish();
  ctx.state.CurrentDeviceId = ids_[cursor_];
  // Whatever a late reply of the ID before left at the port must not be taken for this echo.
  ctx.port.PurgeReceive();
  Send(devlink::cmd::hello, scan_timer::WaitHello);
  ctx.engine.SetReplyWait(waitTicks_);
}

void Scan::WaitHelloStep() {
  if (!ReplyArrived(scan_timer::WaitHello)) return;
  const devlink::Exchange ended = Ended();
  if (ended.Good()) {
    Send(devlink::cmd::devinfget, scan_timer::WaitDeviceInfo);
    return;
  }
  if (!ended.reply.empty() && !retried_) {
    // Something came, but not this ID's echo: asked again, with time for a slow answer.
    retried_ = true;
    ctx.port.PurgeReceive();
    Send(devlink::cmd::hello, scan_timer::WaitHello);
    return;
  }
  NextId();
}

void Scan::WaitDeviceInfoStep() {
  if (!ReplyArrived(scan_timer::WaitDeviceInfo)) return;
  const devlink::Exchange ended = Ended();
  ScanFound found;
  found.id = ids_[cursor_];
  if (ended.Good()) {
    found.deviceInfoRead = true;
    found.deviceInfo = std::string(ended.DeviceInformation());
  }
  found_.push_back(std::move(found));
  NextId();
}

void Scan::NextId() {
  ++cursor_;
  ctx.main.ShowProgress(Asked(), Count(), "");
  retried_ = false;
  SendHello();
}

void Scan::Finish(End end) {
  running_ = false;
  ctx.seq.sequenceRunning = 0;
  WaitCursor(false);
  DropLink(ctx);
  ctx.guard.End();
  Report(Ending(end, Step::Scan, -1, "", 0));
  if (onFinish) onFinish();
}

void Scan::Abandon() {
  if (!running_) return;
  StopWaiting();
  StopSteps();
  ctx.engine.AbandonExchange();
  Finish(End::Cancelled);
}

}  // namespace ops
