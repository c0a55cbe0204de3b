#include "data/program_file.h"

namespace data {

const char kProgramFileHeader[] = "KXR-D700VER1.10\n";

std::string ProgramFileBytes(const ProgramDataBlocks& blocks, int program) {
  std::string out = kProgramFileHeader;
  if (program >= 2 && program <= 50 && !blocks[program].Empty()) {
    out.append(blocks[program].data(), kProgramDataLength);
  }
  return out;
}

}  // namespace data
