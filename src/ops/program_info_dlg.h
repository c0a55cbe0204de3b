// Editing a PC-side program's name, recall lock and protection: a double click on list 1010.
#pragma once

#include "ops/context.h"

namespace ops {

void OnPcListDoubleClick(Context& ctx);

}  // namespace ops
