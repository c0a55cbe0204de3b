// The dialog templates of the tool as data, and its string table.
//
// Every host builds its windows from these, so a template is the one place where a dialog's
// controls, their order (which is also the tab order), texts, positions (dialog units) and styles
// are written down. The returned references stay valid for the whole process; they are built once
// on first use and never change.
#pragma once

#include <string>

#include "platform/win/dialog_template.h"
#include "res/resource.h"

namespace res {

const win::DialogTemplate& MainDialogTemplate();         // 102, "KXR-D700 Data Back Up Tool"
const win::DialogTemplate& AboutDialogTemplate();        // 100
const win::DialogTemplate& ConnectDialogTemplate();      // 174
const win::DialogTemplate& DisconnectDialogTemplate();   // 175
const win::DialogTemplate& OverwriteDialogTemplate();    // 130, "Over Write information"
const win::DialogTemplate& StoreDialogTemplate();        // 1046, "Store (1)"
const win::DialogTemplate& ProgramInfoDialogTemplate();  // 134, "Program Information Edit"
// What control `controlId` of dialog `dialogId` tells when the pointer rests on it (what the
// letters on the lists mean, what the name takes); nullptr for nothing.
const char* ControlTip(int dialogId, int controlId);

// The template with that ID, nullptr for an unknown ID.
const win::DialogTemplate* FindTemplate(int id);

// A string resource; empty for an ID the table does not hold (as the platform's LoadString,
// which callers test for emptiness).
std::string LoadString(int id);

}  // namespace res
