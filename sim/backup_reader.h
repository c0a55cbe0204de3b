// Seeds the simulated processor from a backup file (.kxb), so a session can start from what a
// real processor held.
//
// The file: a header line starting "KXR-D700BU", one line per program ("--" in front of program
// 00; the others begin with their own number as a hexadecimal pair), then "PanelLock
// Information" with the panel-lock line and "Device Information" with the text up to the end.
// Carriage returns before line feeds are dropped. Slots without a line are left free; slot 01 keeps
// the fixed program unless the file has a line for it.
#pragma once

#include <string>
#include <string_view>

#include "sim/model.h"

namespace sim {

// Fills `model` (its ID is kept) from the file's text. On failure returns false, leaves `model`
// unchanged and says why in `error` (with the line number where one applies).
bool ParseBackupText(std::string_view text, Model& model, std::string& error);
bool LoadBackupFile(const std::string& path, Model& model, std::string& error);

}  // namespace sim
