#include "ops/selection.h"

#include <vector>

namespace ops {

namespace {

void Select(Context& ctx, Side from, Side other, int all) {
  SequenceState& seq = ctx.seq;
  MainWindow& view = ctx.main;
  if (all == 1) {
    view.SelectAllLines(from, true);
    view.SelectAllLines(other, false);
    for (int i = 0; i < data::kProgramCount; ++i) seq.selectedPrograms[i] = i;
    seq.selectedCount = data::kProgramCount;
    return;
  }
  seq.selectedPrograms.fill(-1);
  seq.selectedCount = 0;
  const std::vector<int> lines = view.SelectedLines(from);
  view.SelectAllLines(from, false);
  if (lines.empty()) return;
  seq.selectedPrograms[0] = lines.front();
  seq.selectedCount = 1;
  view.SelectLine(from, lines.front());
}

}  // namespace

void SelectDevicePrograms(Context& ctx, int all) { Select(ctx, Side::Device, Side::Pc, all); }

void SelectPcPrograms(Context& ctx, int all) { Select(ctx, Side::Pc, Side::Device, all); }

}  // namespace ops
