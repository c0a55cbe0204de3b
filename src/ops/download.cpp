#include "ops/download.h"

namespace ops {

// Being built.
void Download::OnBackUpAll() {}
void Download::OnSaveProgramFile() {}
void Download::OnTimer(int) {}

}  // namespace ops
