// Restoring the PC side into the processor: "<< Restore (all)".
//
// For each program 00 to 50, in this order, the run writes the program's data, or deletes a
// program that the PC side marks as not used (after one question per run), lifts the protection
// of a protected program before overwriting it (after the "Over Write information" question), and
// for program 01 only sets its recall lock; then it re-reads that program's information so that
// list 1004 is rebuilt line by line from what the processor now holds. After the last program the
// tail sends the device information and the panel-lock state, recalls the program that was
// current when the backup was made and writes the current program's data back.
//
// Its own steps (the numbers are their values), each ticking every 60 ms; a send step arms the
// wait step of its reply:
//   62         program step: decides for the program the run is at         (restore.cpp)
//   67 → 117   protection off before a write, and its judgement
//   87 → 112   data write (pdatset), and its judgement; 62 → 112 directly when not protected
//   62 → 115   program 01's recall lock (rcallr), and its judgement
//   163        re-read of the program just handled (pinfget) → 62
//   85 → 142 → 60 → 110   the delete branch: protection off, delete           (restore_delete.cpp)
//   120 → 102 → 108 → 124   device information, panel lock, recall, current data (restore_tail.cpp)
//   168        the protection put back on a program whose write or delete failed after the run
//              had lifted its protection (pprt "W000D")
//
// Every way out ends the run the same way (EndRun): the busy flag is cleared, list 1004 is
// enabled, the guard is released, and the reason is shown where there is one. A run that stops
// (a refused or failed protection lift, data write or recall lock, a re-read without a reply,
// cancel in the overwrite question) leaves list 1004 holding what was re-read so far; after cancel
// the rest of the list is filled from the device table as it was, so the list is complete again.
// Kept on purpose: program 01 is never written (and its recall lock is set only when the PC side
// holds a program 01), program 00 never deleted, and the recall goes on whatever its reply.
//
// Nothing that failed ends as "Restoring Completed.": a refused or unanswered device information
// set and a refused panel-lock set are named and the tail goes on (the recall and the current data
// still go out; only an unanswered panel-lock set ends the run there), and a run in which the
// processor refused or did not answer a delete names those programs. Such a run ends with
// "Restoring Not Completed." and every step that failed, as a warning, and counts as failed. A
// protection the run lifted is put back (pprt "W000D") when the write or the delete it was lifted
// for fails, and the message says whether that worked.
//
// A stop (Desk::Stop) sends no further change, but what the run lifted is put back: a stop that
// lands while the protection of a program is being lifted, or between that lift and the write or
// delete it was for, puts the protection back on first and then ends the run, saying whether it
// could.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ops/context.h"
#include "ops/texts.h"

namespace ops {

// The processor-side name of a record as the overwrite question names it: its 21 characters, cut
// at a zero byte if one comes earlier.
std::string DeviceProgramName(const data::ProgramRecord& record);

// The steps of a restore.
enum class RestoreStep {
  Program = 62,
  ProtectionOff = 67,
  ProtectionOffReply = 117,
  Write = 87,
  WriteReply = 112,
  RecallLockReply = 115,
  Delete = 85,
  DeleteProtectionOffReply = 142,
  DeleteSend = 60,
  DeleteReply = 110,
  RefreshReply = 163,
  DeviceInfoReply = 120,
  PanelLockReply = 102,
  RecallReply = 108,
  CurrentDataReply = 124,
  ProtectionBackReply = 168,
};
namespace restore_timer {
using enum RestoreStep;
}  // namespace restore_timer

// Message texts of the run.
inline constexpr const char* kRestoreNotice = kDownloadNotice;
inline constexpr char kDeleteQuestion[] = "Data is not used.\nThis data Dalete OK?";
inline constexpr char kProtectionOffErr[] = "Program Protection Off Err!";
inline constexpr char kUploadErr[] = "Program upload Err!";
inline constexpr char kRecallLockFailed[] = "Recall lock failed\nProgramNo = %02d";
inline constexpr char kInformationReadErr[] = "Program information read Err!\nProgramNo = %02d";
inline constexpr char kRestoringCompleted[] = "Restoring Completed.";
inline constexpr char kRestoringNotCompleted[] = "Restoring Not Completed.";
inline constexpr char kDeviceInfoSetErr[] = "Device information set Err!";
inline constexpr char kPanelLockSetErr[] = "Panel lock set Err!";
inline constexpr char kNoReply[] = "The processor did not answer.";
inline constexpr char kNotDeleted[] = "These programs could not be deleted:";
inline constexpr char kProtectedAgain[] = "The program is protected again.";
inline constexpr char kProtectionNotBack[] = "Its protection could not be put back on.";
inline constexpr char kStopPutBack[] =
    "The restore was stopped.\nThe protection of program %02d was put back on.";
inline constexpr char kStopNotPutBack[] =
    "The restore was stopped.\nThe protection of program %02d could not be put back on.";

// What a restore did not put on the processor: the programs from `fromProgram` on (-1: it handled
// them all), and the parts of the tail it did not send or that failed.
struct Unrestored {
  int fromProgram = -1;
  bool deviceInfo = false;
  bool panelLock = false;
  bool currentProgram = false;
  bool Any() const { return fromProgram >= 0 || deviceInfo || panelLock || currentProgram; }
};

class Restore : public Operation<RestoreStep> {
 public:
  explicit Restore(Context& context) : Operation(context) {}

  // The "<< Restore (all)  " button: the notice, then the run over all 51 programs.
  void OnRestoreAll();
  // Whether a restore may begin now: connected, a complete PC side, no sequence running.
  bool Offered() const;
  // The run over all 51 programs, once the notice was answered: every line of list 1010 selected
  // and list 1004 emptied, to be filled again as the run goes.
  void Begin();
  // Resets the run and arms the program step for `programs`, in ascending order. 0 when another
  // sequence runs; else 1.
  int StartRestore(std::vector<int> programs);
  // The program the run is at (51 once past the last); -1 while no run goes on.
  int At() const { return running_ ? at_ : -1; }
  // The answer the run has for protected programs: 0 none yet, else one of choice::kOverwrite...
  int OverwriteChoice() const { return overwriteChoice_; }
  // The desk stopped the run (Desk::Stop): `outcome` says what the stop put back, and names what
  // failed before it, as a run's last box does.
  void Stopped(Outcome& outcome);
  // Whether the run fills list 1004 now (its program loop, up to the panel lock): the window keeps
  // the list out of reach meanwhile.
  bool FillsDeviceList() const { return fillsDeviceList_; }
  // What the last run did not restore; nothing before a run.
  Unrestored NotRestored() const;
  // Whether the run awaits the answer to a protection it puts back: that exchange is not cut
  // short by a stop.
  bool PuttingBack() const;
  // A stop ended the exchange in flight without its reply (Desk::Stop): a protection the run
  // lifted, or was lifting, goes back on before the run ends. False when there is none, and the
  // stop ends the run now.
  bool PutBackAfterCut();
  // The program whose write or delete was on the line when a stop cut it short (its outcome
  // unknown); -1 for none.
  int CutShort() const { return cutShort_; }
  bool CutShortWasDelete() const { return cutShortDelete_; }

 private:
  void OnStep(RestoreStep id) override;
  // --- program loop (restore.cpp) ---
  void ProgramStep();
  void AskOverwrite(int p);
  void ProtectionOffStep();
  void ProtectionOffReplyStep();
  void WriteStep();
  void SendProgramData(int p);
  void WriteReplyStep();
  void RecallLockReplyStep();
  // The write or delete of program `p` failed (`why`); its protection goes back on when this run
  // lifted it. A failed write then ends the run with `why`, a failed delete goes on.
  void WriteFailed(int p, const std::string& why, int error);
  void DeleteFailed(int p, const std::string& why, int error);
  void ProtectAgain(int p);
  // A stop while a protection is lifted: it goes back on before the run ends.
  bool PutBackBeforeStop() override;
  void ProtectionBackReplyStep();
  void Advance();
  void RefreshHandledProgram();
  void RefreshReplyStep();

  // --- delete branch (restore_delete.cpp) ---
  void AskDelete();
  void DeleteStep();
  void DeleteProtectionOffReplyStep();
  void DeleteSendStep();
  void DeleteReplyStep();

  // --- tail (restore_tail.cpp) ---
  void SendDeviceInfo();
  void DeviceInfoReplyStep();
  void SendPanelLock();
  void PanelLockReplyStep();
  void RecallCurrentProgram();
  void RecallReplyStep();
  void SendCurrentData();
  void CurrentDataReplyStep();

  // --- shared ---
  // A wait step's tick: false while the exchange runs; once it is over the step's timer is
  // stopped and the wait cursor removed.
  bool Concluded(RestoreStep timer);
  bool PcFree(int p) const;
  // How many programs the run handles, for its progress.
  int Total() const { return static_cast<int>(programs_.size()); }
  bool DeviceFree(int p) const;
  bool DeviceProtected(int p) const;
  // The run ends here: busy flag cleared, list 1004 enabled, list 1010's selection cleared, the
  // guard released; then the client hears `outcome`, with the programs that could not be deleted
  // named in its text.
  void EndRun(Outcome outcome);
  // What went wrong on the way, added to the outcome the run ends with: the steps that failed
  // and the programs that could not be deleted.
  void Settle(Outcome& outcome);
  // A step of the tail failed and the tail goes on.
  void Note(Step step, std::string why, int deviceError);
  // The run stopped at `step` of program `p` (-1 for none) for `why`, the processor's
  // `deviceError` when it refused.
  void Fail(Step step, int p, const std::string& why, int deviceError = 0);
  // Stopped at program `p` by an answer: the programs not reached keep their lines.
  void Cancel(int p);
  void Tell(ProgramEvent::Kind kind, int p);
  // The processor's refusal `check` (an error number, or -1 for another reply) for program `p`.
  std::string RefusalText(int check, int p) const;
  // What pdatset sends for program `p`.
  std::string BlockData(int p) const;

  // The programs of the run, the one it is at and its place among them.
  std::vector<int> programs_;
  std::size_t cursor_ = 0;
  int at_ = 0;
  bool allDone_ = false;  // past the last program: the tail follows
  bool fillsDeviceList_ = false;
  // The answers this run was given: for protected programs (choice::kOverwrite...) and for
  // programs not used in the PC side (choice::kDelete, kKeep; 0 not asked yet).
  int overwriteChoice_ = 0;
  int deleteChoice_ = 0;
  int handledProgram_ = 0;  // the program the re-read of timer 163 asks for
  int lifted_ = -1;         // the program whose protection this run lifted for a write or delete
  // While the protection goes back on: why the lift, write or delete failed, and whether it was a
  // lift or write (which ends the run, at `failedStep_`) or a delete (after which the run goes on).
  std::string failure_;
  int failureError_ = 0;
  bool failedWrite_ = false;
  Step failedStep_ = Step::Write;
  bool panelLockSent_ = false;           // whether the panel-lock step sent a command to judge
  std::vector<std::string> notDeleted_;  // "ProgramNo = nn: why", one per refused delete
  std::vector<Failure> failures_;        // the tail's steps that failed, the run going on
  bool running_ = false;                 // a run has begun and not ended
  int stopPutBack_ = -1;  // the program whose protection a stop put back (or tried to)
  int cutShort_ = -1;     // the program whose write or delete a stop cut short
  bool cutShortDelete_ = false;
  bool stopPutBackOk_ = false;
  // How far the last run got: the first program it did not handle, and the tail's parts done.
  int reached_ = -1;
  bool deviceInfoSet_ = false, panelLockSet_ = false, currentSet_ = false;
};

}  // namespace ops
