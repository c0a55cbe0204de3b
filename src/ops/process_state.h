// ProcessState: the values that live as long as the process, not as long as one dialog.
//
// The application object owns the one instance (app::ProcessState, which adds what only the window
// needs) and hands it to the main dialog, which hands it on to every operation and sub-dialog.
// Nothing of it is global, so a test builds a fresh world by making a new ProcessState. All values
// start zero or empty.
#pragma once

#include <string>

#include "data/sides.h"

namespace ops {

struct ProcessState {
  int CurrentDeviceId = 0;  // 1 to 99 while connected; 0 = not connected
  int CurrentComPort = 0;   // port number of the open link

  // Kept between runs in the settings file; read once at start, written once at the close.
  int SavedComPort = 0;
  int SavedDeviceId = 0;
  std::string LastBackupPath;   // backup file last saved
  std::string LastOpenPath;     // backup file last opened
  std::string LastProgramPath;  // program file last saved
  int FastExchange = 0;     // 1: exchanges at line speed (read from the settings, never written)
  int RestoreSnapshot = 0;  // 1: a restore backs up the processor first (read, never written)

  data::DeviceSide device;  // what the connected processor holds, as last read
  data::PcSide pc;          // the backup the PC side holds

  std::string profilePath;  // the settings file
};

}  // namespace ops
