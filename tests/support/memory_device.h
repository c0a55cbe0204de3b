// MemoryDevice: an in-memory serial line for tests of the code above serial::Device.
//
// The test plays the far end: Feed() queues characters for the program to read, Written() is
// everything the program wrote, and an optional write handler answers frames as they are written.
// Each call is recorded by name in CallLog() ("Open(/dev/ttyS0)", "SetEventMaskRxChar",
// "SetQueueSizes(1024,1024)", "Purge(15)", "GetSettings", "SetSettings", "RaiseDtr",
// "ClearError", "Read(1024)", "Write(7)", "Close"), failed or not. Any operation can be made to
// fail with a chosen errno until cleared. Like PosixDevice, every call but Open and Close fails
// with EBADF while the device is closed, and Close puts back the settings found at Open.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial/device.h"

namespace serial {

class MemoryDevice final : public Device {
 public:
  enum class Op {
    Open,
    SetEventMaskRxChar,
    SetQueueSizes,
    Purge,
    GetSettings,
    SetSettings,
    RaiseDtr,
    ClearError,
    Read,
    Write,
  };

  MemoryDevice() = default;
  ~MemoryDevice() override;
  MemoryDevice(const MemoryDevice&) = delete;
  MemoryDevice& operator=(const MemoryDevice&) = delete;

  // From now on ReadableDescriptor gives a descriptor (an eventfd) that polls readable exactly
  // while the device is open and characters wait, as a terminal's does; without this call the
  // device has none, as a line that keeps its characters elsewhere.
  void SignalReadiness();

  // The far end.
  void Feed(const std::string& bytes);
  std::size_t Pending() const { return input_.size(); }
  const std::string& Written() const { return written_; }
  void ClearWritten() { written_.clear(); }
  // Called after each successful Write with the characters of that call.
  void SetWriteHandler(std::function<void(const std::string&)> handler) {
    onWrite_ = std::move(handler);
  }
  // Line errors the next ClearError reports (and clears).
  void InjectLineErrors(unsigned errors) { lineErrors_ |= errors; }

  // Makes `op` fail with `err` from now on; err 0 lets it succeed again.
  void Fail(Op op, int err);
  // Makes LineLost report `err` until the next Open (err 0: the line is back).
  void LoseLine(int err) { lineLost_ = err; }

  // Inspection.
  const std::vector<std::string>& CallLog() const { return log_; }
  void ClearCallLog() { log_.clear(); }
  // The path of the last Open, failed or not.
  const std::string& OpenedPath() const { return path_; }
  // The settings the driver holds; what GetSettings reports and what Open saves.
  const LineSettings& CurrentSettings() const { return current_; }
  void SetDriverSettings(const LineSettings& s) { current_ = s; }
  // The last settings applied by SetSettings during this or an earlier open.
  const std::optional<LineSettings>& AppliedSettings() const { return applied_; }
  bool DtrRaised() const { return dtr_; }
  bool RxCharEventsOn() const { return rxCharEvents_; }
  std::size_t RxQueueSize() const { return rxQueueSize_; }
  std::size_t TxQueueSize() const { return txQueueSize_; }

  int Open(const std::string& path) override;
  bool IsOpen() const override { return open_; }
  int SetEventMaskRxChar() override;
  int SetQueueSizes(std::size_t rx, std::size_t tx) override;
  // PURGE_RXCLEAR empties the input queue; output already written stays in Written().
  int Purge(unsigned flags) override;
  int GetSettings(LineSettings& out) override;
  int SetSettings(const LineSettings& settings) override;
  int RaiseDtr() override;
  int ClearError(LineStatus& out) override;
  long Read(char* buffer, std::size_t count) override;
  long Write(const char* data, std::size_t count) override;
  int Close() override;
  int LastError() const override { return lastError_; }
  std::string Path() const override { return path_; }
  int LineLost() const override { return open_ ? lineLost_ : 0; }
  int ReadableDescriptor() const override { return open_ ? readiness_ : -1; }

 private:
  // Records the call and returns 0, or -1 when it is to fail.
  int Enter(Op op, std::string logEntry, bool needsOpen = true);
  // Makes the readiness descriptor say whether characters wait.
  void UpdateReadiness();

  bool open_ = false;
  std::string path_;
  std::deque<char> input_;
  std::string written_;
  std::function<void(const std::string&)> onWrite_;
  std::vector<std::string> log_;
  std::map<Op, int> failures_;
  LineSettings current_{9600, 8, Parity::None, 1};
  LineSettings atOpen_{};
  std::optional<LineSettings> applied_;
  unsigned lineErrors_ = 0;
  bool dtr_ = false;
  bool rxCharEvents_ = false;
  std::size_t rxQueueSize_ = 0;
  std::size_t txQueueSize_ = 0;
  int lastError_ = 0;
  int lineLost_ = 0;
  int readiness_ = -1;  // the eventfd of SignalReadiness, -1 for none
  bool signalled_ = false;
};

}  // namespace serial
