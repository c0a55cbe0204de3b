// The engine's own tests look at its bookkeeping (the receive state, the buffer, the commands
// written and parked), which nothing else sees.
#pragma once

#include <cstddef>
#include <string>

#include "link/engine.h"

namespace devlink {

struct EngineProbe {
  static const ReceiveState& State(const Engine& e) { return e.receiveState; }
  static std::string Reply(const Engine& e) { return e.responseBuffer.data(); }
  static char BufferAt(const Engine& e, std::size_t i) { return e.responseBuffer[i]; }
  static int CurrentCommand(const Engine& e) { return e.currentCommand; }
  static int32_t& PendingCommand(Engine& e) { return e.pendingCommand; }
};

}  // namespace devlink
