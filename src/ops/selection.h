// Which programs a run of all 51 slots works on, and what the lists show of it.
//
// A run of all programs selects every line of the list it reads from and clears the other's
// selection, so the lists show exactly what the run works on. Which single line a run of one
// program takes is the window's to read from its own list; the run is handed the number.
#pragma once

#include <vector>

#include "ops/context.h"

namespace ops {

// Programs 00 to 50.
std::vector<int> AllPrograms();

// Every line of `from` selected, the other list's selection cleared; programs 00 to 50.
std::vector<int> SelectAllPrograms(MainWindow& view, Side from);

}  // namespace ops
