#include "ops/program_edit.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "data/program_data.h"

namespace ops {

namespace {

constexpr std::size_t kNameMax = data::kNameLength;  // 21

// Offsets of the edited fields in a program data block.
constexpr std::size_t kRecallLockAt = 4;
constexpr std::size_t kOverwriteAllowedAt = 6;
constexpr std::size_t kNameAt = 20;

void WriteHexPair(data::ProgramDataBlock& block, std::size_t at, uint8_t value) {
  char pair[3];
  std::snprintf(pair, sizeof pair, "%02X", value);
  std::memcpy(block.data() + at, pair, 2);
}

}  // namespace

bool NameRefuses(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == '(' || u < 0x20 || u > 0x7D;
}

std::string AcceptedName(std::string_view typed) {
  std::string name;
  for (char c : typed) {
    if (!NameRefuses(c) && name.size() < kNameMax) name += c;
  }
  return name;
}

void ApplyProgramEdit(data::PcSide& side, int n, const ProgramEdit& edit) {
  data::ProgramRecord& record = side.table[n];
  record.recallLock = edit.recallLock ? 255 : 0;
  if (n != kFixedProgram) {
    record.overwriteAllowed = edit.protect ? 0 : 255;
    // The name is a fixed-width field: a short one is filled, as the program data expects.
    std::string name = edit.name.substr(0, kNameMax);
    name.resize(kNameMax, '.');
    std::memcpy(record.programName, name.data(), kNameMax);
  }
  data::ProgramDataBlock& block = side.blocks[n];
  // A block without the program's data (a download that failed) has no fields to rewrite, and
  // characters written behind its end would turn up in the next backup file.
  const std::size_t length = block.Text().size();
  if (length >= kRecallLockAt + 2) WriteHexPair(block, kRecallLockAt, record.recallLock);
  if (n != kFixedProgram && length >= kNameAt + data::kNameLength) {
    WriteHexPair(block, kOverwriteAllowedAt, record.overwriteAllowed);
    std::memcpy(block.data() + kNameAt, record.programName, data::kNameLength);
  }
}

}  // namespace ops
