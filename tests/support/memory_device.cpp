/*
 * Simulates a serial line with a queue of incoming characters and a string of outgoing ones.
 * Operations other than Close go first through Enter, which logs the call and decides whether it
 * fails, so a refused call returns before it touches characters or settings. Feed, Read and Purge
 * change the input queue and then call UpdateReadiness, which keeps the optional eventfd in step
 * with it.
 */
#include "support/memory_device.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace serial {

MemoryDevice::~MemoryDevice() {
  if (readiness_ >= 0) ::close(readiness_);
}

void MemoryDevice::SignalReadiness() {
  if (readiness_ < 0) readiness_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  UpdateReadiness();
}

void MemoryDevice::UpdateReadiness() {
  if (readiness_ < 0) return;
  const bool waiting = !input_.empty();
  // Only a change between empty and non-empty touches the counter. With "ab" fed, one write makes
  // it 1; reading one character leaves "b" and does nothing here; reading the last takes the
  // counter back to 0.
  if (waiting == signalled_) return;
  uint64_t value = 1;
  // Writing adds to the counter and makes it readable; reading takes it back to zero.
  const ssize_t done = waiting ? ::write(readiness_, &value, sizeof value)
                               : ::read(readiness_, &value, sizeof value);
  if (done == static_cast<ssize_t>(sizeof value)) signalled_ = waiting;
}

void MemoryDevice::Feed(const std::string& bytes) {
  input_.insert(input_.end(), bytes.begin(), bytes.end());
  UpdateReadiness();
}

void MemoryDevice::Fail(Op op, int err) {
  if (err == 0) {
    failures_.erase(op);
  } else {
    failures_[op] = err;
  }
}

int MemoryDevice::Enter(Op op, std::string logEntry, bool needsOpen) {
  log_.push_back(std::move(logEntry));
  // An injected failure is looked up before the open check, so on a closed device its errno is
  // reported rather than EBADF.
  if (auto it = failures_.find(op); it != failures_.end()) {
    lastError_ = it->second;
    return -1;
  }
  if (needsOpen && !open_) {
    lastError_ = EBADF;
    return -1;
  }
  return 0;
}

int MemoryDevice::Open(const std::string& path) {
  path_ = path;
  if (Enter(Op::Open, "Open(" + path + ")", false) != 0) return -1;
  // Opening again without a Close first restores the saved settings; otherwise the line below
  // would save the program's own settings as the ones to put back.
  if (open_) current_ = atOpen_;
  open_ = true;
  lineLost_ = 0;
  atOpen_ = current_;
  dtr_ = false;
  rxCharEvents_ = false;
  return 0;
}

int MemoryDevice::SetEventMaskRxChar() {
  if (Enter(Op::SetEventMaskRxChar, "SetEventMaskRxChar") != 0) return -1;
  rxCharEvents_ = true;
  return 0;
}

int MemoryDevice::SetQueueSizes(std::size_t rx, std::size_t tx) {
  if (Enter(Op::SetQueueSizes,
            "SetQueueSizes(" + std::to_string(rx) + "," + std::to_string(tx) + ")") != 0) {
    return -1;
  }
  rxQueueSize_ = rx;
  txQueueSize_ = tx;
  return 0;
}

int MemoryDevice::Purge(unsigned flags) {
  if (Enter(Op::Purge, "Purge(" + std::to_string(flags) + ")") != 0) return -1;
  if (flags & PURGE_RXCLEAR) input_.clear();
  UpdateReadiness();
  return 0;
}

int MemoryDevice::GetSettings(LineSettings& out) {
  if (Enter(Op::GetSettings, "GetSettings") != 0) return -1;
  out = current_;
  return 0;
}

int MemoryDevice::SetSettings(const LineSettings& settings) {
  if (Enter(Op::SetSettings, "SetSettings") != 0) return -1;
  current_ = settings;
  applied_ = settings;
  return 0;
}

int MemoryDevice::RaiseDtr() {
  if (Enter(Op::RaiseDtr, "RaiseDtr") != 0) return -1;
  dtr_ = true;
  return 0;
}

int MemoryDevice::ClearError(LineStatus& out) {
  if (Enter(Op::ClearError, "ClearError") != 0) return -1;
  out.errors = lineErrors_;
  out.inQueue = input_.size();
  lineErrors_ = 0;
  return 0;
}

long MemoryDevice::Read(char* buffer, std::size_t count) {
  if (Enter(Op::Read, "Read(" + std::to_string(count) + ")") != 0) return -1;
  std::size_t n = 0;
  while (n < count && !input_.empty()) {
    buffer[n++] = input_.front();
    input_.pop_front();
  }
  UpdateReadiness();
  return static_cast<long>(n);
}

long MemoryDevice::Write(const char* data, std::size_t count) {
  if (Enter(Op::Write, "Write(" + std::to_string(count) + ")") != 0) return -1;
  const std::string chunk(data, count);
  written_ += chunk;
  // Runs after the chunk is in written_, so a handler that feeds an answer already finds the frame
  // in Written().
  if (onWrite_) onWrite_(chunk);
  return static_cast<long>(count);
}

int MemoryDevice::Close() {
  // Logged directly, not through Enter, so Close cannot be made to fail and succeeds on a closed
  // device too.
  log_.push_back("Close");
  if (!open_) return 0;
  current_ = atOpen_;
  open_ = false;
  dtr_ = false;
  return 0;
}

}  // namespace serial
