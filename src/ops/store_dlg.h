// Storing one PC-side program into a chosen slot: "<<   Store (1)" and the Store (1) dialog.
#pragma once

#include "ops/context.h"

namespace ops {

class ProgramList;

// The "<<   Store (1)" button; `list` re-reads the slot after the dialog.
void OnStoreOne(Context& ctx, ProgramList& list);

}  // namespace ops
