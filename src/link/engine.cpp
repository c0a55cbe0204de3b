#include "link/engine.h"

#include <algorithm>
#include <cstring>

namespace devlink {

Engine::Engine(sched::Scheduler& scheduler, WaitCursor waitCursor, CSerialPort& port,
               const int& currentDeviceId)
    : timers_(scheduler, [this](EngineTimer timer) { Tick(timer); }),
      waitCursor_(std::move(waitCursor)),
      port_(port),
      currentDeviceId_(currentDeviceId) {}

OpenResult Engine::OpenLink(const std::string& port) {
  receiveState.done = 1;
  lateCommand_ = -1;  // a late reply of an earlier line is no concern of this one
  OpenResult opened = port_.Open(port, "19200", "0", "8", "1");
  if (opened) BuildCommandTable(commandTable);
  return opened;
}

std::optional<OpenResult> Engine::StartOpenLink(const std::string& port) {
  receiveState.done = 1;
  std::optional<OpenResult> opened = port_.StartOpen(port, "19200", "0", "8", "1");
  if (opened && *opened) BuildCommandTable(commandTable);
  return opened;
}

std::optional<OpenResult> Engine::OpenLinkResult() {
  std::optional<OpenResult> opened = port_.TakeOpened();
  if (opened && *opened) BuildCommandTable(commandTable);
  return opened;
}

bool Engine::SendCommand(int command, CommandArgs commandArgs) {
  if (currentDeviceId_ == 0) {
    // Nothing went out: the step that waits must not judge the exchange before this one.
    if (receiveState.done == 1) {
      currentCommand = command;
      receiveState.receivedCount = 0;
      receiveState.success = 0;
      responseBuffer.fill(0);
    }
    return false;
  }
  if (receiveState.done == 1) {
    args = std::move(commandArgs);
    WriteFrame(command);
    currentCommand = command;
    BeginReply();
    return true;
  }
  StartCountdown(receiveState, kParkTicks);
  timers_.Start(EngineTimer::DelayedSend, kDelayedSendPeriodMs);
  pendingCommand = command;
  pendingArgs = std::move(commandArgs);
  return true;
}

void Engine::SetReplyWait(int ticks) { receiveState.countdown = ticks; }

Exchange Engine::LastExchange() const {
  Exchange ex;
  ex.command = currentCommand;
  const std::size_t received = static_cast<std::size_t>(std::max(receiveState.receivedCount, 0));
  ex.reply = std::string_view(responseBuffer.data(), std::min(received, kResponseLimit));
  if (receiveState.success != 1) {
    // Nothing complete came, so nothing came beyond it.
    ex.end = port_.LineFailure().empty() ? ExchangeEnd::NoReply : ExchangeEnd::LineLost;
    return ex;
  }
  // What the buffer kept of the surplus; characters past its end were never stored.
  ex.surplus = std::min(static_cast<std::size_t>(std::max(surplus_, 0)), ex.reply.size());
  const int check = CheckReply(currentCommand);
  if (check == 0) {
    ex.end = ExchangeEnd::Good;
  } else if (check > 0) {
    ex.end = ExchangeEnd::Refused;
    ex.error = check;
  } else {
    ex.end = ExchangeEnd::WrongReply;
  }
  return ex;
}

void Engine::BeginReply() {
  const CommandEntry& entry = commandTable.at(currentCommand);
  receiveState.expectedLength = entry.replyLength;
  receiveState.receivedCount = 0;
  StartCountdown(receiveState, entry.waitTicks);
  receiveState.success = 0;
  receiveState.done = 0;
  abandoned_ = false;
  surplus_ = 0;
  responseBuffer.fill(0);
  receiveTickMs_ = WatchPort();
  timers_.Start(EngineTimer::Receive, receiveTickMs_);
}

int Engine::WatchPort() {
  if (timing_.receivePeriodMs == kReceivePeriodMs) return kReceivePeriodMs;
  const int fd = port_.ReadableDescriptor();
  watchingPort_ = fd >= 0 && timers_.Watch(EngineTimer::Receive, fd);
  // The silence is counted by the clock (SilentTicksDue); a tick each 50 ms is enough for that.
  return watchingPort_ ? kReceivePeriodMs : timing_.receivePeriodMs;
}

void Engine::StopWatchingPort() {
  if (!watchingPort_) return;
  timers_.Unwatch(EngineTimer::Receive);
  watchingPort_ = false;
}

void Engine::StartCountdown(ReceiveState& state, int32_t ticks) {
  state.countdown = ticks;
  silenceSinceMs_ = timers_.NowMs();
  silentTicksCounted_ = 0;
}

int Engine::SilentTicksDue() {
  if (timing_.receivePeriodMs == kReceivePeriodMs) return 1;
  const int64_t passed = (timers_.NowMs() - silenceSinceMs_) / kReceivePeriodMs;
  const int64_t due = passed - silentTicksCounted_;
  silentTicksCounted_ = passed;
  return static_cast<int>(due);
}

void Engine::ReceiveStep(ReceiveState& state) {
  state.done = 0;
  char chunk[kPortQueueSize];
  // A read that failed takes nothing: the tick counts as a silent one.
  const int n = port_.Read(chunk).count;
  if (n > 0) {
    timers_.Stop(EngineTimer::Receive);
    // Keep what fits before the terminator; a processor that sends more than the longest reply
    // must not write past the buffer. The count still tells how much arrived.
    const std::size_t at = static_cast<std::size_t>(std::max(state.receivedCount, 0));
    if (at < kResponseLimit) {
      const std::size_t room = kResponseLimit - at;
      std::memcpy(responseBuffer.data() + at, chunk, std::min<std::size_t>(room, n));
    }
    state.receivedCount += n;
    DropLateReply(state);
    if (state.receivedCount == 0) {
      // All of it was the late reply: the own one has yet to begin.
      timers_.Start(EngineTimer::Receive, receiveTickMs_);
      return;
    }

    // An error reply is six characters, also to a command whose good reply is shorter: judged
    // by length after its first four, it would check as "no error code", and its number would
    // stay queued and spoil the next reply.
    const bool errorReplyStarted = state.receivedCount >= 4 && responseBuffer[3] == 'e';
    if (errorReplyStarted && state.receivedCount < kErrorReplyLength) {
      StartCountdown(state, kGapTicks);
      timers_.Start(EngineTimer::Receive, receiveTickMs_);
    } else if (state.receivedCount >= state.expectedLength) {
      state.success = 1;
      state.done = 1;
      // An error reply has its own length, also where the good reply is shorter.
      const int32_t length = errorReplyStarted
                                 ? std::max<int32_t>(state.expectedLength, kErrorReplyLength)
                                 : state.expectedLength;
      surplus_ = std::max<int32_t>(state.receivedCount - length, 0);
    } else if (errorReplyStarted) {
      // Complete at its sixth character; what came with it beyond is a surplus, as after any
      // reply (else a character of noise after it would have the exchange wait for a good
      // reply's length, and end without one).
      state.success = 1;
      state.done = 1;
      surplus_ = std::max<int32_t>(state.receivedCount - kErrorReplyLength, 0);
    } else if (responseBuffer[0] != '(') {
      state.success = 0;
      state.done = 1;
    } else {
      StartCountdown(state, kGapTicks);
      timers_.Start(EngineTimer::Receive, receiveTickMs_);
    }
    return;
  }
  // A line that has gone (an adapter unplugged, the server closed the connection) brings no
  // reply however long the countdown runs: the exchange ends now, unsuccessful.
  if (!port_.LineFailure().empty()) {
    timers_.Stop(EngineTimer::Receive);
    state.success = 0;
    state.done = 1;
    return;
  }
  for (int due = SilentTicksDue(); due > 0; --due) {
    if (state.countdown > 0) {
      --state.countdown;
      continue;
    }
    timers_.Stop(EngineTimer::Receive);
    state.success = 0;
    state.done = 1;
    return;
  }
}

void Engine::Tick(EngineTimer timer) {
  switch (timer) {
    case EngineTimer::DelayedSend:
      return DelayedSendTick();
    case EngineTimer::Receive:
      return ReceiveTick();
  }
}

void Engine::DelayedSendTick() {
  if (receiveState.done == 1 || receiveState.countdown == 0) {
    timers_.Stop(EngineTimer::DelayedSend);
    currentCommand = pendingCommand;
    args = std::move(pendingArgs);
    WriteFrame(currentCommand);
    if (currentCommand != cmd::paredt) BeginReply();
  } else {
    --receiveState.countdown;
  }
}

void Engine::ReceiveTick() {
  const bool exchanging = Exchanging();
  waitCursor_(true);
  ReceiveStep(receiveState);
  if (receiveState.done != 1) return;
  StopWatchingPort();
  waitCursor_(false);
  if (exchanging && exchangeEnded_) exchangeEnded_();
}

PortResult Engine::WriteFrame(int command) {
  return devlink::WriteFrame(port_, commandTable, command, currentDeviceId_, args);
}

int Engine::CheckReply(int command) const {
  return devlink::CheckReply(responseBuffer.data(), commandTable, command, currentDeviceId_);
}

int Engine::TakeStrayCharacters() {
  if (receiveState.done != 1) return 0;
  int taken = 0;
  char chunk[kPortQueueSize];
  for (int n = port_.Read(chunk).count; n > 0; n = port_.Read(chunk).count) taken += n;
  return taken;
}

void Engine::DropLateReply(ReceiveState& state) {
  if (lateCommand_ < 0) return;
  if (lateLeft_ == 0) {
    if (state.receivedCount < 4) return;  // its header is not in yet
    const CommandEntry& late = commandTable.at(lateCommand_);
    const CommandEntry& own = commandTable.at(currentCommand);
    const bool lateHeader = responseBuffer[0] == '(' && responseBuffer[3] == late.code[0];
    // An error reply, or the same header as the reply awaited, cannot be told apart from the own
    // reply: it is taken as that.
    if (!lateHeader || late.code[0] == own.code[0] || responseBuffer[3] == 'e') {
      lateCommand_ = -1;
      return;
    }
    lateLeft_ = late.replyLength;
  }
  const int32_t drop = std::min(lateLeft_, state.receivedCount);
  const std::size_t kept = static_cast<std::size_t>(
      std::min<int32_t>(state.receivedCount, static_cast<int32_t>(kResponseLimit)));
  const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(drop), kept);
  std::memmove(responseBuffer.data(), responseBuffer.data() + from, kept - from);
  std::fill(responseBuffer.begin() + static_cast<std::ptrdiff_t>(kept - from), responseBuffer.end(),
            0);
  state.receivedCount -= drop;
  lateLeft_ -= drop;
  if (lateLeft_ == 0) lateCommand_ = -1;
  // The silence before the own reply counts from here.
  StartCountdown(state, commandTable.at(currentCommand).waitTicks);
}

void Engine::AbandonExchange() {
  if (receiveState.done != 1 && receiveState.receivedCount == 0 && currentCommand >= 0 &&
      currentCommand < kCommandCount) {
    lateCommand_ = currentCommand;
    lateLeft_ = 0;
  }
  abandoned_ = receiveState.done != 1 || abandoned_;
  StopWatchingPort();
  timers_.Stop(EngineTimer::Receive);
  timers_.Stop(EngineTimer::DelayedSend);
  receiveState.success = 0;
  receiveState.done = 1;
  waitCursor_(false);
}

}  // namespace devlink
