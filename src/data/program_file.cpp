/*
 * Builds a program's file content in memory from the PC side.
 */
#include "data/program_file.h"

namespace data {

const char kProgramFileHeader[] = "KXR-D700VER1.10\n";

std::string ProgramFileBytes(const PcSide& pc, int program) {
  const ProgramDataBlocks& blocks = pc.blocks;
  std::string out = kProgramFileHeader;
  // The range test comes first, so program 51 never indexes the blocks.
  if (program >= 2 && program <= 50 && !blocks[program].Empty()) {
    out.append(blocks[program].data(), kProgramDataLength);
  }
  return out;
}

}  // namespace data
