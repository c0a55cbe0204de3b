// The process-wide values, as the application shell names them; they live with the operations,
// which share them with the main dialog.
#pragma once

#include "ops/process_state.h"

namespace app {
using ops::ProcessState;
}
