#include "ops/selection.h"

#include <vector>

namespace ops {

namespace {

void Select(Context& ctx, win::Control& from, win::Control& other, int all) {
  SequenceState& seq = ctx.seq;
  if (all == 1) {
    from.SetSel(-1, true);
    other.SetSel(-1, false);
    for (int i = 0; i < data::kProgramCount; ++i) seq.selectedPrograms[i] = i;
    seq.selectedCount = data::kProgramCount;
    return;
  }
  seq.selectedPrograms.fill(-1);
  seq.selectedCount = 0;
  const std::vector<int> lines = from.GetSelItems();
  from.SetSel(-1, false);
  if (lines.empty()) return;
  seq.selectedPrograms[0] = lines.front();
  seq.selectedCount = 1;
  from.SetSel(lines.front(), true);
}

}  // namespace

void SelectDevicePrograms(Context& ctx, int all) {
  Select(ctx, *ctx.controls.deviceList, *ctx.controls.pcList, all);
}

void SelectPcPrograms(Context& ctx, int all) {
  Select(ctx, *ctx.controls.pcList, *ctx.controls.deviceList, all);
}

}  // namespace ops
