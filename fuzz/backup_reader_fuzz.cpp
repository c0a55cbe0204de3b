// Fuzz target: the backup-file reader on any bytes, then the writer on what it read, and the
// comparison of the two.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/backup_file.h"
#include "data/compare.h"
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
  const auto read = std::make_unique<data::PcSide>(pc);
  // What was read can always be written and read again, and then it is a whole backup.
  data::ReadBackupBytes(written, pc);
  if (!pc.Complete()) __builtin_trap();

  // The two compared either way round give the same differences, each value with its side.
  const std::vector<data::Difference> there = data::CompareSides(*read, pc);
  const std::vector<data::Difference> back = data::CompareSides(pc, *read);
  if (there.size() != back.size()) __builtin_trap();
  for (std::size_t i = 0; i < there.size(); ++i) {
    const data::Difference& a = there[i];
    const data::Difference& b = back[i];
    if (a.slot != b.slot || a.kind != b.kind || a.at != b.at || a.first != b.second ||
        a.second != b.first) {
      __builtin_trap();
    }
  }
  if (!data::CompareSides(pc, pc).empty()) __builtin_trap();
  return 0;
}
