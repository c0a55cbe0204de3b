// Which programs a sequence works on: all 51 slots, or the first line selected in one list.
//
// `selectedPrograms` holds the program numbers in ascending order, -1 for an entry that is not
// set, and `selectedCount` the number of entries set. Choosing from one list clears the other's
// selection when all are taken, and keeps only the first selected line of the list otherwise, so
// the list shows exactly what the sequence will work on.
#pragma once

#include "ops/context.h"

namespace ops {

// From the device list 1004: `all` 1 selects every line and clears list 1010's selection.
void SelectDevicePrograms(Context& ctx, int all);
// From the PC list 1010: `all` 1 selects every line and clears list 1004's selection.
void SelectPcPrograms(Context& ctx, int all);

}  // namespace ops
