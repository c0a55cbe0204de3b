// The settings kept between runs: five values in five sections of the settings file.
//
//   [LAST_IDNo]      LastIDNo=<SavedDeviceId>        default "1"
//   [LAST_COMPORT]   LastComPort=<SavedComPort>      default "1"
//   [LAST_FILE]      LastFile=<LastBackupPath>       default: the current folder
//   [LAST_FILE_KXD]  LastFile_kxd=<LastProgramPath>  default: the current folder
//   [LAST_OPEN_FILE] LastOpenfile=<LastOpenPath>     default: the current folder
//
// One more is only read, never written, like [COM_PORTS]: the pace of the exchanges.
//
//   [EXCHANGE]       Fast=1                          default 0: the tool's own pauses
//
// The numbers are read like "%d" (leading blanks, a sign, digits up to the first other character);
// a text that does not start with a number leaves the value as it was. No value is range-checked:
// an odd port or ID only changes what the Connect dialog preselects.
#pragma once

#include <string>

#include "app/process_state.h"
#include "platform/profile/file.h"

namespace app {

// The process's current folder; "/" when it cannot be had.
std::string CurrentFolder();

// Reads the five values into `state`, the paths defaulting to `defaultFolder`.
void LoadSettings(const profile::File& file, ops::ProcessState& state,
                  const std::string& defaultFolder);

// Writes all five values, changed or not. A failed write is not reported: there is nobody to tell
// at that moment, the dialog is closing.
void SaveSettings(profile::File& file, const ops::ProcessState& state);

// "%d" on `text`: true and the value when it starts with a number (after blanks).
bool ParseDecimal(const std::string& text, int& value);

}  // namespace app
