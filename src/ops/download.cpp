#include "ops/download.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "data/program_data.h"
#include "link/command_set.h"
#include "link/exchange.h"
#include "ops/link_session.h"
#include "ops/save_files.h"
#include "ops/selection.h"

namespace ops {

namespace {
constexpr int kLastProgram = data::kProgramCount - 1;

// The programs a run downloads: the entries of selectedPrograms up to the first free one.
int RunLength(const SequenceState& seq) {
  int n = 0;
  while (n < data::kProgramCount && seq.selectedPrograms[n] != -1) ++n;
  return n;
}
}  // namespace

void Download::OnBackUpAll() {
  // A second start would restart the chain of the running one with a new selection.
  if (ctx.guard.Busy()) return;
  if (!ctx.questions.ConfirmBackUpAll()) {
    return Report(Ending(End::Cancelled, Step::None, -1, "", 0));
  }
  ctx.state.pc.deviceInfo = ctx.state.device.deviceInfo;
  ctx.state.pc.panelLock = ctx.state.device.panelLock;
  ctx.main.RenderPcInfoBox();
  ctx.seq.backUpAllMode = 1;
  SelectDevicePrograms(ctx, 1);
  if (StartDownload() == 0) ctx.seq.backUpAllMode = 0;
}

void Download::OnSaveProgramFile() {
  // Choosing the program would overwrite the selection of a run in progress.
  if (ctx.guard.Busy()) return;
  SelectDevicePrograms(ctx, 0);
  const int program = ctx.seq.selectedPrograms[0];
  if (program == -1) return;
  if (!ctx.state.device.Used(program)) {
    return Report(Ending(End::Refused, Step::Download, program, kSelectDataNotInformation,
                         win::MB_ICONINFORMATION));
  }
  ctx.seq.backUpAllMode = 0;
  StartDownload();
}

void Download::ReadProgram(int program) {
  if (ctx.guard.Busy()) return;
  ctx.seq.selectedPrograms.fill(-1);
  ctx.seq.selectedPrograms[0] = program;
  ctx.seq.selectedCount = 1;
  ctx.seq.backUpAllMode = 0;
  StartDownload();
}

int Download::StartDownload() {
  if (!ctx.guard.Begin()) return 0;
  SequenceState& seq = ctx.seq;
  seq.sequenceRunning = 0;
  seq.pcListHeld = true;
  seq.selectionCursor = 0;
  seq.currentProgram = seq.selectedPrograms[0];
  secondReadOf_ = takenProgram_ = -1;
  ctx.port.PurgeReceive();
  if (RunLength(seq) > 0) ctx.main.ShowProgress(0, RunLength(seq), "");
  Arm(download_timer::Send);
  return 1;
}

void Download::OnStep(ops::DownloadStep id) {
  switch (id) {
    case download_timer::Send:
    case download_timer::Reply:
      return DownloadStep(id);
    default:
      return;
  }
}

void Download::DownloadStep(ops::DownloadStep id) {
  if (id == download_timer::Send) {
    WaitCursor(true);
    ctx.seq.sequenceRunning = 1;
    Stop(id);
    if (ctx.seq.currentProgram < 0 || ctx.seq.currentProgram > kLastProgram) {
      EndWithoutFile();
      return;
    }
    // Whatever came since the last reply is not left to stand before the next one.
    const bool strayCame = ctx.engine.TakeStrayCharacters() > 0;
    if (strayCame && takenProgram_ >= 0) ReadAgain(takenProgram_, std::move(takenReply_));
    takenProgram_ = -1;
    RequestProgram();
    return;
  }
  if (!ReplyArrived(id)) return;
  if (!Ended().Answered()) return FailRun();
  // A whole reply of another processor (a late one on a shared line) or of another command (a
  // program-information reply, and whatever followed it) would be saved, and restored, as this
  // program's data.
  if (Ended().end == devlink::ExchangeEnd::WrongReply) return FailRun();
  if (secondReadOf_ >= 0) return TakeSecondRead();
  if (Ended().surplus > 0 || ctx.engine.TakeStrayCharacters() > 0) {
    ReadAgain(ctx.seq.currentProgram, std::string(Ended().Complete()));
    return Arm(download_timer::Send);
  }
  TakeReply();
}

int Download::Requested() const {
  return secondReadOf_ >= 0 ? secondReadOf_ : ctx.seq.currentProgram;
}

void Download::ReadAgain(int program, std::string firstReply) {
  secondReadOf_ = program;
  firstReply_ = std::move(firstReply);
  ProgramEvent again;
  again.kind = ProgramEvent::Kind::ReadTwice;
  again.program = program;
  ctx.events.Program(again);
}

void Download::TakeSecondRead() {
  const int program = secondReadOf_;
  // Two replies that differ say only that the line changed one of them: neither is taken.
  if (Ended().Complete() != firstReply_) return FailRun();
  secondReadOf_ = -1;
  firstReply_.clear();
  // A program taken before the characters after it came holds what both replies say.
  if (program != ctx.seq.currentProgram) return Arm(download_timer::Send);
  TakeReply(true);
}

void Download::RequestProgram() {
  if (Send(devlink::cmd::pdatget, download_timer::Reply, devlink::ProgramArgs(Requested())) == 0) {
    // No processor to ask: the wait step would judge whatever the last exchange left.
    Stop(download_timer::Reply);
    FailRun();
  }
}

// Record, line and block of program currentProgram from the reply the engine holds, then the
// next program or the end of the run.
void Download::TakeReply(bool readTwice) {
  SequenceState& seq = ctx.seq;
  const int program = seq.currentProgram;
  const int parsed = TakeProgramReply(ctx.state.pc.table, program);
  // A reply of another kind or length, or an error other than "no program there", says nothing
  // about the slot; the program keeps what the PC side held.
  if (parsed == data::kReplyUnusable) return FailRun(Ended().error);
  ctx.main.RenderPcLine(program);
  data::ProgramDataBlock& block = ctx.state.pc.blocks[program];
  if (parsed == data::kReplyFilled) {
    std::string payload(Ended().ProgramPayload().substr(0, data::kProgramDataLength));
    // A line break among the program's characters would end its line of a backup file early and
    // start a line that the reader takes for another program: kept as a blank, as a zero is.
    std::replace_if(
        payload.begin(), payload.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    data::StoreProgramData(block, payload);
  } else {
    block.Clear();  // the processor holds no program there
    // The backup goes on without it, as for any free slot; but the program the list showed is
    // not in it, and the one who relies on the file has to hear of that.
    if (seq.backUpAllMode == 1 && ctx.state.device.Used(program)) {
      ProgramEvent gone;
      gone.kind = ProgramEvent::Kind::GoneSinceListRead;
      gone.program = program;
      ctx.events.Program(gone);
    }
  }
  ProgramEvent read;
  read.program = program;
  ctx.events.Program(read);
  // Until the next command goes out, characters after this reply may still make it suspect; a
  // reply that two reads agree on is beyond that.
  takenProgram_ = readTwice ? -1 : program;
  if (!readTwice) takenReply_.assign(Ended().Complete());

  ++seq.selectionCursor;
  ctx.main.ShowProgress(seq.selectionCursor, RunLength(seq), "");
  if (seq.selectionCursor >= data::kProgramCount ||
      seq.selectedPrograms[seq.selectionCursor] == -1) {
    // Stopped as its last reply was taken: the file is the next step, and a stopped run writes
    // none, nor asks for one.
    if (seq.stopRequested) return EndStopped();
    return FinishRun();
  }
  seq.currentProgram = seq.selectedPrograms[seq.selectionCursor];
  Arm(download_timer::Send);
}

void Download::FinishRun() {
  SequenceState& seq = ctx.seq;
  seq.sequenceRunning = 0;
  WaitCursor(false);
  seq.pcListHeld = false;
  if (seq.backUpAllMode == 1) {
    ctx.state.pc.panelLock = ctx.state.device.panelLock;
    ctx.state.pc.deviceInfo = ctx.state.device.deviceInfo;
    // Every slot of the PC side now comes from the processor: it is a whole backup, to be saved
    // and restored like an opened file, also after a reconnect.
    ctx.state.pc.completeness = data::Completeness::Complete;
    ctx.state.pc.loaded = true;
    Report(SaveBackupFile(ctx));
    // Restore and File-Save as are offered whether or not a file was written: the data is on the
    // PC side either way.
    ctx.main.SelectAllLines(Side::Device, false);
  } else if (const int program = seq.selectedPrograms[0]; ctx.state.pc.blocks[program].Empty()) {
    // The processor said the slot holds no program after all: a file of the header alone would
    // pass for a saved program.
    Report(Ending(End::Refused, Step::Download, program, kSelectDataNotInformation,
                  win::MB_ICONINFORMATION));
  } else {
    Report(SaveProgramFile(ctx, program));
  }
  seq.backUpAllMode = 0;
  ctx.guard.End();
}

void Download::MarkBackUpStopped() {
  if (ctx.seq.backUpAllMode != 1) return;
  // The PC side now holds the first programs and the device information of this processor and
  // the rest from whatever was there before: no backup of anything. It is neither restored nor
  // saved, and no longer passes for the file it was read from.
  ctx.state.pc.completeness = data::Completeness::BackUpStopped;
  if (!ctx.seq.snapshot) ctx.main.ForgetBackupFileName();
}

void Download::FailRun(int deviceError) {
  SequenceState& seq = ctx.seq;
  seq.sequenceRunning = 0;
  WaitCursor(false);
  seq.pcListHeld = false;
  MarkBackUpStopped();
  seq.backUpAllMode = 0;
  ctx.guard.End();
  const int program = Requested();
  secondReadOf_ = takenProgram_ = -1;
  firstReply_.clear();
  std::string text = FormatNumber(kDownloadErr, program);
  if (deviceError != 0) text = ErrorText(deviceError) + "\n" + text;
  Report(Ending(End::Failed, Step::Download, program, text, win::MB_ICONWARNING, deviceError));
}

// The chain was pointed at no slot (past the last one, or at an empty selection): it ends without
// a file, with the device list ready for the next choice.
void Download::EndWithoutFile() {
  SequenceState& seq = ctx.seq;
  seq.sequenceRunning = 0;
  WaitCursor(false);
  seq.backUpAllMode = 0;
  ctx.main.SelectAllLines(Side::Device, false);
  seq.pcListHeld = false;
  ctx.guard.End();
  ctx.main.FocusList(Side::Device);
  Report(Ending(End::Done, Step::None, -1, "", 0));
}

}  // namespace ops
