// sim::Processor: the simulated processor's protocol side. It takes the characters of the line
// one by one (with the time each arrived), finds complete frames, answers them from its Model and
// keeps a log line per frame.
//
// Frames are "(" + two ID digits + a command letter + that command's fixed-length arguments; the
// end of a frame follows from its letter alone, since frames carry no terminator. Characters
// outside a frame (stray bytes, the line feed a backup-file program line brings along) are
// skipped. A frame that has stalled for longer than kFrameGapUs is dropped without an answer when
// a "(" arrives, as the tool's next frame would otherwise be read as its missing tail; any other
// character continues the frame however late it comes, so that a person typing a frame at a
// terminal is answered. Frames for another ID are read to their end and get no answer.
//
// Replies come back as text plus the earliest time they may go on the line; pacing them is the
// caller's business (sim::Line).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/model.h"

namespace sim {

inline constexpr std::int64_t kFrameGapUs = 100'000;

// Switches that make the processor misbehave on purpose. Command names are those of the command
// table ("pinfget", "rcallr", ...); an empty name or a slot of -1 matches any.
struct Faults {
  int silentFromFrame = 0;    // no answer to the Nth frame for this ID (counting from 1) and after
  int silentSlot = -1;        // no answer to any command naming this slot ...
  std::string silentCommand;  // ... or, when set, only to this command (on silentSlot, or any)
  std::string cutCommand;     // replies to this command stop after `cutAfter` characters
  std::size_t cutAfter = 0;
  std::string garbage;  // sent before replies (of `garbageCommand`, or of every command)
  std::string garbageCommand;
  std::string errorCommand;  // answer this command (on `errorSlot`) with error `errorNumber`
  int errorSlot = -1;
  int errorNumber = 0;
  // Line noise: one `noiseCharacter` inserted before character `noiseAt` of the replies to
  // `noiseCommand` (on `noiseSlot`, or any when -1; at the end when noiseAt is the reply's
  // length or more), in the first `noiseTimes` of them (0: every one).
  std::string noiseCommand;
  int noiseSlot = -1;
  std::size_t noiseAt = 0;
  int noiseTimes = 1;
  char noiseCharacter = '~';
  int noiseSent = 0;        // replies sent with it so far
  int latencyMs = 3;        // from the end of a frame to the start of its reply
  std::string slowCommand;  // ... except for replies to this command (on `slowSlot`, or any),
  int slowSlot = -1;        // which wait `slowMs`
  int slowMs = 0;
  std::size_t chunkSize = 0;  // replies arrive in pieces of this many characters ...
  int chunkGapMs = 0;         // ... with this pause between pieces
  // A free slot's information and data are answered as a reply of full length whose not-used
  // pair is ff (and whose texts are blank), where the processor otherwise refuses with error 11.
  bool freeSlotsAnswered = false;
  bool errorArmed() const { return errorNumber > 0; }
};

// How the processor treats a data write to program 000.
enum class NewProgramMode {
  CurrentProgram,  // it replaces the current program (slot 00), which keeps its number
  FirstFreeSlot,   // it is stored as a new program in the first free slot 02-50 and recalled
};

struct Reply {
  std::string text;
  std::int64_t readyUs = 0;  // earliest time the first character may be sent
};

struct FrameRecord {
  std::int64_t atUs = 0;  // time the frame's last character arrived
  std::string frame;      // as received
  std::string command;    // command name, or "" when the frame was not understood
  int slot = -1;          // program number named by the frame, -1 for none
  std::string reply;      // what was sent back ("" for no answer)
  std::string note;       // why there was no answer, which fault acted, ...
  std::string line;       // the readable log line
};

class Processor {
 public:
  explicit Processor(Model model = DemoModel(), Faults faults = {});

  // One character arrived at `atUs`. Returns the reply when it completed a frame that is answered.
  std::optional<Reply> Receive(char c, std::int64_t atUs);
  // Convenience for tests: every character at the same time.
  std::vector<Reply> Receive(std::string_view bytes, std::int64_t atUs);

  Model& model() { return model_; }
  const Model& model() const { return model_; }
  Faults& faults() { return faults_; }
  const Faults& faults() const { return faults_; }
  void SetNewProgramMode(NewProgramMode mode) { newProgramMode_ = mode; }

  const std::vector<FrameRecord>& log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // Called with every record as it is made (d700sim prints them).
  void SetLogSink(std::function<void(const FrameRecord&)> sink) { sink_ = std::move(sink); }

 private:
  enum class Scan { NeedMore, Complete, Bad, NotAFrame };
  Scan Classify(int& error) const;
  std::optional<Reply> Finish(std::int64_t atUs);
  bool Answers(bool forUs, FrameRecord& record, const char* otherIdNote);
  std::optional<Reply> Reject(int error, std::int64_t atUs);
  void DropStalledFrame();
  std::string Execute(const std::string& frame, const std::string& command, int slot,
                      std::string& note);
  std::string Header(char letter) const;
  std::string Error(int number) const;
  bool ForUs() const;
  void Record(FrameRecord record);

  Model model_;
  Faults faults_;
  NewProgramMode newProgramMode_ = NewProgramMode::CurrentProgram;
  std::string frame_;  // the frame in progress, "" between frames
  std::int64_t lastCharUs_ = 0;
  std::size_t skipped_ = 0;  // characters skipped since the last frame
  int framesForUs_ = 0;
  std::vector<FrameRecord> log_;
  std::function<void(const FrameRecord&)> sink_;
};

// "pinfget" and the slot for a frame's letter and arguments; "" when the letter is unknown.
std::string CommandName(std::string_view frame);

}  // namespace sim
