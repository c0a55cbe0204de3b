// LinkWindow: stands in for the main dialog where only the link matters. It owns a device of the
// test's choice, the port on it and the engine, and hands every timer tick to the engine, after an
// optional hook that lets a test act just before the tick (feed the line, count ticks).
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "link/engine.h"
#include "link/serial_port.h"
#include "platform/win/dialog.h"

namespace testing_support {

inline win::DialogTemplate LinkWindowTemplate() {
  win::DialogTemplate t;
  t.id = 102;
  t.caption = "link";
  return t;
}

template <class DeviceT>
class LinkWindow : public win::CDialog {
 public:
  // `deviceArgs` construct the device; COM n opens `path(n)`.
  template <class... DeviceArgs>
  LinkWindow(win::Host& host, devlink::CSerialPort::PortPath path, int id,
             DeviceArgs&&... deviceArgs)
      : win::CDialog(host, LinkWindowTemplate()),
        device(std::forward<DeviceArgs>(deviceArgs)...),
        deviceId(id),
        port(device, std::move(path)),
        engine(*this, host, port, deviceId) {}

  void OnTimer(int id) override {
    if (beforeTick) beforeTick(id);
    engine.OnTimer(id);
  }

  DeviceT device;
  int deviceId;
  devlink::CSerialPort port;
  devlink::Engine engine;
  std::function<void(int timerId)> beforeTick;
};

}  // namespace testing_support
