// The process-wide values, as the application shell names them: those the operations share with
// the main dialog (ops::ProcessState), and the main dialog itself while it is up.
#pragma once

#include "ops/process_state.h"

namespace win {
class CDialog;
}

namespace app {

struct ProcessState : ops::ProcessState {
  win::CDialog* MainDialog = nullptr;  // set by the main dialog's OnInitDialog
};

}  // namespace app
