// DeskLine: a desk on a line of its own, for a client without the main dialog (the command line,
// the tests). It owns the link (port and engine on `device`), the sequence state, the guard, a
// PlainView and the desk, and no window: the engine and the operations keep their own time on the
// scheduler it is given (the headless loop's, or the tests'). The client gives the process state,
// who answers the questions and who hears the events.
#pragma once

#include <functional>
#include <utility>

#include "link/engine.h"
#include "link/serial_port.h"
#include "ops/context.h"
#include "ops/desk.h"
#include "ops/plain_view.h"
#include "platform/sched/scheduler.h"
#include "platform/serial/device.h"

namespace ops {

class DeskLine {
 public:
  // `waitCursor` shows a wait while a run waits for the processor, and takes it away.
  DeskLine(sched::Scheduler& scheduler, std::function<void(bool on)> waitCursor,
           serial::Device& device, devlink::CSerialPort::PortPath portPath, ProcessState& state,
           Questions& questions, Events& events)
      : state(state),
        port(device, std::move(portPath)),
        engine(scheduler, waitCursor, port, state.CurrentDeviceId),
        view(state),
        ctx{scheduler,
            view,
            state,
            seq,
            guard,
            port,
            engine,
            questions,
            events,
            nullptr,
            std::move(waitCursor)},
        desk(ctx) {}
  DeskLine(const DeskLine&) = delete;
  DeskLine& operator=(const DeskLine&) = delete;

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
