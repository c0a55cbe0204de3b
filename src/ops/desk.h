// The desk: the tool's device operations as one set of calls, each ending with a typed outcome.
//
// A client builds a Context (its window, the scheduler the runs keep their time on, its view, the
// state, the link, who answers the questions and who hears the events) and a Desk over it. Each
// operation keeps its own step timers, and the desk its own two (DeskStep); the engine tells the
// desk when an exchange has ended, and the desk tells the operation that runs. What a run asks goes
// to Context::questions the moment the run needs it; how it ended goes to Context::events (Outcome,
// once per run), and what it did to each program on the way too (ProgramEvent).
//
// Two clients, one way in: the main dialog owns a Desk and starts every operation from its buttons
// with the calls below (its Connect, Disconnect, Store (1), Over Write and Program Information Edit
// dialogs are its answers to the desk's questions, and wait for the desk's events); d700bk-cli owns
// one on a line without a window (DeskLine), answering the questions from its options. Either way
// each sequence is the same code: the calls below start the operations of ops/ and add no steps of
// their own, and no operation shows a box (what a window shows comes from the questions and the
// outcome).
//
// Every call tells exactly one Outcome. One call at a time: a call made while another runs is
// refused (Refusal::Busy) and changes nothing; so is one that cannot begin (not connected, a
// program out of range, nothing to restore), with its Outcome::refusal saying why and, where the
// window has always said so, its text. A call returns false when its run did not start; its
// outcome has then been told already.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ops/context.h"
#include "ops/download.h"
#include "ops/goodbye.h"
#include "ops/handshake.h"
#include "ops/program_edit.h"
#include "ops/program_list.h"
#include "ops/restore.h"
#include "ops/scan.h"
#include "ops/store_one.h"

namespace ops {

// Texts of a snapshot that could not be made, or was stopped.
inline constexpr char kSnapshotFailed[] =
    "No snapshot of the processor could be made: the restore was not begun, nothing was "
    "written to the processor.";
inline constexpr char kSnapshotStopped[] =
    "Stopped during the snapshot: no snapshot was made, and the restore was not begun: nothing "
    "was written to the processor.";

// The desk's own steps: the one that lets a snapshot's back-up end before what follows it
// begins, and the one with which a run asked to stop ends.
enum class DeskStep { Snapshot = 8, Stop = 9 };

class Desk {
  class SnapshotQuestions;
  class SnapshotEvents;
  // Made before ctx, which names them.
  Questions& clientQuestions_;
  Events& clientEvents_;
  std::unique_ptr<SnapshotQuestions> questions_;
  std::unique_ptr<SnapshotEvents> events_;

 public:
  explicit Desk(Context& context);
  ~Desk();

  // Whether a call, or the list refresh after a store, still runs.
  bool Busy() const;
  // Which list a run fills now: the window keeps it out of reach meanwhile.
  bool FillsDeviceList() const { return programList.FillsList() || restore.FillsDeviceList(); }
  bool FillsPcList() const { return download.FillsPcList(); }

  // Opens the link on COM `comPort` to processor `deviceId`, says hello, reads its device
  // information and panel lock (without a box of its own: a failure is the outcome's text), then
  // reads the program list.
  bool Connect(int comPort, int deviceId);
  // Ends a Connect under way at once, as the Connect dialog's Cancel does: its exchange is
  // dropped and the link closed, and it ends Cancelled. Nothing happens when none runs.
  void CancelConnect();
  // What a disconnect leaves of the device side's view.
  enum class ViewAfter {
    Emptied,  // as a confirmed disconnect leaves it: no connection shown, no program lines
    AsItWas,  // untouched: the window closes once the goodbye is said
  };
  // Says goodbye and drops the link; a goodbye the processor did not acknowledge fails with
  // "Disconnect Not Completed".
  bool Disconnect(ViewAfter view = ViewAfter::Emptied);
  // "Back up (all) >>": the notice, all 51 programs into the PC side, then the backup file.
  bool BackUpAll();
  // "> Save as *.kxd" of device program `program` (0 to 50).
  bool SaveProgram(int program);
  // "<< Restore (all)  " of the PC side.
  bool RestoreAll();
  // The same with a snapshot first: after the notice, what the processor holds is backed up into
  // `snapshotPath` (Snapshot), and only once that file is written does the restore begin. A
  // snapshot that cannot be made ends the call before anything is written, saying why.
  bool RestoreAll(const std::string& snapshotPath);
  // The snapshot file the last RestoreAll(snapshotPath) wrote whole before its restore began;
  // empty when it wrote none (it failed, was stopped, or the call was made without one).
  const std::string& SnapshotWritten() const { return snapshotWritten_; }
  // What the processor holds into backup file `path`, asking nothing (no notice, no file dialog,
  // no replace question) and leaving the PC side, and the file it names, as they were. Its
  // program events are not told: they are no part of what the client asked for.
  bool Snapshot(const std::string& path);
  // The same without a file: what the processor holds is read into Read() only (verify).
  bool ReadAll() { return Snapshot(""); }
  // Program `program` (0 to 50) of the processor into Read() only, leaving the PC side as it was:
  // Read() is then the PC side with that slot as the processor holds it (free when it holds no
  // program there). It is read as "> Save as *.kxd" reads it; nothing is asked, no file written.
  bool ReadProgram(int program);
  // What the last snapshot, ReadAll or ReadProgram read from the processor.
  const data::PcSide& Read() const { return read_; }
  // PC program `program` into `slot` (1 to 50, 0 for "New"), asking before it replaces a slot in
  // use; then the device list's lines of the slots concerned are read again.
  bool Store(int program, int slot);
  // The same as the Store (1) dialog does it: a store session for PC program `program` (in use),
  // in which the client reads the slots the operator chooses (ReadSlot, each told as
  // Events::SlotRead) and stores at most once (StoreInto), or ends without storing (EndStore).
  // The session is one sequence: it holds the guard from BeginStore to its end, and ends with the
  // store's Outcome or, for EndStore, Cancelled; either way the device list's lines of the slots
  // concerned are read again.
  bool BeginStore(int program);
  // Slot `slot` (0 to 50; 0 is the processor's current program) read for the session. False, and
  // nothing is told, while an exchange waits or when no processor is there to ask.
  bool ReadSlot(int slot);
  // The session's program into `slot` (0 "New"), asking first (Questions::ConfirmReplaceSlot)
  // when the session's last reading is of that slot and it may hold a program. False, the session
  // going on, when the answer is no or an exchange waits.
  bool StoreInto(int slot);
  // Ends the session without storing; nothing while an exchange waits.
  void EndStore();
  // Where the last store (of Store or of a session) went: the slots the device list read again.
  StoredInto Stored() const { return store_ ? store_->Stored() : StoredInto{}; }
  // The processors on COM `comPort` among `ids`; Found() afterwards.
  bool Scan(int comPort, std::vector<int> ids, int replyWaitMs = kScanReplyWaitMs);
  const std::vector<ScanFound>& Found() const;
  // How many of its IDs the last scan asked to the end (all of them, unless it was stopped).
  int ScanAsked() const;

  // Edits PC program `program` (0 to 50, in use) before a restore or a store, as the Program
  // Information Edit dialog does: the name as the name box would take it, the recall lock, the
  // protection. Nothing is sent to the processor; the call ends at once.
  bool Edit(int program, const ProgramEdit& edit);

  // Stops what runs before its next command: the exchange on the line ends and its reply is taken
  // as always, but no further command is sent, and the run ends Cancelled (a back-up so stopped
  // writes no file). A goodbye under way is said to its end.
  void Stop();

  // The client's context, with the desk's own questions and events in between: they pass
  // everything on, but answer and hear a snapshot themselves.
  Context ctx;
  ProgramList programList;
  Download download;
  Restore restore;

 private:
  // Whether a call may begin; when not, it is refused as Busy at `step`.
  bool Free(Step step);
  // A snapshot into `path` (empty: into Read() only) of program `program`, or of all for -1.
  bool Take(const std::string& path, int program);
  // Whether the restore is offered; when not, it is refused saying why.
  bool Offered();
  void Refuse(Step step, int program, Refusal why, const std::string& text = "", unsigned box = 0);
  void SnapshotEnded(const Outcome& outcome);
  void AfterSnapshot();
  void OnStep(DeskStep step);
  void StopNow();
  // Whether a store of PC program `program` may begin: false, with the refusal told, while
  // another call runs, with no processor connected, or for a program not in use.
  bool MayStore(int program);
  bool StartStore(int program, int slot, bool session);
  // Every step of the operations the desk runs stops (not the goodbye's: it is said to its end).
  void StopSteps();
  // The engine has ended an exchange.
  void ExchangeEnded();
  void StoreRead(const SlotReading& reading);
  void StoreEnded(const Outcome& outcome);

  // While a snapshot runs (from its start until what follows it has begun): its file, the side it
  // reads into, and whether the restore follows it.
  bool taking_ = false;
  std::string snapshotPath_;
  int snapshotProgram_ = -1;
  data::PcSide reading_;
  data::PcSide read_;
  bool restoreAfterSnapshot_ = false;
  std::string snapshotWritten_;
  Outcome snapshotOutcome_;
  std::optional<Handshake> handshake_;
  std::optional<Goodbye> goodbye_;
  std::optional<StoreOne> store_;
  std::optional<ops::Scan> scan_;
  int storeProgram_ = 0, storeSlot_ = 0;
  bool storing_ = false;
  bool storeSession_ = false;
  std::optional<SlotReading> lastReading_;
  sched::Steps<DeskStep> steps_;
};

}  // namespace ops
