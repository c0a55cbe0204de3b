// What the device operations see of their client.
//
// A client (the main dialog, or d700bk-cli's DeskLine) owns the link and its view; the
// operations get a Context of references to exactly the parts they drive: the scheduler they keep
// their time on, a MainWindow for everything that stays the
// client's own (its lists, boxes, focus, the enabling they show, rendering its lines and boxes),
// the state with the two sides, the link, who answers what a run asks (Questions) and who hears how
// it ended and what it did (Events). The operations touch no control, show no box and never see a
// client class or a window, so they can be read, tested and run without one.
//
// How a tick reaches an operation: each operation owns its step timers (sched::Steps over its own
// `enum class`, on Context::scheduler()); a tick of one calls that operation's OnStep with the
// step, and nothing else hears it. The engine keeps its own timers the same way. How one
// program's bytes travel during a back-up: Engine (link/engine.cpp) gathers the reply, Exchange
// (link/exchange.h) is the value the wait step takes, Download::TakeReply (ops/download.cpp)
// parses it into the side the run was given (data/program_data.cpp; the PC side, or the desk's
// own side for a read into memory) and stores its block, and SaveBackupFile (ops/save_files.cpp)
// writes that side with data::BackupFileBytes.
//
// What a run works on is handed to it (the programs, the side, the slot, the edit), and what it
// keeps while it runs (its cursor, the answers it was given) is its own; the client derives what
// it shows from the operation that runs.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/file_write.h"
#include "data/program_data.h"
#include "link/engine.h"
#include "link/serial_port.h"
#include "ops/outcome.h"
#include "ops/process_state.h"
#include "ops/questions.h"
#include "ops/sequence_guard.h"
#include "platform/sched/scheduler.h"

namespace ops {

// What the operations and their client share beyond the operations themselves: whether a step
// chain runs (a close request is refused meanwhile), whether the processor's list is read, and the
// stop asked for.
struct SequenceState {
  int sequenceRunning = 0;  // 1 while a step chain runs: the close request is refused

  bool deviceSideRead = false;  // the list read of this connection has completed
  // The run is to stop before its next command (Desk::Stop): the command is not sent, and the
  // desk's stop step ends the run.
  bool stopRequested = false;
};

// The answers a restore remembers for its run.
namespace choice {
constexpr int kOverwrite = 1, kOverwriteAll = -1, kSkip = 2, kCancel = 99;  // protected programs
constexpr int kDelete = 1, kKeep = -1;  // programs the PC side does not use
}  // namespace choice

// The two program lists of the main dialog: list 1004 shows the device side, list 1010 the PC side.
enum class Side { Device, Pc };

// What the operations do to the client's view, and only that: they empty and select the lists
// (never read them: what a run works on is handed to it), render lines and boxes, name the
// connection and the backup file, move the focus after a list read and show the progress. The
// window's own reading of its lists, its enabling and its dialogs are not here.
class MainWindow {
 public:
  // --- the two lists ---
  virtual void ClearLines(Side side) = 0;               // every line gone
  virtual void SelectAllLines(Side side, bool on) = 0;  // every line selected, or none
  virtual void FocusList(Side side) = 0;
  // --- the boxes and the focus after a list read ---
  // " COM n" and " ID nn" in the connection boxes.
  virtual void ShowConnection(int comPort, int deviceId) = 0;
  // The connection boxes and the device information blank, as after a confirmed disconnect.
  virtual void ShowNoConnection() = 0;
  // "Dir." and "Name" blank: the PC side is no longer the file they named.
  virtual void ForgetBackupFileName() = 0;
  // "Dir." and "Name" name the backup file just saved.
  virtual void ShowBackupFileName(const std::string& folder, const std::string& name) = 0;
  virtual void FocusBackUpAll() = 0;

  virtual void RenderDeviceLine(int index) = 0;
  virtual void RenderPcLine(int index) = 0;
  virtual void RenderDeviceInfoBox() = 0;
  virtual void RenderPcInfoBox() = 0;
  // Shows how far the running sequence has got: `done` of `total` programs, with `text` on the
  // bar. Called by the operations as each step's work is taken, never ahead of it; the bar goes
  // when the sequence guard ends the run, on every way out.
  virtual void ShowProgress(int done, int total, const std::string& text) = 0;

 protected:
  ~MainWindow() = default;
};

// List 1010 shows exactly the PC side: emptied, then every line rendered from its record (a slot
// the side does not hold reads "not used").
void RenderPcLines(MainWindow& view);

struct Context {
  sched::Scheduler& timers;  // what the operations keep their time on
  MainWindow& main;
  ProcessState& state;
  SequenceState& seq;
  SequenceGuard& guard;
  devlink::CSerialPort& port;
  devlink::Engine& engine;
  Questions& questions;  // who answers what a run asks
  Events& events;        // who hears how a run ended and what it did to each program
  // How saves reach the disk; none: the real calls.
  const data::FileCalls* files = nullptr;
  // Shows the wait cursor while a run waits for the processor, and takes it away; none: there is
  // no cursor to show.
  std::function<void(bool on)> waitCursor = nullptr;
  // Ends a run that was asked to stop, on the next tick of the desk's stop step (Desk::Stop);
  // none: nobody stops the runs of this context.
  std::function<void()> endStopped = nullptr;

  sched::Scheduler& scheduler() const { return timers; }
  void WaitCursor(bool on) const {
    if (waitCursor) waitCursor(on);
  }
  // Whether the run was asked to stop (Desk::Stop); when it was, the desk's stop step is armed to
  // end it. Every send of a run asks this first and sends nothing when it is true; only what puts
  // back a change the run made still goes out, and the goodbye, which is said to its end.
  bool Stopping() const {
    if (!seq.stopRequested) return false;
    if (endStopped) endStopped();
    return true;
  }
  // The same parts, with the operations keeping their time on `other` (a window that runs an
  // operation of its own on the main dialog's link); nobody stops its runs.
  Context WithTimers(sched::Scheduler& other) const {
    return Context{other,  main,      state,  seq,   guard,      port,
                   engine, questions, events, files, waitCursor, nullptr};
  }
};

// Every step timer of the operations ticks this often at the normal pace (the engine's Timing
// says how often it does now).
inline constexpr int kStepPeriodMs = devlink::kNormalTiming.stepPeriodMs;

// The period of a step timer now.
inline int StepPeriodMs(const Context& ctx) { return ctx.engine.timing().stepPeriodMs; }
// Whether the exchanges run at line speed (devlink::kFastTiming).
inline bool AtLineSpeed(const Context& ctx) {
  return ctx.engine.timing().stepPeriodMs == devlink::kFastTiming.stepPeriodMs;
}

// The two shapes every step takes. A send step writes one command and arms the timer of the step
// that waits for its reply, so a send and its wait are always one pair; a wait step looks at the
// engine on each of its ticks and acts once the exchange is over. What every operation shares is
// here; Operation<Step> below gives it the operation's own steps.
class OperationCore {
 public:
  // The engine has just ended an exchange. At line speed the step that waits for it acts now
  // rather than on its next tick; at the tool's own pace nothing happens here.
  void ExchangeEnded();
  // The exchange its wait step awaits was ended without a reply (Desk::Stop): that step is not
  // armed any more, nor run when a later exchange ends.
  void StopWaiting() {
    if (waitingTimer_ != 0) StopId(waitingTimer_);
  }
  // Every step of the operation stops (Desk::Stop); which one awaited a reply is still known
  // (WaitingFor), for what the stop has to put back.
  void StopSteps() { steps_.StopAll(); }
  // The operation's step timers, as the scheduler knows them (for a test that looks at them).
  const sched::Client& timers() const { return steps_; }

 protected:
  explicit OperationCore(Context& context)
      : ctx(context), steps_(context.scheduler(), [this](int id) { StepTick(id); }) {}
  ~OperationCore() = default;

  // Sends `command` with `args` and arms `waitTimer`; false when the engine refused it (no
  // processor connected: the wait step then sees an exchange without a reply). A run asked to stop
  // sends nothing and has the desk's stop step end it instead (true: nothing was refused).
  bool SendId(int command, int waitTimer, devlink::CommandArgs args);
  // The same, stop or not: for what puts back a change the run made (a protection it lifted).
  bool SendRegardlessId(int command, int waitTimer, devlink::CommandArgs args);
  // A stop has come, before a command: true when the operation sent something to put back
  // first (its wait step then ends the run); false lets the stop end it now.
  virtual bool PutBackBeforeStop() { return false; }
  // One tick of the wait step `timer`: shows the wait cursor; false while the exchange runs; once
  // it is over stops `timer` and returns true.
  bool ReplyArrivedId(int timer);
  // How the exchange the step waited for ended, and what came (every received character counts,
  // zero bytes included, since a name padded with zeros must not hide the information text that
  // stands behind it).
  devlink::Exchange Ended() const { return ctx.engine.LastExchange(); }
  // Parses that reply into record `slot` of `table` (ParseProgramReply's result).
  int TakeProgramReply(data::ProgramTable& table, int slot);

  // Arms the step `timer`. At line speed the step runs at once as well, so the next command goes
  // out without waiting for a tick (a step stops its own timer first, so it runs once).
  void ArmId(int timer);
  void StopId(int timer) {
    steps_.Stop(timer);
    if (timer == waitingTimer_) waitingTimer_ = 0;
  }
  // The run was asked to stop: the desk's stop step ends it.
  void EndStopped() const {
    if (ctx.endStopped) ctx.endStopped();
  }
  void ArmOnlyId(int timer) { steps_.Start(timer, StepPeriodMs(ctx)); }
  void WaitCursor(bool on) { ctx.WaitCursor(on); }
  // The wait step armed by the last Send while it awaits its reply; 0 for none.
  int WaitingForId() const { return waitingTimer_; }
  // The run ends with `outcome`, told to the client (ctx.events). A warning also says why when
  // the line itself is gone (an adapter unplugged mid-run): the operation's own text first, then
  // the reason; the outcome is then LineLost.
  void Report(Outcome outcome);
  // `text`, and the paragraph saying why the line is gone when it is.
  std::string WithLineFailure(const std::string& text) const;

  Context& ctx;

 private:
  // A tick of step `id`: the operation's own OnStep.
  virtual void StepTick(int id) = 0;
  sched::Steps<int> steps_;
  int waitingTimer_ = 0;  // the wait step armed by the last Send, until it has its reply
};

// An operation whose steps are the values of its own `enum class Step` (the numbers stay those
// the steps have always had, for whoever compares them with the tool's description).
template <class Step>
class Operation : public OperationCore {
 protected:
  explicit Operation(Context& context) : OperationCore(context) {}
  ~Operation() = default;

  bool Send(int command, Step wait, devlink::CommandArgs args = {}) {
    return SendId(command, Id(wait), std::move(args));
  }
  bool SendRegardless(int command, Step wait, devlink::CommandArgs args = {}) {
    return SendRegardlessId(command, Id(wait), std::move(args));
  }
  bool ReplyArrived(Step step) { return ReplyArrivedId(Id(step)); }
  void Arm(Step step) { ArmId(Id(step)); }
  // Arms `step` without running it at once, at either pace.
  void ArmOnTick(Step step) { ArmOnlyId(Id(step)); }
  void Stop(Step step) { StopId(Id(step)); }
  // The wait step armed by the last Send while it awaits its reply.
  bool WaitingFor(Step step) const { return WaitingForId() == Id(step); }
  bool Waiting() const { return WaitingForId() != 0; }
  Step WaitingStep() const { return static_cast<Step>(WaitingForId()); }

  // One tick of `step` (or the step run at once, at line speed).
  virtual void OnStep(Step step) = 0;

 private:
  static int Id(Step step) { return static_cast<int>(step); }
  void StepTick(int id) final { OnStep(static_cast<Step>(id)); }
};

}  // namespace ops
