/*
 * Models both directions of a serial line as queues of characters stamped with their arrival time.
 * Send fills the queue towards the processors. Advance hands each due character to every
 * processor, and Queue puts any reply into the queue towards the PC, from which Read takes it.
 * Readable and both purges also call Advance first, so pending replies exist before anything is
 * counted or dropped.
 */
#include "sim/line.h"

#include <algorithm>
#include <utility>

namespace sim {

namespace {
constexpr std::int64_t kBitsPerCharacter = 10;
}  // namespace

// At 19200 baud index 0 gives 520 and index 1 gives 1041, not 2 * 520 = 1040. A baud below 1
// counts as 1, which avoids dividing by zero.
std::int64_t CharacterEndUs(std::size_t index, int baud) {
  // Computed from the start of the run rather than summed, so long replies do not drift.
  return (static_cast<std::int64_t>(index) + 1) * kBitsPerCharacter * 1'000'000 /
         std::max<std::int64_t>(baud, 1);
}

Line::Line(std::vector<Processor*> processors, int baud)
    : processors_(std::move(processors)), baud_(baud) {}

void Line::Send(std::string_view bytes, std::int64_t nowUs) {
  Advance(nowUs);
  const std::int64_t start = std::max(nowUs, txFreeUs_);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    toProcessor_.push_back({bytes[i], start + CharacterEndUs(i, baud_)});
  }
  if (!bytes.empty()) txFreeUs_ = start + CharacterEndUs(bytes.size() - 1, baud_);
}

void Line::Queue(const Reply& reply, const Faults& faults) {
  const std::int64_t start = std::max(reply.readyUs, rxFreeUs_);
  const std::size_t n = reply.text.size();
  // With chunkSize 4 and six characters, 0-3 share the end time of character 3, and 4-5 that of
  // character 5 plus one gap.
  const std::size_t chunk = faults.chunkSize > 0 ? faults.chunkSize : 1;
  const std::int64_t gapUs = faults.chunkSize > 0 ? faults.chunkGapMs * 1000LL : 0;
  for (std::size_t i = 0; i < n; ++i) {
    // A piece becomes readable when its last character is in.
    const std::size_t pieceEnd = std::min(n, (i / chunk + 1) * chunk) - 1;
    const std::int64_t at =
        start + CharacterEndUs(pieceEnd, baud_) + static_cast<std::int64_t>(i / chunk) * gapUs;
    toPc_.push_back({reply.text[i], at});
  }
  if (n > 0) rxFreeUs_ = toPc_.back().atUs;
}

void Line::Advance(std::int64_t nowUs) {
  while (!toProcessor_.empty() && toProcessor_.front().atUs <= nowUs) {
    const Timed t = toProcessor_.front();
    toProcessor_.pop_front();
    for (Processor* processor : processors_) {
      // The processor gets the character's own arrival time, not nowUs, so a late call does not
      // delay the reply.
      if (auto reply = processor->Receive(t.c, t.atUs)) Queue(*reply, processor->faults());
    }
  }
}

std::size_t Line::Readable(std::int64_t nowUs) {
  Advance(nowUs);
  std::size_t n = 0;
  while (n < toPc_.size() && toPc_[n].atUs <= nowUs) ++n;
  return n;
}

std::string Line::Read(std::size_t max, std::int64_t nowUs) {
  const std::size_t n = std::min(max, Readable(nowUs));
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out += toPc_.front().c;
    toPc_.pop_front();
  }
  return out;
}

void Line::DiscardReceived(std::int64_t nowUs) {
  const std::size_t n = Readable(nowUs);
  toPc_.erase(toPc_.begin(), toPc_.begin() + static_cast<std::ptrdiff_t>(n));
}

void Line::DiscardUnsent(std::int64_t nowUs) {
  Advance(nowUs);
  toProcessor_.clear();
  // Frees the time reserved for dropped characters, so the next Send need not wait for them.
  txFreeUs_ = std::min(txFreeUs_, nowUs);
}

std::optional<std::int64_t> Line::NextEventUs() const {
  std::optional<std::int64_t> next;
  auto earliest = [&next](std::int64_t t) {
    if (!next || t < *next) next = t;
  };
  if (!toProcessor_.empty()) earliest(toProcessor_.front().atUs);
  if (!toPc_.empty()) earliest(toPc_.front().atUs);
  return next;
}

}  // namespace sim
