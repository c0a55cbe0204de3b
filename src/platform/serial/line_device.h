// LineDevice: the device behind whatever path a COM number or --port names. Each Open picks by
// the path: a network path (rfc2217://HOST:PORT, socket://HOST:PORT) opens a NetworkDevice,
// anything else a PosixDevice; every later call goes to the one picked, until the next Open.
//
// With KeepNetworkConnections, the Close of a network line leaves its connection up (the line
// reads as closed), and the next Open of the same path takes it up again, unless the server has
// closed it meanwhile: one run's scan and back-ups, each opening and closing the line, then hold
// one connection from the first to the last, and a server that frees its port only a moment
// after a client left never finds the run's own last connection in the way.
#pragma once

#include <string>
#include <utility>

#include "platform/serial/network_device.h"
#include "platform/serial/posix_device.h"

namespace serial {

class LineDevice final : public Device {
 public:
  int Open(const std::string& path) override {
    if (kept_ && TakeUpKept(path)) return 0;
    active_->Close();
    active_ = IsNetworkPath(path) ? static_cast<Device*>(&network_) : &posix_;
    return active_->Open(path);
  }
  bool IsOpen() const override { return !kept_ && active_->IsOpen(); }
  int SetEventMaskRxChar() override { return active_->SetEventMaskRxChar(); }
  int SetQueueSizes(std::size_t rx, std::size_t tx) override {
    return active_->SetQueueSizes(rx, tx);
  }
  int Purge(unsigned flags) override { return active_->Purge(flags); }
  int GetSettings(LineSettings& out) override { return active_->GetSettings(out); }
  int SetSettings(const LineSettings& settings) override { return active_->SetSettings(settings); }
  int RaiseDtr() override { return active_->RaiseDtr(); }
  int ClearError(LineStatus& out) override { return active_->ClearError(out); }
  long Read(char* buffer, std::size_t count) override { return active_->Read(buffer, count); }
  long Write(const char* data, std::size_t count) override { return active_->Write(data, count); }
  int Close() override {
    if (kept_) return 0;
    if (keepNetwork_ && active_ == &network_ && network_.IsOpen() && network_.LineLost() == 0) {
      kept_ = true;
      return 0;
    }
    return active_->Close();
  }
  int LastError() const override { return active_->LastError(); }
  std::string Path() const override { return active_->Path(); }
  int LineLost() const override { return kept_ ? 0 : active_->LineLost(); }
  int ReadableDescriptor() const override { return kept_ ? -1 : active_->ReadableDescriptor(); }
  bool OpenMayWait(const std::string& path) const override { return IsNetworkPath(path); }
  void Interrupt() override { network_.Interrupt(); }
  void ClearInterrupt() override { network_.ClearInterrupt(); }

  // Whether network connections are kept over a Close (see above); turned off, a connection that
  // is kept is closed.
  void KeepNetworkConnections(bool keep) {
    keepNetwork_ = keep;
    if (!keep && kept_) {
      kept_ = false;
      network_.Close();
    }
  }
  void SetBusyNotice(NetworkDevice::BusyNotice notice) {
    network_.SetBusyNotice(std::move(notice));
  }

 private:
  // Takes up the kept connection for `path`; false (and it is closed) when it is for another path
  // or the server has closed it.
  bool TakeUpKept(const std::string& path) {
    kept_ = false;
    LineStatus status;
    if (path == network_.Path() && network_.ClearError(status) == 0 && network_.LineLost() == 0) {
      return true;
    }
    network_.Close();
    return false;
  }

  PosixDevice posix_;
  NetworkDevice network_;
  Device* active_ = &posix_;
  bool keepNetwork_ = false;
  bool kept_ = false;  // the network connection is up while the line reads as closed
};

}  // namespace serial
