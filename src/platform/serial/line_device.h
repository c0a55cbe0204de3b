// LineDevice: the device behind whatever path a COM number or --port names. Each Open picks by
// the path: a network path (rfc2217://HOST:PORT, socket://HOST:PORT) opens a NetworkDevice,
// anything else a PosixDevice; every later call goes to the one picked, until the next Open.
#pragma once

#include <string>

#include "platform/serial/network_device.h"
#include "platform/serial/posix_device.h"

namespace serial {

class LineDevice final : public Device {
 public:
  int Open(const std::string& path) override {
    active_->Close();
    active_ = IsNetworkPath(path) ? static_cast<Device*>(&network_) : &posix_;
    return active_->Open(path);
  }
  bool IsOpen() const override { return active_->IsOpen(); }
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
  int Close() override { return active_->Close(); }
  int LastError() const override { return active_->LastError(); }
  std::string Path() const override { return active_->Path(); }
  int LineLost() const override { return active_->LineLost(); }
  int ReadableDescriptor() const override { return active_->ReadableDescriptor(); }

 private:
  PosixDevice posix_;
  NetworkDevice network_;
  Device* active_ = &posix_;
};

}  // namespace serial
