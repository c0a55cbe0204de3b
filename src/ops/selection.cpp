/*
 * Yields program numbers in ascending order, each equal to its index, optionally selecting them on
 * screen.
 */
#include "ops/selection.h"

namespace ops {

std::vector<int> AllPrograms() {
  std::vector<int> all(data::kProgramCount);
  for (int i = 0; i < data::kProgramCount; ++i) all[i] = i;
  return all;
}

std::vector<int> SelectAllPrograms(MainWindow& view, Side from) {
  view.SelectAllLines(from, true);
  // Device clears Pc; otherwise Device is cleared.
  view.SelectAllLines(from == Side::Device ? Side::Pc : Side::Device, false);
  return AllPrograms();
}

}  // namespace ops
