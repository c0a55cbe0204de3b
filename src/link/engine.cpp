#include "link/engine.h"

#include <algorithm>
#include <cstring>

#include "platform/win/dialog.h"
#include "platform/win/host.h"

namespace devlink {

Engine::Engine(win::CDialog& timerWindow, win::Host& host, CSerialPort& port,
               const int& currentDeviceId)
    : window_(timerWindow), host_(host), port_(port), currentDeviceId_(currentDeviceId) {}

int Engine::OpenLink(const std::string& port) {
  if (port_.Open(port, "19200", "0", "8", "1") != 0) return 0;
  BuildCommandTable(commandTable);
  return 1;
}

int Engine::SendCommand(int command) {
  if (currentDeviceId_ == 0) return 0;
  if (receiveState.done == 1) {
    WriteFrame(command);
    currentCommand = command;
    BeginReply();
    return 1;
  }
  receiveState.countdown = kParkTicks;
  window_.SetTimer(kDelayedSendTimer, kDelayedSendPeriodMs);
  pendingCommand = command;
  return 1;
}

int Engine::BeginReply() {
  const CommandEntry& entry = commandTable.at(currentCommand);
  receiveState.expectedLength = entry.replyLength;
  receiveState.receivedCount = 0;
  receiveState.countdown = entry.waitTicks;
  receiveState.success = 0;
  receiveState.done = 0;
  responseBuffer.fill(0);
  window_.SetTimer(kReceiveTimer, kReceivePeriodMs);
  return 1;
}

void Engine::ReceiveStep(ReceiveState& state, int timerId) {
  state.done = 0;
  char chunk[kPortQueueSize];
  const int n = port_.Read(chunk);
  if (n > 0) {
    window_.KillTimer(timerId);
    // Keep what fits before the terminator; a processor that sends more than the longest reply
    // must not write past the buffer. The count still tells how much arrived.
    const std::size_t at = static_cast<std::size_t>(std::max(state.receivedCount, 0));
    if (at < kResponseLimit) {
      const std::size_t room = kResponseLimit - at;
      std::memcpy(responseBuffer.data() + at, chunk, std::min<std::size_t>(room, n));
    }
    state.receivedCount += n;

    // An error reply is six characters, also to a command whose good reply is shorter: judged
    // by length after its first four, it would check as "no error code", and its number would
    // stay queued and spoil the next reply.
    const bool errorReplyStarted = state.receivedCount >= 4 && responseBuffer[3] == 'e';
    if (errorReplyStarted && state.receivedCount < kErrorReplyLength) {
      state.countdown = kGapTicks;
      window_.SetTimer(timerId, kReceivePeriodMs);
    } else if (state.receivedCount >= state.expectedLength) {
      state.success = 1;
      state.done = 1;
    } else if (state.receivedCount <= kErrorReplyLength && responseBuffer[3] == 'e') {
      state.success = 1;
      state.done = 1;
    } else if (responseBuffer[0] != '(') {
      state.success = 0;
      state.done = 1;
    } else {
      state.countdown = kGapTicks;
      window_.SetTimer(timerId, kReceivePeriodMs);
    }
    return;
  }
  if (state.countdown > 0) {
    --state.countdown;
    return;
  }
  window_.KillTimer(timerId);
  state.success = 0;
  state.done = 1;
}

void Engine::OnTimer(int timerId) {
  if (timerId == kDelayedSendTimer) {
    if (receiveState.done == 1 || receiveState.countdown == 0) {
      window_.KillTimer(kDelayedSendTimer);
      currentCommand = pendingCommand;
      WriteFrame(currentCommand);
      if (currentCommand != cmd::paredt) BeginReply();
    } else {
      --receiveState.countdown;
    }
  }
  if (timerId == kReceiveTimer) {
    host_.SetWaitCursor(true);
    ReceiveStep(receiveState, kReceiveTimer);
    if (receiveState.done == 1) host_.SetWaitCursor(false);
  }
}

int Engine::WriteFrame(int command) {
  return devlink::WriteFrame(port_, commandTable, command, currentDeviceId_, args);
}

int Engine::CheckReply(int command) const {
  return devlink::CheckReply(responseBuffer.data(), commandTable, command, currentDeviceId_);
}

void Engine::AbandonExchange() {
  window_.KillTimer(kReceiveTimer);
  window_.KillTimer(kDelayedSendTimer);
  receiveState.success = 0;
  receiveState.done = 1;
  host_.SetWaitCursor(false);
}

}  // namespace devlink
