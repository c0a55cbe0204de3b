/*
 * Loads a backup file for a command and reports a failure itself, so the caller only has to act on
 * the false it gets. ReadBackupOperand accepts a file that ends early, and ReadWholeBackupOperand
 * adds the completeness check on top.
 */
#include "cli/backup_operand.h"

#include <cstdio>
#include <string>

#include "cli/out.h"
#include "data/backup_file.h"
#include "ops/texts.h"

namespace cli {

bool ReadBackupOperand(const std::string& path, data::PcSide& pc) {
  std::string why;
  switch (data::ReadBackupFile(path, pc, &why)) {
    case data::BackupReadResult::CannotOpen:
      // The window's text, then which file and why.
      out::Message(std::string(ops::kFileNotFound) + "\n" + path + ": " + why + "\n");
      return false;
    case data::BackupReadResult::NotBackupFile:
      out::Message(ops::NotABackupFileText(path) + "\n");
      return false;
    case data::BackupReadResult::Read:
      break;
  }
  return true;
}

void SayIncomplete(const std::string& path) {
  out::Message(path + "\n\nThis file is incomplete: it ends before the device information.\n");
}

std::string ShortDeviceInfoText(const std::string& path, const data::PcSide& pc) {
  const std::size_t length = data::DeviceInfoWithoutLineEnd(pc.deviceInfo).size();
  // The line end is not counted: 200 characters before it produce the note, 256 produce an empty
  // string.
  if (!pc.Complete() || length >= devlink::kDeviceInfoLength) return "";
  return "the device information of " + path + " holds " + std::to_string(length) +
         " characters, fewer than the 256 a processor gives: the file may have been cut inside "
         "it; a restore sends it padded with blanks to 256";
}

bool ReadWholeBackupOperand(const std::string& path, data::PcSide& pc) {
  if (!ReadBackupOperand(path, pc)) return false;
  // Unlike a failed read, a refusal after this check leaves pc holding what the file did contain.
  if (pc.Complete()) return true;
  SayIncomplete(path);
  return false;
}

}  // namespace cli
