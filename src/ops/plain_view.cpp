/*
 * Keeps the text lines of two lists in step with their program records.
 */
#include "ops/plain_view.h"

namespace ops {

void PlainView::ClearLines(Side side) { Lines(side).clear(); }

void PlainView::Render(std::vector<std::string>& lines, const data::ProgramTable& table,
                       int index) {
  const std::string text = data::ProgramLineText(index, table[index]);
  // With 3 lines, index 2 replaces, 3 appends and 5 is ignored, so an empty list must be filled in
  // ascending order.
  if (index < static_cast<int>(lines.size())) {
    lines[index] = text;
  } else if (index == static_cast<int>(lines.size())) {
    lines.push_back(text);
  }
}

}  // namespace ops
