// What a run tells its client: how it ended (Outcome, once per run) and what it did to each
// program on the way (ProgramEvent).
//
// Every run of the operations ends by handing an Outcome to the client's Events: the main dialog
// shows its text in a message box with its icon, as the window always has, and shows nothing for
// an outcome without text (a list read that completed); the command line turns it into its exit
// status and its messages. The text is the one the window shows, word for word; the rest of the
// outcome says the same as values, so that no client has to read a text to learn what happened.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ops {

struct SlotReading;

// How a run's text is to be shown, as flags of Outcome::box: the icon of the window's box, and
// whether the text names a file (the window then lets it break at the path's separators). The
// window maps them to its box types.
namespace box {
inline constexpr unsigned kInformation = 1;
inline constexpr unsigned kWarning = 2;
inline constexpr unsigned kIconMask = 3;
inline constexpr unsigned kPathText = 4;
}  // namespace box

// How a run ended.
enum class End {
  Done,       // it did what it was asked to
  Refused,    // it did not start, or did nothing: `text` says why (no program in the slot, ...)
  Failed,     // a step failed: `step`, `program` and `deviceError` say where and why
  LineLost,   // the line itself went away (an adapter unplugged, a network line closed)
  Cancelled,  // the person at the desk said no (a notice, the overwrite question, a file dialog)
};

// The step at which a run failed or was refused.
enum class Step {
  None,
  Connect,        // the handshake: hello, device information, panel lock
  ListRead,       // pinfget of the list read
  Download,       // pdatget of a back-up or of a program file
  File,           // choosing, refusing or writing a file
  ProtectionOff,  // lifting a protection before a write or a delete
  Write,          // pdatset of a restore
  RecallLock,     // program 01's recall lock
  ReRead,         // the re-read after a program of a restore
  Delete,         // a delete of a restore
  DeviceInfo,     // the device information of a restore's tail
  PanelLock,      // the panel lock of a restore's tail
  CurrentData,    // the current program's data, the last write of a restore's tail
  Store,          // a store of one program, or the read of its slot
  Goodbye,        // bye
  Scan,           // a scan of a line
  Snapshot,       // the back-up before a restore, into its snapshot file
};

// Why a call was refused at once, before anything went out on the line.
enum class Refusal {
  None,          // it was not refused at once
  Busy,          // another call still runs
  NotConnected,  // it needs a processor, and none is connected
  Connected,     // it needs the line to itself, and a processor is connected
  OutOfRange,    // a program or slot outside 0 to 50, or no ID to ask
  NotOffered,    // what it works on is not there: no complete PC side to restore, no program in
                 // use there
};

// A step of a run that failed: one the run went on past (a restore's device information or panel
// lock), or the one it ended with.
struct Failure {
  Step step = Step::None;
  int program = -1;     // -1 for a step that names no program
  int deviceError = 0;  // the processor's error number when it refused, else 0
  std::string text;     // the step's own words, as the window shows them
};

struct Outcome {
  End end = End::Done;
  Step step = Step::None;
  int program = -1;                 // the program the run ended at, -1 for none
  int deviceError = 0;              // the processor's error number when it refused, else 0
  std::string path;                 // the file the run wrote, or the one that could not be written
  std::string text;                 // what the window shows, empty for nothing
  Refusal refusal = Refusal::None;  // End::Refused at once: why
  unsigned box = 0;  // how `text` is shown: box::kInformation or kWarning, and kPathText
  // A port that would not open: why, in its own words (devlink::PortError::Text), which the
  // window shows before `text` in a box of its own under devlink::kPortErrorCaption; else empty.
  std::string portError;
  // A connect that got no answer: the processor stayed silent for so many seconds (0: it
  // answered, or nothing was sent).
  int silentSeconds = 0;
  // A restore: every step that failed, in order, the one it ended with (if any) last. A restore
  // that got to its end with one of them is Failed at the first one's step, not Done.
  std::vector<Failure> failures;

  bool Ok() const { return end == End::Done; }
};

// An outcome of `end` at `step` of `program`, with `text` shown with `box` (a box:: icon).
inline Outcome Ending(End end, Step step, int program, std::string text, unsigned box,
                      int deviceError = 0) {
  Outcome o;
  o.end = end;
  o.step = step;
  o.program = program;
  o.deviceError = deviceError;
  o.text = std::move(text);
  o.box = box;
  return o;
}

// What a run did to one program, as it did it.
struct ProgramEvent {
  enum class Kind {
    Read,               // its record (and for a download its data) was read from the processor
    Written,            // a restore wrote it
    Skipped,            // a restore left it as it was: protected, and the answer was to skip it
    Kept,               // a restore left it: not used in the PC side, and the answer was to keep it
    Deleted,            // a restore deleted it
    DeleteRefused,      // the processor refused its delete, or did not answer (`why`)
    ProtectionLifting,  // a restore asked for its protection to be lifted; no reply yet
    ProtectionLifted,   // a restore lifted its protection to write or delete it
    ProtectionBack,     // its protection went back on after a write or delete failed
    ProtectionNotBack,  // ... and could not be put back on
    // A back-up's read found no program in a slot that the list read showed in use: it went
    // between the two reads, and the backup holds none there.
    GoneSinceListRead,
    // A back-up's read brought more characters than its reply has: the program was read once
    // more and taken only as both reads agreed.
    ReadTwice,
  };
  Kind kind = Kind::Read;
  int program = 0;
  int deviceError = 0;  // DeleteRefused: the processor's error number, 0 for no answer
  std::string why;      // DeleteRefused: the text the run's last box names it with
};

// Who hears of a run.
class Events {
 public:
  virtual void Ended(const Outcome& outcome) = 0;
  virtual void Program(const ProgramEvent& /*event*/) {}
  // Connect: the processor has answered the handshake; its program list is read now, and the
  // call's Outcome comes at the end of that read.
  virtual void Connected() {}
  // A store session (Desk::BeginStore): what the slot asked for with Desk::ReadSlot holds.
  virtual void SlotRead(const SlotReading& /*reading*/) {}

 protected:
  ~Events() = default;
};

}  // namespace ops
