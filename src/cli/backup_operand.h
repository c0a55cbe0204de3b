// A backup file named on the command line, read as File-Open reads it, with the window's messages
// on standard error when it cannot be used.
#pragma once

#include <string>

#include "data/sides.h"

namespace cli {

// Reads `path` into `pc`. A file that cannot be read or is no backup file: the window's message,
// which file and why, and false; `pc` is then as it was.
bool ReadBackupOperand(const std::string& path, data::PcSide& pc);

// Says that the backup file `path` ends before its device information: what it holds is not
// a whole backup.
void SayIncomplete(const std::string& path);

// What the command says of the backup file `path` read into `pc` whose device information holds
// fewer than the 256 characters a processor gives: a file may have been cut inside it, which the
// format cannot tell from a shorter text. Empty when it holds 256 or more, or when the file
// ends before its device information (said by SayIncomplete instead).
std::string ShortDeviceInfoText(const std::string& path, const data::PcSide& pc);

// ReadBackupOperand, and a file cut off before its device information is refused too (said with
// SayIncomplete): a slot it lacks only looks free.
bool ReadWholeBackupOperand(const std::string& path, data::PcSide& pc);

}  // namespace cli
