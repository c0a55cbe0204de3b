#include "ops/restore.h"

namespace ops {

// Being built.
void Restore::OnRestoreAll() {}
void Restore::OnTimer(int) {}

}  // namespace ops
