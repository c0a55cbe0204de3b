// DeskWindow: a desk on a line of its own, for a client without the main dialog (the command
// line, the tests). A window without controls owns the link (port and engine on `device`), the
// sequence state, the guard, a PlainView and the desk (the engine and the operations keep their own
// time on the host's scheduler); the client gives the process state, who answers the questions and
// who hears the events, and opens the window in its host.
#pragma once

#include "link/engine.h"
#include "link/serial_port.h"
#include "ops/context.h"
#include "ops/desk.h"
#include "ops/plain_view.h"
#include "platform/serial/device.h"
#include "platform/win/dialog.h"

namespace ops {

// The template of the window: no controls.
const win::DialogTemplate& DeskWindowTemplate();

class DeskWindow : public win::CDialog {
 public:
  DeskWindow(win::Host& host, serial::Device& device, devlink::CSerialPort::PortPath portPath,
             ProcessState& state, Questions& questions, Events& events)
      : win::CDialog(host, DeskWindowTemplate()),
        state(state),
        port(device, std::move(portPath)),
        engine(
            host, [&host](bool on) { host.SetWaitCursor(on); }, port, state.CurrentDeviceId),
        view(state),
        ctx{*this, view, state, seq, guard, port, engine, questions, events},
        desk(ctx) {}

  ProcessState& state;
  SequenceState seq;
  SequenceGuard guard;
  devlink::CSerialPort port;
  devlink::Engine engine;
  PlainView view;
  Context ctx;
  Desk desk;
};

}  // namespace ops
