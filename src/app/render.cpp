/*
 * Puts texts built by the data functions into controls, replacing one list line or a whole box.
 */
#include "app/render.h"

#include <string>

namespace app {

void RenderProgramLine(win::Control& list, const data::ProgramTable& table, int index) {
  // Stops an index outside the table before table[index] is read.
  if (index < 0 || index >= data::kProgramCount) return;
  const std::string text = data::ProgramLineText(index, table[index]);
  list.DeleteString(index);
  list.InsertString(index, text);
}

void RenderInfoBox(win::Control& box, const data::PanelLock& lock,
                   const data::DeviceInfoText& info) {
  box.SetWindowText(data::InfoBoxText(lock, info));
}

}  // namespace app
