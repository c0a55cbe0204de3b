#include "ops/store_one.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "data/program_data.h"
#include "link/command_set.h"
#include "ops/link_session.h"
#include "ops/texts.h"

namespace ops {

namespace {

// Where the program data that pdatset carries starts in a block: after the program's own number
// and its not-used pair, which the processor decides itself.
constexpr std::size_t kSendFrom = 4;
constexpr std::size_t kSendLimit = 1028;

bool IsSlot(int n) { return n >= 0 && n < data::kProgramCount; }

// A fixed-width record field as text: up to its first zero byte.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, ::strnlen(field, N));
}

}  // namespace

std::string SlotReading::ErrorText() const { return ops::ErrorText(error); }

std::string StoreOutcome::Text() const {
  switch (result) {
    case Result::Stored:
      return FormatNumber(kStoreOk, number);
    case Result::Refused:
      return ops::ErrorText(error) + "\n" + ops::FormatNumber(ops::kProgramNoFormat, slot);
    case Result::NoReply:
      break;
  }
  return kStoreErr;
}

unsigned StoreOutcome::Icon() const {
  return result == Result::Stored ? box::kInformation : box::kWarning;
}

bool StoreOne::ReadSlot(int slot) {
  if (Busy() || !IsSlot(slot)) return false;
  if (ctx.Stopping()) return true;  // the desk's stop step ends the run
  if (!ctx.engine.SendCommand(devlink::cmd::pinfget, devlink::ProgramArgs(slot))) return false;
  waiting_ = StoreStep::SlotRead;
  slot_ = slot;
  ArmOnTick(StoreStep::SlotRead);
  return true;
}

bool StoreOne::Store(int program, int slot) {
  if (Busy() || !IsSlot(program) || !IsSlot(slot)) return false;
  if (ctx.Stopping()) return true;  // a change: never sent after a stop
  waiting_ = StoreStep::StoreResult;
  slot_ = slot;
  const std::string_view block = ctx.state.pc.blocks[program].Text();
  std::string data =
      block.size() > kSendFrom ? std::string(block.substr(kSendFrom, kSendLimit)) : "";
  ctx.engine.SendCommand(devlink::cmd::pdatset, devlink::DataArgs(slot, std::move(data)));
  ArmOnTick(StoreStep::StoreResult);
  return true;
}

void StoreOne::OnStep(StoreStep id) {
  if (id != waiting_ || ctx.engine.Exchanging()) return;
  // Ended by a stop without its reply: the stop ends the run.
  if (ctx.seq.stopRequested && ctx.engine.Abandoned()) return;
  Stop(id);
  waiting_.reset();
  if (id == StoreStep::SlotRead) return TakeSlotReply();
  TakeStoreReply();
}

void StoreOne::TakeSlotReply() {
  const devlink::Exchange ended = Ended();
  SlotReading reading;
  reading.slot = slot_;
  int parsed = data::kReplyUnusable;
  int refused = 0;  // the processor's error, when it answered one that does not mean "free"
  if (ended.Answered()) {
    parsed = TakeProgramReply(ctx.state.device.table, slot_);
    if (parsed == data::kReplyUnusable) refused = ended.error;
  }
  const data::ProgramRecord& record = ctx.state.device.table[slot_];
  if (parsed == data::kReplyFilled && record.notUsed == 0) {
    reading.holds = SlotReading::Holds::Program;
    reading.name = FieldText(record.programName);
    reading.info = FieldText(record.infoText);
  } else if (refused != 0) {
    reading.holds = SlotReading::Holds::Unknown;
    reading.error = refused;
  }
  if (onSlotRead) onSlotRead(reading);
}

void StoreOne::TakeStoreReply() {
  const devlink::Exchange ended = Ended();
  StoreOutcome outcome;
  outcome.slot = slot_;
  stored_ = StoredInto{slot_, 0};
  if (!ended.Answered()) {
    outcome.result = StoreOutcome::Result::NoReply;
  } else if (const int check = ended.Check(); check != 0) {
    outcome.result = StoreOutcome::Result::Refused;
    outcome.error = check;
  } else {
    outcome.result = StoreOutcome::Result::Stored;
    outcome.number = ended.StoredProgramNumber();
    // "New" lets the processor choose the slot: list 1004 must learn which one it was.
    if (slot_ == 0 && outcome.number > 0 && outcome.number < data::kProgramCount) {
      stored_.reported = outcome.number;
    }
    // The stored program is now the processor's current one, recalled from where it went.
    data::ProgramRecord& current = ctx.state.device.table[0];
    current.programNumber = static_cast<uint8_t>(outcome.number);
    current.recallLock = 0;
    current.overwriteAllowed = 255;
  }
  if (onStored) onStored(outcome);
}

}  // namespace ops
