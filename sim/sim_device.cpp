/*
 * Puts a serial port's calls in front of the simulated line. Calls that need an open port check
 * open_ first and otherwise fail with EBADF. Purge, ClearError, Read and Write pass the clock's
 * present time in microseconds to line_, so what they see depends on when they are called.
 * Settings, queue sizes and flags are only stored here and do not reach the line.
 */
#include "sim/sim_device.h"

#include <cerrno>
#include <utility>

namespace sim {

SimDevice::SimDevice(Processor& processor, std::function<std::int64_t()> nowMs)
    : SimDevice(std::vector<Processor*>{&processor}, std::move(nowMs)) {}

SimDevice::SimDevice(std::vector<Processor*> processors, std::function<std::int64_t()> nowMs)
    : line_(std::move(processors)), nowMs_(std::move(nowMs)) {
  // A port left by another program at 9600 7E1, so a tool that skips its set-up shows up.
  settings_ = {9600, 7, serial::Parity::Even, 1};
  settingsAtOpen_ = settings_;
}

// The -1 is the caller's result; the number stays in lastError_ until the next failure or
// successful Open.
int SimDevice::Fail(int error) {
  lastError_ = error;
  return -1;
}

void SimDevice::FailOpen(int error) { openError_ = error; }

int SimDevice::Open(const std::string& path) {
  // Recorded before the failure check, so Path() also names a port that failed to open.
  openedPaths_.push_back(path);
  if (openError_ != 0) return Fail(openError_);
  open_ = true;
  dtr_ = false;
  eventMask_ = false;
  settingsAtOpen_ = settings_;
  lastError_ = 0;
  return 0;
}

int SimDevice::SetEventMaskRxChar() {
  if (!open_) return Fail(EBADF);
  eventMask_ = true;
  return 0;
}

int SimDevice::SetQueueSizes(std::size_t rx, std::size_t tx) {
  if (!open_) return Fail(EBADF);
  rxQueue_ = rx;
  txQueue_ = tx;
  return 0;
}

int SimDevice::Purge(unsigned flags) {
  if (!open_) return Fail(EBADF);
  purges_.push_back(flags);
  // Either flag of a pair is enough, and one call may clear both directions.
  if (flags & (serial::PURGE_RXCLEAR | serial::PURGE_RXABORT)) line_.DiscardReceived(NowUs());
  if (flags & (serial::PURGE_TXCLEAR | serial::PURGE_TXABORT)) line_.DiscardUnsent(NowUs());
  return 0;
}

int SimDevice::GetSettings(serial::LineSettings& out) {
  if (!open_) return Fail(EBADF);
  out = settings_;
  return 0;
}

int SimDevice::SetSettings(const serial::LineSettings& settings) {
  if (!open_) return Fail(EBADF);
  settings_ = settings;
  return 0;
}

int SimDevice::RaiseDtr() {
  if (!open_) return Fail(EBADF);
  dtr_ = true;
  return 0;
}

int SimDevice::ClearError(serial::LineStatus& out) {
  if (!open_) return Fail(EBADF);
  out.errors = 0;
  out.inQueue = line_.Readable(NowUs());
  return 0;
}

long SimDevice::Read(char* buffer, std::size_t count) {
  if (!open_) return Fail(EBADF);
  const std::string got = line_.Read(count, NowUs());
  got.copy(buffer, got.size());
  return static_cast<long>(got.size());
}

long SimDevice::Write(const char* data, std::size_t count) {
  if (!open_) return Fail(EBADF);
  written_.append(data, count);
  line_.Send(std::string_view(data, count), NowUs());
  return static_cast<long>(count);
}

int SimDevice::Close() {
  if (!open_) return 0;
  // Settings changed while open last only until here; the next Open starts from those the port had
  // before.
  settings_ = settingsAtOpen_;
  open_ = false;
  dtr_ = false;
  ++closes_;
  return 0;
}

}  // namespace sim
