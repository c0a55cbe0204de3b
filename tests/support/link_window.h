// LinkWindow: stands in for the main dialog where only the link matters. It owns a device of the
// test's choice, the port on it and the engine, whose ticks pass an optional hook that lets a test
// act just before the tick (feed the line, count ticks); so do the ticks of the window's own
// timers.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "link/engine.h"
#include "link/serial_port.h"
#include "platform/sched/observed.h"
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
        steps(
            host,
            [this](int timerId) {
              if (beforeTick) beforeTick(timerId);
            },
            nullptr),
        port(device, std::move(path)),
        engine(
            steps, [&host](bool on) { host.SetWaitCursor(on); }, port, deviceId) {}

  // The test's own timers on this window pass the hook too (characters arriving on a tick).
  void OnTimer(int id) override {
    if (beforeTick) beforeTick(id);
  }

  // The engine's timers as the host knows them.
  const sched::Client& EngineTimers() { return steps.Underneath(engine.timers()); }

  DeviceT device;
  int deviceId;
  sched::Observed steps;
  devlink::CSerialPort port;
  devlink::Engine engine;
  std::function<void(int timerId)> beforeTick;
};

}  // namespace testing_support
