// Fuzz target: the backup-file reader on any bytes, then the writer on what it read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/backup_file.h"
#include "data/program_data.h"
#include "link/command_set.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  devlink::CommandTable commands{};
  devlink::BuildCommandTable(commands);
  data::ProgramTable table{};
  data::ProgramDataBlocks blocks{};
  data::PanelLock lock;
  data::DeviceInfoText info;
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  data::ReadBackupBytes(input, commands, {table, blocks, lock, info});

  for (int i = 0; i < data::kProgramCount; ++i) {
    if (data::ProgramLineText(i, table[i]).size() > 5 + 8 + data::kNameLength) __builtin_trap();
  }
  const std::string written = data::BackupFileBytes(blocks, lock, info);
  // What was read can always be written and read again.
  data::ReadBackupBytes(written, commands, {table, blocks, lock, info});
  return 0;
}
