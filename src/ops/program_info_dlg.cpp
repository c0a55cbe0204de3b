#include "ops/program_info_dlg.h"

namespace ops {

// Being built.
void OnPcListDoubleClick(Context&) {}

}  // namespace ops
