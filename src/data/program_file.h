// The program file (".kxd"): one program's data, written only.
//
//   KXR-D700VER1.10\n                       16 bytes
//   <1019 characters of the program's data> only for programs 02 to 50 whose block is not empty
//
// Programs 00 (the current program) and 01 (the fixed program) give a file with the header alone,
// as does a program whose download failed and left its block empty.
#pragma once

#include <string>

#include "data/sides.h"

namespace data {

extern const char kProgramFileHeader[];  // "KXR-D700VER1.10\n"

// The whole file for program `program` (the first entry of the selection), byte for byte.
std::string ProgramFileBytes(const PcSide& pc, int program);

}  // namespace data
