// What the window's client shows of the sides' records in its controls: the lines of the two
// program lists and the information boxes. The texts are data's (ProgramLineText, InfoBoxText).
#pragma once

#include "data/program_data.h"
#include "platform/win/control.h"

namespace app {

// Writes line `index` of `list` from table[index] (the rule of both program lists): deletes the
// line, then inserts the new text there. A list with exactly `index` lines gets it appended; a
// shorter list is left as it was.
void RenderProgramLine(win::Control& list, const data::ProgramTable& table, int index);

// Makes `box` show data::InfoBoxText. A multi-line box raises no change event for this, so a box
// that re-renders on every change cannot trigger itself.
void RenderInfoBox(win::Control& box, const data::PanelLock& lock,
                   const data::DeviceInfoText& info);

}  // namespace app
