// sim::SimDevice: a serial::Device whose far end is a sim::Processor, in virtual time.
//
// The clock is handed in (virtual milliseconds, e.g. the TestHost's NowMs); the device never
// waits. A Write puts the frame on the line at the clock's time; the processor sees it at line
// pace, and ClearError/Read report and take only the reply characters that have arrived by now.
// Everything the tool does to the port is recorded for tests. The line may lead to several
// processors, as a rack's shared line does. With FailOpen the next opens fail as
// an absent port does (ENOENT unless another error number is given).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/serial/device.h"
#include "sim/line.h"
#include "sim/processor.h"

namespace sim {

class SimDevice : public serial::Device {
 public:
  SimDevice(Processor& processor, std::function<std::int64_t()> nowMs);
  // A line shared by several processors (see sim::Line), each answering its own ID.
  SimDevice(std::vector<Processor*> processors, std::function<std::int64_t()> nowMs);

  int Open(const std::string& path) override;
  bool IsOpen() const override { return open_; }
  int SetEventMaskRxChar() override;
  int SetQueueSizes(std::size_t rx, std::size_t tx) override;
  int Purge(unsigned flags) override;
  int GetSettings(serial::LineSettings& out) override;
  int SetSettings(const serial::LineSettings& settings) override;
  int RaiseDtr() override;
  int ClearError(serial::LineStatus& out) override;
  long Read(char* buffer, std::size_t count) override;
  long Write(const char* data, std::size_t count) override;
  int Close() override;
  int LastError() const override { return lastError_; }
  std::string Path() const override {
    return openedPaths_.empty() ? std::string() : openedPaths_.back();
  }

  // Makes every following Open fail with `error` (0 lets them succeed again).
  void FailOpen(int error);

  // What the tool did, for tests.
  const std::vector<std::string>& openedPaths() const { return openedPaths_; }
  const std::vector<unsigned>& purges() const { return purges_; }
  const serial::LineSettings& settings() const { return settings_; }
  std::size_t rxQueueSize() const { return rxQueue_; }
  std::size_t txQueueSize() const { return txQueue_; }
  bool dtrRaised() const { return dtr_; }
  bool eventMaskSet() const { return eventMask_; }
  int closeCount() const { return closes_; }
  const std::string& written() const { return written_; }  // every character written, in order

  Line& line() { return line_; }

 private:
  std::int64_t NowUs() const { return nowMs_() * 1000; }
  int Fail(int error);

  Line line_;
  std::function<std::int64_t()> nowMs_;
  bool open_ = false;
  int openError_ = 0;
  int lastError_ = 0;
  std::vector<std::string> openedPaths_;
  std::vector<unsigned> purges_;
  serial::LineSettings settings_;
  serial::LineSettings settingsAtOpen_;
  std::size_t rxQueue_ = 0;
  std::size_t txQueue_ = 0;
  bool dtr_ = false;
  bool eventMask_ = false;
  int closes_ = 0;
  std::string written_;
};

}  // namespace sim
