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
}  // namespace

void Download::BackUpAll(data::PcSide& into) {
  // A second start would restart the chain of the running one with new programs.
  if (ctx.guard.Busy()) return;
  if (!ctx.questions.ConfirmBackUpAll()) {
    return Report(Ending(End::Cancelled, Step::None, -1, "", 0));
  }
  into.deviceInfo = ctx.state.device.deviceInfo;
  into.panelLock = ctx.state.device.panelLock;
  if (&into == &ctx.state.pc) ctx.main.RenderPcInfoBox();
  StartDownload(DownloadRun{SelectAllPrograms(ctx.main, Side::Device), true}, into);
}

void Download::SaveProgramFile(int program) {
  if (ctx.guard.Busy()) return;
  if (!ctx.state.device.Used(program)) {
    return Report(Ending(End::Refused, Step::Download, program, kSelectDataNotInformation,
                         box::kInformation));
  }
  StartDownload(DownloadRun{{program}, false}, ctx.state.pc);
}

void Download::ReadProgram(int program, data::PcSide& into) {
  if (ctx.guard.Busy()) return;
  StartDownload(DownloadRun{{program}, false}, into);
}

int Download::StartDownload(DownloadRun run, data::PcSide& into) {
  if (!ctx.guard.Begin()) return 0;
  run_ = std::move(run);
  side_ = &into;
  cursor_ = 0;
  running_ = true;
  ctx.seq.sequenceRunning = 0;
  fillsPcList_ = true;
  secondReadOf_ = takenProgram_ = -1;
  ctx.port.PurgeReceive();
  const int total = static_cast<int>(run_.programs.size());
  if (total > 0) ctx.main.ShowProgress(0, total, "");
  Arm(download_timer::Send);
  return 1;
}

int Download::At() const {
  return running_ && cursor_ < run_.programs.size() ? run_.programs[cursor_] : -1;
}

void Download::OnStep(ops::DownloadStep id) {
  if (id == download_timer::Send) {
    WaitCursor(true);
    ctx.seq.sequenceRunning = 1;
    Stop(id);
    if (At() < 0 || At() > kLastProgram) {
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
    ReadAgain(At(), std::string(Ended().Complete()));
    return Arm(download_timer::Send);
  }
  TakeReply();
}

int Download::Requested() const { return secondReadOf_ >= 0 ? secondReadOf_ : At(); }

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
  if (program != At()) return Arm(download_timer::Send);
  TakeReply(true);
}

void Download::RequestProgram() {
  if (!Send(devlink::cmd::pdatget, download_timer::Reply, devlink::ProgramArgs(Requested()))) {
    // No processor to ask: the wait step would judge whatever the last exchange left.
    Stop(download_timer::Reply);
    FailRun();
  }
}

// Record, line and block of the program the run is at from the reply the engine holds, then the
// next program or the end of the run.
void Download::TakeReply(bool readTwice) {
  const int program = At();
  data::PcSide& side = *side_;
  const int parsed = TakeProgramReply(side.table, program);
  // A reply of another kind or length, or an error other than "no program there", says nothing
  // about the slot; the program keeps what the side held.
  if (parsed == data::kReplyUnusable) return FailRun(Ended().error);
  if (IntoPcSide()) ctx.main.RenderPcLine(program);
  data::ProgramDataBlock& block = side.blocks[program];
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
    if (run_.backUp && ctx.state.device.Used(program)) {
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

  ++cursor_;
  const int total = static_cast<int>(run_.programs.size());
  ctx.main.ShowProgress(static_cast<int>(cursor_), total, "");
  if (cursor_ >= run_.programs.size()) {
    // Stopped as its last reply was taken: the file is the next step, and a stopped run writes
    // none, nor asks for one.
    if (ctx.Stopping()) return;
    return FinishRun();
  }
  Arm(download_timer::Send);
}

void Download::FinishRun() {
  SequenceState& seq = ctx.seq;
  seq.sequenceRunning = 0;
  WaitCursor(false);
  fillsPcList_ = false;
  data::PcSide& side = *side_;
  if (run_.backUp) {
    side.panelLock = ctx.state.device.panelLock;
    side.deviceInfo = ctx.state.device.deviceInfo;
    // Every slot of the side now comes from the processor: it is a whole backup, to be saved
    // and restored like an opened file, also after a reconnect.
    side.completeness = data::Completeness::Complete;
    side.loaded = true;
    Report(SaveBackupFile(ctx, side));
    // Restore and File-Save as are offered whether or not a file was written: the data is on the
    // PC side either way.
    ctx.main.SelectAllLines(Side::Device, false);
  } else if (const int program = run_.programs.front(); side.blocks[program].Empty()) {
    // The processor said the slot holds no program after all: a file of the header alone would
    // pass for a saved program.
    Report(Ending(End::Refused, Step::Download, program, kSelectDataNotInformation,
                  box::kInformation));
  } else {
    Report(ops::SaveProgramFile(ctx, side, program));
  }
  EndOfRun();
}

void Download::EndOfRun() {
  running_ = false;
  ctx.guard.End();
}

void Download::Stopped() {
  MarkBackUpStopped();
  running_ = fillsPcList_ = false;
}

void Download::MarkBackUpStopped() {
  if (!BackingUp()) return;
  // The side now holds the first programs and the device information of this processor and
  // the rest from whatever was there before: no backup of anything. It is neither restored nor
  // saved, and no longer passes for the file it was read from.
  side_->completeness = data::Completeness::BackUpStopped;
  if (IntoPcSide()) ctx.main.ForgetBackupFileName();
}

void Download::FailRun(int deviceError) {
  SequenceState& seq = ctx.seq;
  seq.sequenceRunning = 0;
  WaitCursor(false);
  fillsPcList_ = false;
  MarkBackUpStopped();
  const int program = Requested();
  EndOfRun();
  secondReadOf_ = takenProgram_ = -1;
  firstReply_.clear();
  std::string text = FormatNumber(kDownloadErr, program);
  if (deviceError != 0) text = ErrorText(deviceError) + "\n" + text;
  Report(Ending(End::Failed, Step::Download, program, text, box::kWarning, deviceError));
}

// The chain was pointed at no slot (past the last one, or at an empty selection): it ends without
// a file, with the device list ready for the next choice.
void Download::EndWithoutFile() {
  SequenceState& seq = ctx.seq;
  seq.sequenceRunning = 0;
  WaitCursor(false);
  ctx.main.SelectAllLines(Side::Device, false);
  fillsPcList_ = false;
  EndOfRun();
  ctx.main.FocusList(Side::Device);
  Report(Ending(End::Done, Step::None, -1, "", 0));
}

}  // namespace ops
