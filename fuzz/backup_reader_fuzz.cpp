// Fuzz target: the backup-file reader on any bytes, then the writer on what it read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/backup_file.h"
#include "data/program_data.h"
#include "data/sides.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  data::PcSide pc;
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  data::ReadBackupBytes(input, pc);

  for (int i = 0; i < data::kProgramCount; ++i) {
    if (data::ProgramLineText(i, pc.table[i]).size() > 5 + 8 + data::kNameLength) __builtin_trap();
  }
  const std::string written = data::BackupFileBytes(pc);
  // What was read can always be written and read again, and then it is a whole backup.
  data::ReadBackupBytes(written, pc);
  if (!pc.Complete()) __builtin_trap();
  return 0;
}
