// The restore's delete branch: a program that the PC side marks as not used is deleted on the
// processor, after one question per run, lifting its protection first where it has one. A delete
// that is refused or not answered does not stop the run: the program is named in the run's last
// box, and a protection lifted for it goes back on.
#include "link/command_set.h"
#include "ops/link_session.h"
#include "ops/restore.h"

namespace ops {

using choice::kDelete;
using choice::kKeep;

void Restore::AskDelete() {
  if (!ctx.questions.ConfirmDelete()) {
    deleteChoice_ = kKeep;
    Tell(ProgramEvent::Kind::Kept, at_);
    return Advance();
  }
  deleteChoice_ = kDelete;
  Arm(restore_timer::Delete);
}

void Restore::DeleteStep() {
  Stop(restore_timer::Delete);
  WaitCursor(true);
  const int p = at_;
  if (DeviceProtected(p)) {
    switch (ctx.questions.AskDeleteProtected(p, DeviceProgramName(ctx.state.device.table[p]))) {
      case choice::kSkip:
        Tell(ProgramEvent::Kind::Skipped, p);
        return Advance();
      case choice::kCancel:
        return Cancel(p);
      default:
        Tell(ProgramEvent::Kind::ProtectionLifting, p);
        return void(Send(devlink::cmd::pprtAllow, restore_timer::DeleteProtectionOffReply,
                         devlink::LockArgs(p)));
    }
  }
  if (DeviceFree(p)) return Advance();  // nothing to delete
  Send(devlink::cmd::pgdell, restore_timer::DeleteReply, devlink::ProgramArgs(p));
}

void Restore::DeleteProtectionOffReplyStep() {
  if (!Concluded(restore_timer::DeleteProtectionOffReply)) return;
  // Without an answer the program stays on the processor; the run goes on with the next one. The
  // lift may have been done and only its reply lost, so the protection goes back on.
  if (!Ended().Answered()) {
    lifted_ = at_;
    return DeleteFailed(at_, kProtectionOffErr, 0);
  }
  // A refused lift is not looked at here: the delete that follows is refused in its turn, and
  // says so.
  if (Ended().Good()) {
    lifted_ = at_;
    Tell(ProgramEvent::Kind::ProtectionLifted, lifted_);
  }
  Arm(restore_timer::DeleteSend);
}

void Restore::DeleteSendStep() {
  Stop(restore_timer::DeleteSend);
  Send(devlink::cmd::pgdell, restore_timer::DeleteReply, devlink::ProgramArgs(at_));
}

void Restore::DeleteReplyStep() {
  if (!Concluded(restore_timer::DeleteReply)) return;
  const int p = at_;
  if (!Ended().Answered()) return DeleteFailed(p, kNoReply, 0);
  const int check = Ended().Check();
  if (check != 0) return DeleteFailed(p, ErrorText(check), check);
  lifted_ = -1;
  Tell(ProgramEvent::Kind::Deleted, p);
  Advance();
}

}  // namespace ops
