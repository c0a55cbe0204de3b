#include "ops/selection.h"

namespace ops {

namespace {

std::vector<int> Choose(MainWindow& view, Side from, Side other, bool all) {
  if (all) {
    view.SelectAllLines(from, true);
    view.SelectAllLines(other, false);
    return AllPrograms();
  }
  const std::vector<int> lines = view.SelectedLines(from);
  view.SelectAllLines(from, false);
  if (lines.empty()) return {};
  view.SelectLine(from, lines.front());
  return {lines.front()};
}

}  // namespace

std::vector<int> AllPrograms() {
  std::vector<int> all(data::kProgramCount);
  for (int i = 0; i < data::kProgramCount; ++i) all[i] = i;
  return all;
}

std::vector<int> ChooseDevicePrograms(MainWindow& view, bool all) {
  return Choose(view, Side::Device, Side::Pc, all);
}

std::vector<int> ChoosePcPrograms(MainWindow& view, bool all) {
  return Choose(view, Side::Pc, Side::Device, all);
}

}  // namespace ops
