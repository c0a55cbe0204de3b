// Editing a PC-side program before it is restored or stored (Desk::Edit; the window's Program
// Information Edit dialog gathers the edit).
//
// An edit changes the program's name, recall lock and protection; nothing is sent to the
// processor. It rewrites the program's record on the PC side and carries the same values into
// the program's data block (which is what a restore or a store sends and a saved backup file
// holds):
//   offset 4, 2 characters   recallLock as "%02X"         (255 set, 0 clear)
//   offset 6, 2 characters   overwriteAllowed as "%02X"   (0 protected, 255 not)
//   offset 20, 21 characters the name
// Program 01, the fixed program, keeps its name and protection: only its recall-lock characters
// are rewritten.
//
// The name takes at most 21 characters from blank (0x20) to "}" (0x7D) except "(", which opens
// every frame of the line protocol; a shorter name is filled with full stops, because the name is
// a fixed-width field of the program's data.
#pragma once

#include <string>
#include <string_view>

#include "data/sides.h"

namespace ops {

// The program whose name and protection an edit leaves as they are.
inline constexpr int kFixedProgram = 1;

// What an edit sets: the name (at most 21 accepted characters; a shorter one is filled with full
// stops), the recall lock and the protection.
struct ProgramEdit {
  std::string name;
  bool recallLock = false;
  bool protect = false;
};

// Whether a name refuses character `c`.
bool NameRefuses(char c);

// `typed` as the name box takes it: the refused characters dropped, cut to 21.
std::string AcceptedName(std::string_view typed);

// Writes `edit` into program `program`'s record and data block of `side` (program 01 keeps its
// name and protection). Its line is the caller's to render again.
void ApplyProgramEdit(data::PcSide& side, int program, const ProgramEdit& edit);

}  // namespace ops
