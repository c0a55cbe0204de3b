// Comparing two backups: what differs between two PC sides, slot by slot, then their panel lock
// and device information. The sides may come from two backup files, or one from a file and one
// from a processor read into memory by a back-up; both are compared the same way.
//
// A slot is compared in this order: in use or not; when both hold a program, its name, recall
// lock, protection, and then the rest of its data as a backup file keeps it (the first
// kProgramDataLength characters of the block: its number, status pairs, information text and
// settings). A name is compared as shown, up to its first zero byte and without the blanks that pad
// it; the characters that encode a field already reported as differing are left out of the data
// comparison, so a renamed program is one difference, not two. Anything else in the block that
// differs, padding included, is a program-data difference: two slots without any difference hold
// the same bytes.
//
// The device information is compared as a restore sends it (data::DeviceInfoAsSent): 256
// characters padded with blanks, without a line feed a file kept; texts that differ only there
// put the same device information on a processor.
//
// The completeness of the sides is not compared: callers refuse an incomplete side first, as a
// slot it lacks only looks free.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "data/sides.h"

namespace data {

enum class DifferenceKind {
  Used,         // one side holds a program in the slot, the other does not
  Name,         // the program's name
  RecallLock,   // whether it is recall-locked
  Protected,    // whether it is protected (overwrite not allowed)
  ProgramData,  // the rest of its data
  PanelLock,
  DeviceInformation,
};

struct Difference {
  static constexpr int kNoSlot = -1;  // panel lock and device information

  int slot = kNoSlot;  // 0 to 50
  DifferenceKind kind = DifferenceKind::Used;
  // Each side's value as a short text for one line, in the sides' character set (bytes the
  // processor shows as Latin-1): "in use (Hall A)" / "not used", a name as shown, "yes" / "no",
  // the panel lock as "No", "Yes" or "not saved"; for program data and device information up to
  // kExcerptLength characters from the first one that differs, which may be empty where one text
  // ends earlier.
  std::string first, second;
  // ProgramData and DeviceInformation: the first character that differs, counted from 1 (in the
  // program's data, in the device information); 0 for the other kinds.
  std::size_t at = 0;
};

constexpr std::size_t kExcerptLength = 12;

// Every difference between `first` and `second`: the slots in order 00 to 50, each slot's in the
// order of DifferenceKind, then the panel lock, then the device information. Empty when they are
// the same.
std::vector<Difference> CompareSides(const PcSide& first, const PcSide& second);

// The differences of slot `slot` (0 to 50) alone, as CompareSides finds them there.
std::vector<Difference> CompareProgram(const PcSide& first, const PcSide& second, int slot);

// How many slots have at least one difference in `differences`.
int ProgramsThatDiffer(const std::vector<Difference>& differences);

}  // namespace data
