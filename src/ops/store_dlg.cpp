#include "ops/store_dlg.h"

namespace ops {

// Being built.
void OnStoreOne(Context&, ProgramList&) {}

}  // namespace ops
