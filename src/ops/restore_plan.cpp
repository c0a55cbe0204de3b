/*
 * Walks the slots once in ascending order and derives each action from both sides' tables and the
 * two fixed answers, sending nothing.
 */
#include "ops/restore_plan.h"

#include "ops/context.h"

namespace ops {

std::vector<PlannedProgram> PlanRestore(const data::PcSide& pc, const data::DeviceSide& device,
                                        bool deleteFree, int protectedAnswer) {
  using Action = PlannedProgram::Action;
  std::vector<PlannedProgram> plan;
  for (int p = 0; p < data::kProgramCount; ++p) {
    if (p == 1) {
      if (!MarkedFree(pc.table[1])) plan.push_back({p, Action::RecallLock});
      continue;
    }
    const bool deleting = MarkedFree(pc.table[p]);
    // Tested before deleteFree, so Keep is listed only for a program the processor holds: slot 7
    // free on both sides gets no entry.
    if (deleting && (p == 0 || MarkedFree(device.table[p]))) continue;  // nothing there to delete
    if (deleting && !deleteFree) {
      plan.push_back({p, Action::Keep});
      continue;
    }
    if (!ProtectedOn(device, p)) {
      plan.push_back({p, deleting ? Action::Delete : Action::Write});
      continue;
    }
    // Stop is then the last entry: if program 5 is the first protected one reached here, 6 to 50
    // are not listed.
    if (protectedAnswer == choice::kCancel) {
      plan.push_back({p, Action::Stop});
      break;
    }
    if (protectedAnswer == choice::kSkip) {
      plan.push_back({p, Action::Skip});
      continue;
    }
    plan.push_back({p, deleting ? Action::UnprotectDelete : Action::UnprotectWrite});
  }
  return plan;
}

}  // namespace ops
