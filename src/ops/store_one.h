// StoreOne: the two exchanges of storing one PC-side program into a slot of the processor, as
// values, without the Store (1) dialog.
//
//   ReadSlot(n)   pinfget n: what slot n holds (0 is the processor's current program). The reply
//                 is parsed into record n of the device side, whatever the client makes of it.
//   Store(k, n)   pdatset n with the data of PC program k: n 1..50 stores into that slot, 0
//                 ("New") lets the processor choose, and it reports the number it used.
//
// Each arms its own wait step, at the step period (60 ms at the normal pace):
//   101  the slot read is over          100  the store is over
// The client's engine gathers the reply underneath; the step acts on the first tick after the
// exchange is over, at both paces: StoreOne is not told of the end of an exchange (ExchangeEnded does nothing
// for it).
//
// One exchange at a time: while one waits (Busy), ReadSlot and Store refuse and send nothing, since
// a second command would be parked behind the first and the first reply taken for it. A result is
// handed to its callback once its step has stopped its timer and Busy is false, so the callback may
// start the next exchange.
//
// StoreOne shows no box and asks no question. The Store dialog shows the reading in its boxes,
// asks before replacing a slot whose reading is not Nothing, and shows the store's outcome in a
// box with Text() and Icon(). A caller without a window (the command line) gets the same values:
// the outcome's Text() is word for word the box the dialog shows.
//
// After a store, whatever its outcome, Stored() names the slot stored into (0 for "New"), and after
// a "New" the processor confirmed, the slot it reported when that is 1 to 50: the slots the device
// list reads again. A store the processor confirmed also makes record 00 of the device side name
// the stored program as the current one (its number the reported one, recall lock clear, overwrite
// allowed). Both are brought up to date before the callback runs.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ops/context.h"

namespace ops {

// The two wait steps.
enum class StoreStep { StoreResult = 100, SlotRead = 101 };
namespace store_timer {
using enum StoreStep;
}  // namespace store_timer

// Texts of a store's outcome.
inline constexpr char kStoreOk[] = "Program store OK!\nProgramNo = %02d";
inline constexpr char kStoreErr[] = "Program store Err!";

// What a slot read found.
struct SlotReading {
  enum class Holds {
    Program,  // the slot is in use: `name` and `info` are its record's
    Nothing,  // the processor says it is free, or no usable reply came (taken for free as well)
    Unknown,  // the processor refused with another error (`error`): the slot may hold a program
  };
  int slot = 0;
  Holds holds = Holds::Nothing;
  std::string name, info;  // Program only
  int error = 0;           // Unknown only: the processor's error number

  // What the processor said instead of the slot's contents (Unknown only).
  std::string ErrorText() const;
};

// Which slots a store concerned, for the device list's re-read after it.
struct StoredInto {
  int slot = 0;      // the slot asked for, 0 for "New" (also when nothing was stored)
  int reported = 0;  // after "New": the slot the processor put the program in (1 to 50); else 0
};

// How a store ended.
struct StoreOutcome {
  enum class Result {
    Stored,   // the processor confirmed it: `number` is where it says the program went
    NoReply,  // no complete reply (silence, a reply cut short, the line gone)
    Refused,  // the processor's error `error`, or -1 for a reply of another kind
  };
  int slot = 0;  // the slot asked for, 0 for "New"
  Result result = Result::NoReply;
  int number = 0;  // Stored only
  int error = 0;   // Refused only

  // The report, as the Store dialog's box shows it: "Program store OK!\nProgramNo = 07", "Program
  // store Err!", or the error's text and "\nProgramNo = %02d" with the slot asked for.
  std::string Text() const;
  // The box's icon (ops::box): information when stored, a warning otherwise.
  unsigned Icon() const;
};

class StoreOne final : public Operation<StoreStep> {
 public:
  explicit StoreOne(Context& context) : Operation(context) {}

  // Sends pinfget for `slot` (0 to 50) and arms 101. False, with nothing armed and nothing to
  // report, when an exchange waits, the slot is out of range, or no processor is connected (the
  // engine sends nothing then: nothing is known of the slot).
  bool ReadSlot(int slot);
  // Sends pdatset with the data of PC program `program` (0 to 50) into `slot` (0 to 50, 0 "New")
  // and arms 100. False, doing nothing, when an exchange waits or a number is out of range. With
  // no processor connected nothing goes out, and the outcome is NoReply.
  bool Store(int program, int slot);
  bool Busy() const { return waiting_.has_value(); }
  // Where the last store went; nothing before one.
  const StoredInto& Stored() const { return stored_; }

  // Where the results go, as their steps take them.
  std::function<void(const SlotReading&)> onSlotRead;
  std::function<void(const StoreOutcome&)> onStored;

 private:
  void OnStep(StoreStep id) override;
  void TakeSlotReply();
  void TakeStoreReply();

  std::optional<StoreStep> waiting_;  // the step that waits
  int slot_ = 0;                      // the slot the waiting exchange names
  StoredInto stored_;
};

}  // namespace ops
