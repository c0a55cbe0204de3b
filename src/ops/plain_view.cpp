#include "ops/plain_view.h"

#include <algorithm>

namespace ops {

void PlainView::ClearLines(Side side) {
  Lines(side).clear();
  Selected(side).clear();
}

void PlainView::SelectAllLines(Side side, bool on) {
  Selected(side).clear();
  if (!on) return;
  for (int i = 0; i < LineCount(side); ++i) Selected(side).push_back(i);
}

void PlainView::SelectLine(Side side, int line) {
  std::vector<int>& selected = Selected(side);
  if (line < 0 || line >= LineCount(side)) return;
  if (std::find(selected.begin(), selected.end(), line) != selected.end()) return;
  selected.insert(std::upper_bound(selected.begin(), selected.end(), line), line);
}

void PlainView::Render(std::vector<std::string>& lines, const data::ProgramTable& table,
                       int index) {
  const std::string text = data::ProgramLineText(index, table[index]);
  if (index < static_cast<int>(lines.size())) {
    lines[index] = text;
  } else if (index == static_cast<int>(lines.size())) {
    lines.push_back(text);
  }
}

}  // namespace ops
