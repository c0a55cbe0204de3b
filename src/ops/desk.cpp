#include "ops/desk.h"

#include <utility>

#include "ops/link_session.h"

namespace ops {

// After a store, whatever its end: the device list's line of the slot stored into (of the current
// program when nothing was stored), and after "New" of the slot the processor chose, read again.
void RefreshAfterStore(Context& ctx, ProgramList& list, const StoredInto& stored) {
  ctx.port.PurgeReceive();
  const int alsoNew = stored.slot == 0 && stored.reported != 0 ? stored.reported : -1;
  list.StartProgramRefresh(stored.slot, alsoNew);
}

// What a snapshot asks is answered here; everything else is the client's to answer.
class Desk::SnapshotQuestions final : public Questions {
 public:
  explicit SnapshotQuestions(Desk& desk) : desk_(desk), client_(desk.clientQuestions_) {}
  bool ConfirmBackUpAll() override { return Taking() || client_.ConfirmBackUpAll(); }
  bool ConfirmRestore() override { return client_.ConfirmRestore(); }
  bool ConfirmDelete() override { return client_.ConfirmDelete(); }
  int AskOverwrite(int slot, const std::string& name) override {
    return client_.AskOverwrite(slot, name);
  }
  int AskDeleteProtected(int slot, const std::string& name) override {
    return client_.AskDeleteProtected(slot, name);
  }
  bool ConfirmReplaceSlot(int slot, const std::string& holds) override {
    return client_.ConfirmReplaceSlot(slot, holds);
  }
  std::optional<FileChoice> FileToSave(FileKind kind) override {
    if (!Taking()) return client_.FileToSave(kind);
    const std::string& path = desk_.snapshotPath_;
    if (path.empty()) return std::nullopt;  // ReadAll: no file
    return FileChoice{path, path.substr(path.rfind('/') + 1)};
  }
  bool ConfirmReplaceFile(const std::string& path) override {
    return Taking() || client_.ConfirmReplaceFile(path);
  }

 private:
  bool Taking() const { return desk_.taking_; }
  Desk& desk_;
  Questions& client_;
};

class Desk::SnapshotEvents final : public Events {
 public:
  explicit SnapshotEvents(Desk& desk) : desk_(desk), client_(desk.clientEvents_) {}
  void Ended(const Outcome& outcome) override {
    if (desk_.taking_) return desk_.SnapshotEnded(outcome);
    client_.Ended(outcome);
  }
  void Program(const ProgramEvent& event) override {
    // What the snapshot read is its own; what its reads met on the line is the client's to hear
    // like any back-up's.
    const bool met = event.kind == ProgramEvent::Kind::GoneSinceListRead ||
                     event.kind == ProgramEvent::Kind::ReadTwice;
    if (!desk_.taking_ || met) client_.Program(event);
  }
  void Connected() override { client_.Connected(); }
  void SlotRead(const SlotReading& reading) override { client_.SlotRead(reading); }

 private:
  Desk& desk_;
  Events& client_;
};

Desk::Desk(Context& context)
    : clientQuestions_(context.questions),
      clientEvents_(context.events),
      questions_(std::make_unique<SnapshotQuestions>(*this)),
      events_(std::make_unique<SnapshotEvents>(*this)),
      ctx{context.timers, context.main,  context.state,     context.seq,
          context.guard,  context.port,  context.engine,    *questions_,
          *events_,       context.files, context.waitCursor},
      programList(ctx),
      download(ctx),
      restore(ctx),
      steps_(ctx.scheduler(), [this](DeskStep step) { OnStep(step); }) {
  ctx.endStopped = [this] { steps_.Start(DeskStep::Stop, StepPeriodMs(ctx)); };
  ctx.engine.OnExchangeEnded([this] { ExchangeEnded(); });
}

Desk::~Desk() = default;

void Desk::ExchangeEnded() {
  // At line speed the step that waits for the exchange acts now, not on its next tick; only the
  // operation that runs has such a step.
  if ((handshake_ && handshake_->Running()) || (goodbye_ && goodbye_->Running()) ||
      (store_ && store_->Busy())) {
    return;
  }
  if (scan_ && scan_->Running()) return scan_->ExchangeEnded();
  programList.ExchangeEnded();
  download.ExchangeEnded();
  restore.ExchangeEnded();
}

void Desk::OnStep(DeskStep step) {
  steps_.Stop(step);
  switch (step) {
    case DeskStep::Stop:
      return StopNow();
    case DeskStep::Snapshot:
      return AfterSnapshot();
  }
}

bool Desk::Offered() {
  if (restore.Offered()) return true;
  Refuse(Step::None, -1,
         ctx.state.CurrentDeviceId == 0 ? Refusal::NotConnected : Refusal::NotOffered);
  return false;
}

bool Desk::Busy() const {
  return ctx.guard.Busy() || taking_ || (handshake_ && handshake_->Running()) ||
         (goodbye_ && goodbye_->Running()) || storing_;
}

bool Desk::Free(Step step) {
  if (Busy()) {
    Refuse(step, -1, Refusal::Busy);
    return false;
  }
  // A stop asked for after the last run ended is no stop of the next one.
  ctx.seq.stopRequested = false;
  return true;
}

void Desk::Refuse(Step step, int program, Refusal why, const std::string& text, unsigned box) {
  Outcome o = Ending(End::Refused, step, program, text, box);
  o.refusal = why;
  ctx.events.Ended(o);
}

bool Desk::Connect(int comPort, int deviceId) {
  if (!Free(Step::Connect)) return false;
  if (ctx.state.CurrentDeviceId != 0) {
    Refuse(Step::Connect, -1, Refusal::Connected, "A processor is connected already.",
           box::kWarning);
    return false;
  }
  handshake_.emplace(ctx, [this](const HandshakeOutcome& outcome) {
    if (outcome.end == HandshakeEnd::Connected) {
      ctx.events.Connected();
      ctx.main.ShowConnection(ctx.state.CurrentComPort, ctx.state.CurrentDeviceId);
      ctx.main.RenderDeviceInfoBox();
      // "Connect" and "Disconnect" stay disabled until the list read ends.
      programList.StartProgramListRead();
      return;
    }
    const bool failed = outcome.end == HandshakeEnd::Failed;
    Outcome o = Ending(failed ? End::Failed : End::Cancelled, Step::Connect, -1, outcome.message,
                       failed ? box::kWarning : 0u);
    o.portError = outcome.portError;
    o.silentSeconds = outcome.silentSeconds;
    ctx.events.Ended(o);
  });
  return handshake_->Start(comPort, deviceId);
}

void Desk::CancelConnect() {
  if (handshake_ && handshake_->Running()) handshake_->Abandon();
}

bool Desk::Disconnect(ViewAfter view) {
  if (!Free(Step::Goodbye)) return false;
  if (ctx.state.CurrentDeviceId == 0) {
    ctx.events.Ended(Ending(End::Done, Step::Goodbye, -1, "", 0));
    return false;
  }
  goodbye_.emplace(ctx, [this, view](bool acknowledged) {
    // Told before the device side is emptied: a window's box comes over the side as it stood.
    ctx.events.Ended(acknowledged ? Ending(End::Done, Step::Goodbye, -1, "", 0)
                                  : Ending(End::Failed, Step::Goodbye, -1, kDisconnectNotCompleted,
                                           box::kWarning));
    if (view == ViewAfter::AsItWas) return;
    ShowDisconnected(ctx);
    ctx.main.ClearLines(Side::Device);
  });
  goodbye_->Start();
  return true;
}

bool Desk::BackUpAll() {
  if (!Free(Step::Download)) return false;
  if (ctx.state.CurrentDeviceId == 0) {
    Refuse(Step::Download, -1, Refusal::NotConnected);
    return false;
  }
  download.OnBackUpAll();
  return ctx.guard.Busy();
}

bool Desk::SaveProgram(int program) {
  if (!Free(Step::Download)) return false;
  if (program < 0 || program >= data::kProgramCount) {
    Refuse(Step::Download, program, Refusal::OutOfRange);
    return false;
  }
  if (ctx.state.CurrentDeviceId == 0) {
    Refuse(Step::Download, program, Refusal::NotConnected);
    return false;
  }
  download.SaveProgramFile(program);
  return ctx.guard.Busy();
}

bool Desk::RestoreAll() {
  if (!Free(Step::None)) return false;
  snapshotWritten_.clear();
  if (!Offered()) return false;
  restore.OnRestoreAll();
  return ctx.guard.Busy();
}

bool Desk::RestoreAll(const std::string& snapshotPath) {
  if (!Free(Step::None)) return false;
  snapshotWritten_.clear();
  if (!Offered()) return false;
  if (!ctx.questions.ConfirmRestore()) {
    clientEvents_.Ended(Ending(End::Cancelled, Step::None, -1, "", 0));
    return false;
  }
  restoreAfterSnapshot_ = true;
  if (Snapshot(snapshotPath)) return true;
  restoreAfterSnapshot_ = false;
  return false;
}

bool Desk::Snapshot(const std::string& path) { return Take(path, -1); }

bool Desk::ReadProgram(int program) {
  if (!Free(Step::Download)) return false;
  if (program < 0 || program >= data::kProgramCount) {
    Refuse(Step::Download, program, Refusal::OutOfRange);
    return false;
  }
  return Take("", program);
}

bool Desk::Take(const std::string& path, int program) {
  if (Busy()) {
    Refuse(Step::Snapshot, -1, Refusal::Busy);
    return false;
  }
  // The list read is what a back-up copies the device information and panel lock from.
  if (ctx.state.CurrentDeviceId == 0 || !ctx.seq.deviceSideRead) {
    Refuse(Step::Snapshot, -1, Refusal::NotConnected);
    return false;
  }
  snapshotPath_ = path;
  snapshotProgram_ = program;
  // Read into a side of its own, which starts as the PC side is: a read of one program leaves the
  // other slots as the PC side holds them, and the PC side is not touched.
  reading_ = ctx.state.pc;
  taking_ = true;
  program < 0 ? download.BackUpAll(reading_) : download.ReadProgram(program, reading_);
  if (ctx.guard.Busy()) return true;
  taking_ = false;
  Refuse(Step::Snapshot, -1, Refusal::Busy);
  return false;
}

void Desk::SnapshotEnded(const Outcome& outcome) {
  // Told from within the back-up's last step; the rest follows once it has let go of the guard.
  snapshotOutcome_ = outcome;
  steps_.Start(DeskStep::Snapshot, StepPeriodMs(ctx));
}

void Desk::AfterSnapshot() {
  taking_ = false;
  read_ = std::move(reading_);
  const bool restoreNext = restoreAfterSnapshot_;
  restoreAfterSnapshot_ = false;
  Outcome o = snapshotOutcome_;
  const bool oneProgram = snapshotProgram_ >= 0;
  snapshotProgram_ = -1;
  // Read into memory only: the file it did not ask for is no failure, nor, for one program, a
  // slot that holds none (the read left it free).
  const bool readOnly =
      snapshotPath_.empty() && ((o.end == End::Cancelled && o.step == Step::File) ||
                                (oneProgram && o.end == End::Refused && o.step == Step::Download));
  if (readOnly) o = Ending(End::Done, Step::None, -1, "", 0);
  if (!o.Ok()) {
    if (!snapshotPath_.empty() && o.step != Step::None) {
      // A snapshot that failed says so before why.
      if (o.end != End::LineLost) o.end = End::Failed;
      o.step = Step::Snapshot;
      o.text = kSnapshotFailed + ("\n\n" + o.text);
      o.box = (o.box & ~box::kIconMask) | box::kWarning;
    } else if (restoreNext && o.end == End::Cancelled) {
      // Stopped before its file was written: there is no snapshot to undo with, and nothing to
      // undo.
      o.step = Step::Snapshot;
      o.text = kSnapshotStopped;
      o.box = box::kInformation;
    }
    return clientEvents_.Ended(o);
  }
  if (!snapshotPath_.empty() && o.path == snapshotPath_) snapshotWritten_ = snapshotPath_;
  o.text.clear();
  if (!restoreNext) return clientEvents_.Ended(o);
  restore.Begin();
}

bool Desk::Store(int program, int slot) {
  if (!MayStore(program)) return false;
  if (slot < 0 || slot >= data::kProgramCount) {
    Refuse(Step::Store, slot, Refusal::OutOfRange);
    return false;
  }
  if (!StartStore(program, slot, false)) return false;
  // "New" lets the processor choose: there is nothing to read and nothing to replace.
  const bool sent = slot == 0 ? store_->Store(program, 0) : store_->ReadSlot(slot);
  if (!sent) StoreEnded(Ending(End::Failed, Step::Store, slot, kStoreErr, box::kWarning));
  return true;
}

bool Desk::MayStore(int program) {
  if (!Free(Step::Store)) return false;
  if (ctx.state.CurrentDeviceId == 0) {
    Refuse(Step::Store, program, Refusal::NotConnected);
    return false;
  }
  if (program < 0 || program >= data::kProgramCount || !ctx.state.pc.Used(program)) {
    Refuse(Step::Store, program, Refusal::NotOffered, kSelectDataNotInformation, box::kInformation);
    return false;
  }
  return true;
}

bool Desk::StartStore(int program, int slot, bool session) {
  if (!ctx.guard.Begin()) {
    Refuse(Step::Store, slot, Refusal::Busy);
    return false;
  }
  storeProgram_ = program;
  storeSlot_ = slot;
  storing_ = true;
  storeSession_ = session;
  lastReading_.reset();
  store_.emplace(ctx);
  store_->onSlotRead = [this](const SlotReading& reading) {
    if (!storeSession_) return StoreRead(reading);
    lastReading_ = reading;
    ctx.events.SlotRead(reading);
  };
  store_->onStored = [this](const StoreOutcome& stored) {
    const bool ok = stored.result == StoreOutcome::Result::Stored;
    StoreEnded(Ending(ok ? End::Done : End::Failed, Step::Store, stored.slot, stored.Text(),
                      stored.Icon(),
                      stored.result == StoreOutcome::Result::Refused ? stored.error : 0));
  };
  return true;
}

bool Desk::BeginStore(int program) {
  if (!MayStore(program)) return false;
  return StartStore(program, 0, true);
}

bool Desk::ReadSlot(int slot) {
  if (!storeSession_ || !store_ || !storing_) return false;
  lastReading_.reset();
  return store_->ReadSlot(slot);
}

bool Desk::StoreInto(int slot) {
  if (!storeSession_ || !store_ || !storing_ || store_->Busy()) return false;
  if (slot != 0 && lastReading_ && lastReading_->slot == slot &&
      lastReading_->holds != SlotReading::Holds::Nothing) {
    const std::string holds = lastReading_->holds == SlotReading::Holds::Program
                                  ? lastReading_->name
                                  : lastReading_->ErrorText();
    if (!ctx.questions.ConfirmReplaceSlot(slot, holds)) return false;
  }
  storeSlot_ = slot;
  return store_->Store(storeProgram_, slot);
}

void Desk::EndStore() {
  if (!storeSession_ || !storing_ || (store_ && store_->Busy())) return;
  StoreEnded(Ending(End::Cancelled, Step::Store, -1, "", 0));
}

void Desk::StoreRead(const SlotReading& reading) {
  // Stopped while the slot was read: the store, a change, is not sent.
  if (ctx.Stopping()) return;
  if (reading.holds != SlotReading::Holds::Nothing) {
    const std::string holds =
        reading.holds == SlotReading::Holds::Program ? reading.name : reading.ErrorText();
    if (!ctx.questions.ConfirmReplaceSlot(reading.slot, holds)) {
      return StoreEnded(Ending(End::Cancelled, Step::Store, reading.slot, "", 0));
    }
  }
  if (!store_->Store(storeProgram_, storeSlot_)) {
    StoreEnded(Ending(End::Failed, Step::Store, storeSlot_, kStoreErr, box::kWarning));
  }
}

void Desk::StoreEnded(const Outcome& outcome) {
  storing_ = false;
  storeSession_ = false;
  // Told while the store still holds the guard: a window's box comes before its buttons return.
  ctx.events.Ended(outcome);
  ctx.guard.End();
  RefreshAfterStore(ctx, programList, store_->Stored());
}

bool Desk::Edit(int program, const ProgramEdit& edit) {
  if (!Free(Step::None)) return false;
  if (program < 0 || program >= data::kProgramCount || !ctx.state.pc.Used(program)) {
    Refuse(Step::None, program, Refusal::NotOffered, kSelectDataNotInformation, box::kInformation);
    return false;
  }
  ApplyProgramEdit(ctx.state.pc, program,
                   ProgramEdit{AcceptedName(edit.name), edit.recallLock, edit.protect});
  ctx.main.RenderPcLine(program);
  clientEvents_.Ended(Ending(End::Done, Step::None, program, "", 0));
  return false;
}

bool Desk::Scan(int comPort, std::vector<int> ids, int replyWaitMs) {
  if (!Free(Step::Scan)) return false;
  if (ctx.state.CurrentDeviceId != 0 || ids.empty()) {
    Refuse(Step::Scan, -1, ids.empty() ? Refusal::OutOfRange : Refusal::Connected);
    return false;
  }
  scan_.emplace(ctx);
  if (scan_->Start(comPort, std::move(ids), replyWaitMs) == 0) {
    // The port would not open: it says why.
    Outcome o = Ending(End::Refused, Step::Scan, -1, "", 0);
    o.portError = scan_->PortError();
    ctx.events.Ended(o);
    return false;
  }
  return true;
}

const std::vector<ScanFound>& Desk::Found() const {
  static const std::vector<ScanFound> none;
  return scan_ ? scan_->Found() : none;
}

int Desk::ScanAsked() const { return scan_ ? scan_->Asked() : 0; }

void Desk::Stop() {
  // A goodbye under way is said to its end.
  if (goodbye_ && goodbye_->Running()) return;
  if (!Busy() && !(scan_ && scan_->Running())) return;
  ctx.seq.stopRequested = true;
  // A protection being put back is awaited: that is what leaves the processor as it was found.
  // A reply that has begun is taken as always: its rest follows within moments.
  if (restore.PuttingBack() || !ctx.engine.Exchanging() || ctx.engine.ReplyBegun()) return;
  // The processor has not begun to answer, and may never: the exchange ends now, and the step
  // that awaited it does not judge it.
  StopSteps();
  if (scan_ && scan_->Running()) scan_->StopSteps();
  ctx.engine.AbandonExchange();
  ctx.port.PurgeReceive();
  programList.StopWaiting();
  download.StopWaiting();
  if (store_) store_->StopWaiting();
  if (scan_) scan_->StopWaiting();
  if (restore.PutBackAfterCut()) return;
  restore.StopWaiting();
  ctx.endStopped();
}

void Desk::StopSteps() {
  programList.StopSteps();
  download.StopSteps();
  restore.StopSteps();
  if (handshake_) handshake_->StopSteps();
  if (store_) store_->StopSteps();
}

void Desk::StopNow() {
  ctx.seq.stopRequested = false;
  StopSteps();
  if (scan_ && scan_->Running()) return scan_->Abandon();
  if (handshake_ && handshake_->Running()) return handshake_->Abandon();
  SequenceState& seq = ctx.seq;
  // The program the stopped run was at.
  const int at = download.At() >= 0  ? download.At()
                 : restore.At() >= 0 ? restore.At()
                                     : programList.At();
  download.Stopped();
  programList.Stopped();
  seq.sequenceRunning = 0;
  Outcome stopped =
      Ending(End::Cancelled, Step::None, at >= 0 && at < data::kProgramCount ? at : -1, "", 0);
  // A restore says what its stop put back, and what failed before it.
  restore.Stopped(stopped);
  storing_ = false;
  storeSession_ = false;
  store_.reset();
  ctx.WaitCursor(false);
  if (ctx.guard.Busy()) ctx.guard.End();
  ctx.events.Ended(stopped);
}

}  // namespace ops
