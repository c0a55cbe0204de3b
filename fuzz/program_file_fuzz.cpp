// Fuzz target: the program file (.kxd) made from bytes nobody here controls: either one program's
// data as a processor's reply carries it (first byte: the program, 0 to 50), or a whole backup
// file from elsewhere (first byte 0x80 and up), each of whose programs then becomes a program file.
//
// Every file is the header and then exactly one program's 1019 characters, the block's own, or
// the header alone (programs 00 and 01, an empty block).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "data/backup_file.h"
#include "data/program_data.h"
#include "data/program_file.h"
#include "data/sides.h"

namespace {

void Check(const data::PcSide& pc, int program) {
  const std::string file = data::ProgramFileBytes(pc, program);
  const std::string_view header = data::kProgramFileHeader;
  if (file.compare(0, header.size(), header) != 0) __builtin_trap();
  const data::ProgramDataBlock& block = pc.blocks[program];
  if (program < 2 || block.Empty()) {
    if (file.size() != header.size()) __builtin_trap();
    return;
  }
  if (file.size() != header.size() + data::kProgramDataLength) __builtin_trap();
  if (file.compare(header.size(), std::string::npos, block.data(), data::kProgramDataLength) != 0) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  const auto pc = std::make_unique<data::PcSide>();
  if (bytes[0] & 0x80) {
    if (data::ReadBackupBytes(rest, *pc) != data::BackupReadResult::Read) return 0;
    for (int program = 0; program < data::kProgramCount; ++program) Check(*pc, program);
  } else {
    const int program = bytes[0] % data::kProgramCount;
    data::StoreProgramData(pc->blocks[program], rest);
    Check(*pc, program);
  }
  return 0;
}
