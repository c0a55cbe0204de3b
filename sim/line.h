// sim::Line: the 19200-baud wire between a PC and a sim::Processor, in microseconds.
//
// Ten bits a character: a character takes 10/19200 s (about 0.52 ms) in either direction, and a
// direction carries one character at a time, so what is sent behind a long frame waits for it.
// The processor sees each character when its last bit has arrived; a reply starts after the
// processor's latency and its characters become readable one by one at the same pace, or a whole
// piece at a time when the processor's chunk fault is on. Nothing happens by itself: every call
// first brings the line up to the time it is given, so time only has to move forward.
//
// Several processors may share the line, as a rack of them on one RS-232 line does: each hears
// every character and answers only the frames for its own ID, so a frame for an ID that nobody
// has gets no answer. Their replies take turns on the PC's direction. Two processors with the
// same ID would talk over each other; the caller keeps the IDs apart.
//
// The pace can be raised (`baud`): a pseudo-terminal ignores the speed the tool sets, and a faster
// line lets a test over a real terminal get through 51 programs sooner. The protocol is the same.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/processor.h"

namespace sim {

inline constexpr int kLineBaud = 19200;

// Microseconds from the start of a run of characters to the end of character `index` (from 0).
std::int64_t CharacterEndUs(std::size_t index, int baud = kLineBaud);

class Line {
 public:
  explicit Line(Processor& processor, int baud = kLineBaud) : Line({&processor}, baud) {}
  // The processors sharing the line, the first one being `processor()`; at least one.
  explicit Line(std::vector<Processor*> processors, int baud = kLineBaud);

  // The PC writes `bytes` at `nowUs`.
  void Send(std::string_view bytes, std::int64_t nowUs);
  // Delivers what has arrived by `nowUs` to the processor and queues its replies.
  void Advance(std::int64_t nowUs);
  // Characters the PC can read at `nowUs`.
  std::size_t Readable(std::int64_t nowUs);
  // Takes up to `max` readable characters.
  std::string Read(std::size_t max, std::int64_t nowUs);
  // A receive purge: drops what has arrived at the PC; what is still on the wire comes later.
  void DiscardReceived(std::int64_t nowUs);
  // A transmit purge: drops what has not reached the processor yet.
  void DiscardUnsent(std::int64_t nowUs);
  // The next time something changes by itself: a character reaches either end. Nothing when the
  // line is idle.
  std::optional<std::int64_t> NextEventUs() const;

  Processor& processor() { return *processors_.front(); }
  const std::vector<Processor*>& processors() const { return processors_; }
  int baud() const { return baud_; }

 private:
  struct Timed {
    char c;
    std::int64_t atUs;
  };
  void Queue(const Reply& reply, const Faults& faults);

  std::vector<Processor*> processors_;
  int baud_;
  std::deque<Timed> toProcessor_;
  std::deque<Timed> toPc_;
  std::int64_t txFreeUs_ = 0;  // when the PC's direction is free again
  std::int64_t rxFreeUs_ = 0;  // when the processor's direction is free again
};

}  // namespace sim
