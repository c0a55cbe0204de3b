// What a restore would do, program by program, when its questions get answers fixed in advance:
// the command line's preview of a restore (restore --dry-run), which sends no write.
//
// The rules are the restore's own (ops/restore.h), in its order: program 00 to 50; 01 only gets
// its recall lock, and only from a PC side that holds it; a program the PC side marks as not used
// is deleted when the processor holds one there and deletes were asked for (never 00), else left;
// every other program is written, a protected one after its protection is lifted, or skipped, or
// the run stops there, as the answer for protected programs says; that answer also decides for a
// protected program to be deleted. The desk's tests hold this plan against what a real restore
// does with the same answers.
#pragma once

#include <vector>

#include "data/sides.h"

namespace ops {

// The restore's two tests of a slot, for the run and its preview alike: a record marked not used
// (255), and a program on the processor that may not be overwritten.
inline bool MarkedFree(const data::ProgramRecord& record) { return record.notUsed == 255; }
inline bool ProtectedOn(const data::DeviceSide& device, int p) {
  return !MarkedFree(device.table[p]) && device.table[p].overwriteAllowed == 0;
}

struct PlannedProgram {
  enum class Action {
    Write,            // written
    UnprotectWrite,   // its protection lifted, then written
    Skip,             // protected on the processor: left as it is
    Delete,           // deleted
    UnprotectDelete,  // its protection lifted, then deleted
    Keep,             // not used in the PC side, and no deletes asked for: left as it is
    RecallLock,       // program 01: only its recall lock is set
    Stop,             // protected, and the answer is to stop: the restore ends here
  };
  int program = 0;
  Action action = Action::Write;
};

// `protectedAnswer` is choice::kOverwriteAll, kSkip or kCancel (stop).
std::vector<PlannedProgram> PlanRestore(const data::PcSide& pc, const data::DeviceSide& device,
                                        bool deleteFree, int protectedAnswer);

}  // namespace ops
