// Which programs a run works on, as the window chooses them from its lists: all 51 slots, or the
// first line selected in one list.
//
// Choosing from one list clears the other's selection when all are taken, and keeps only the first
// selected line of the list otherwise, so the list shows exactly what the run will work on. The
// programs come back in ascending order and are handed to the run; the run never looks at a list.
#pragma once

#include <vector>

#include "ops/context.h"

namespace ops {

// Programs 00 to 50.
std::vector<int> AllPrograms();

// From the device list 1004: `all` selects every line and clears list 1010's selection.
std::vector<int> ChooseDevicePrograms(MainWindow& view, bool all);
// From the PC list 1010: `all` selects every line and clears list 1004's selection.
std::vector<int> ChoosePcPrograms(MainWindow& view, bool all);

}  // namespace ops
