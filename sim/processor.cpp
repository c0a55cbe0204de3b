/*
 * Plays the device end of the line: it collects characters into frames, carries out the commands
 * on its model and returns the replies. Receive adds one character at a time and lets Classify
 * judge the frame so far; a complete frame goes to Finish, a wrong one to Reject. Finish applies
 * the configured faults around Execute, which reads or changes the model and builds the reply
 * text. Completed, rejected and stalled frames all end in Record, which formats the log line,
 * calls the sink if there is one and keeps the record.
 */
#include "sim/processor.h"

#include <cstdio>

namespace sim {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Letters whose frame carries a three-digit program number right after the letter.
bool HasProgramNumber(char letter) {
  switch (letter) {
    case 'R':
    case 'S':
    case 'G':
    case 'Q':
    case 'P':
    case 'I':
    case 'J':
    case 'L':
    case 'W':
      return true;
    default:
      return false;
  }
}

// Whole frame length for a command letter; 0 for a letter the processor does not know. The
// argument widths of the commands the tool never sends ($ % J) are this processor's own choice.
std::size_t FrameLength(char letter) {
  // Each length includes the four characters of "(", the two ID digits and the letter. Commands
  // with a program number have three more, so their further arguments start at offset 7.
  switch (letter) {
    case 'h':
      return 8;  // (NNhello
    case 'b':
      return 6;  // (NNbye
    case 'C':
    case 'M':
      return 5;
    case 'A':
    case 'N':
    case 'X':
    case 'K':
      return 4;
    case 'R':
    case 'S':
    case 'G':
    case 'Q':
    case 'I':
      return 7;
    case 'P':
      return 7 + kDataSetLength;
    case 'J':
      return 7 + kNameLength + kInfoLength;
    case 'L':
    case 'W':
      return 8;
    case 'Y':
      return 4 + kDeviceInfoLength;
    case '$':
      return 4 + 3 + 4;  // parameter index, value
    case '%':
      return 4 + 3 + 2 + 2;
    default:
      return 0;
  }
}

std::string Printable(std::string_view text) {
  std::string out;
  // The unsigned type matters: a negative char would be sign-extended when passed to snprintf and
  // print more than two hex digits.
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    }
  }
  return out;
}

// Long texts are shown by their head and their length.
std::string Summary(std::string_view text, std::size_t head) {
  // The slack of 4 avoids shortening texts that are barely too long. With head 16, 20 characters
  // are shown whole, while 21 become the first 16 and "... [21]".
  if (text.size() <= head + 4) return Printable(text);
  return Printable(text.substr(0, head)) + "... [" + std::to_string(text.size()) + "]";
}

std::string Digits3(int number) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%03d", number);
  return buffer;
}

std::string Digits2(int number) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", number);
  return buffer;
}

// An empty name matches every command here. The silent, cut, noise and slow faults do not use this
// function, because an empty command does not select all commands for them.
bool Matches(const std::string& wanted, const std::string& command) {
  return wanted.empty() || wanted == command;
}

}  // namespace

// Execute picks its action by these names, so both have to change together. Rejected and stalled
// frames are named here as well, which is why the size is checked before the letter and its
// argument are read. A C or M frame without a valid argument gets the name of the else branch.
std::string CommandName(std::string_view frame) {
  if (frame.size() < 4) return "";
  switch (frame[3]) {
    case 'h':
      return "hello";
    case 'b':
      return "bye";
    case 'C':
      return frame.size() >= 5 && frame[4] == 'D' ? "plock" : "aplock";
    case 'A':
      return "ver";
    case '$':
      return "paredt";
    case '%':
      return "pargiv";
    case 'N':
      return "cpinf";
    case 'R':
      return "recall";
    case 'S':
      return "store";
    case 'G':
      return "pgdell";
    case 'Q':
      return "pdatget";
    case 'P':
      return "pdatset";
    case 'I':
      return "pinfget";
    case 'J':
      return "pinfset";
    case 'L':
      return "rcallr";
    case 'W':
      return "pprt";
    case 'X':
      return "devinfget";
    case 'Y':
      return "devinfset";
    case 'M':
      return frame.size() >= 5 && frame[4] == 'E' ? "levon" : "levoff";
    case 'K':
      return "plockinf";
    default:
      return "";
  }
}

Processor::Processor(Model model, Faults faults)
    : model_(std::move(model)), faults_(std::move(faults)) {}

std::string Processor::Header(char letter) const {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "(%02d%c", model_.id, letter);
  return buffer;
}

std::string Processor::Error(int number) const {
  char buffer[12];
  std::snprintf(buffer, sizeof buffer, "(%02de%02d", model_.id, number % 100);
  return buffer;
}

// Reads the ID from frame_, so Reject and Finish have to call it before they empty the frame.
bool Processor::ForUs() const {
  return frame_.size() >= 3 && (frame_[1] - '0') * 10 + (frame_[2] - '0') == model_.id;
}

// Runs after every added character, so it mostly checks just the newest one; the earlier ones have
// passed already. `error` has a meaning only when the result is Bad. Frames for other IDs go
// through the same checks, since their length must be known to find where the next frame starts.
Processor::Scan Processor::Classify(int& error) const {
  const std::size_t size = frame_.size();
  if (size <= 3) return IsDigit(frame_[size - 1]) || size == 1 ? Scan::NeedMore : Scan::NotAFrame;
  const char letter = frame_[3];
  const std::size_t length = FrameLength(letter);
  error = 3;  // the command is wrong
  if (length == 0) return Scan::Bad;
  if (letter == 'h' || letter == 'b') {
    const std::string_view word = letter == 'h' ? "hello" : "bye";
    // Compares the word as far as it has arrived: "(01he" has size 5, so "he" is checked against
    // the first two letters of "hello".
    if (std::string_view(frame_).substr(3) != word.substr(0, size - 3)) return Scan::Bad;
  }
  error = 2;  // the argument is wrong
  const char c = frame_[size - 1];
  // Sizes 5 to 7 are the moments when the three digits of the program number arrive. At size 4 the
  // newest character is still the letter itself.
  if (HasProgramNumber(letter) && size >= 5 && size <= 7 && !IsDigit(c)) return Scan::Bad;
  if ((letter == 'L' || letter == 'W') && size == 8 && c != 'E' && c != 'D') return Scan::Bad;
  if ((letter == 'C' || letter == 'M') && size == 5 && c != 'E' && c != 'D') return Scan::Bad;
  return size == length ? Scan::Complete : Scan::NeedMore;
}

std::optional<Reply> Processor::Receive(char c, std::int64_t atUs) {
  // Only a "(" after a long gap abandons the frame; one that comes sooner may be part of a text
  // argument. This must run before lastCharUs_ is updated, because the dropped frame is logged
  // with the time of its last character.
  if (!frame_.empty() && c == '(' && atUs - lastCharUs_ > kFrameGapUs) DropStalledFrame();
  lastCharUs_ = atUs;
  if (frame_.empty()) {
    if (c != '(') {
      // Characters outside a frame are only counted; Record mentions them with the next frame it
      // logs.
      ++skipped_;
      return std::nullopt;
    }
  }
  frame_ += c;
  int error = 0;
  switch (Classify(error)) {
    case Scan::NeedMore:
      return std::nullopt;
    case Scan::Complete:
      return Finish(atUs);
    case Scan::Bad:
      return Reject(error, atUs);
    case Scan::NotAFrame:
      // Not an ID after "(": stray bytes. The last one may open the real frame.
      skipped_ += frame_.size();
      frame_.clear();
      // For "(0(" all three characters are first counted as skipped, then the last is taken back
      // to open a new frame, which leaves two.
      if (c == '(') {
        --skipped_;
        frame_ = "(";
      }
      return std::nullopt;
  }
  return std::nullopt;
}

// All bytes get the same arrival time, so there is no gap between characters of one call.
std::vector<Reply> Processor::Receive(std::string_view bytes, std::int64_t atUs) {
  std::vector<Reply> replies;
  for (char c : bytes) {
    if (auto reply = Receive(c, atUs)) replies.push_back(std::move(*reply));
  }
  return replies;
}

void Processor::DropStalledFrame() {
  FrameRecord record;
  record.atUs = lastCharUs_;
  record.frame = frame_;
  record.command = CommandName(frame_);
  // The full length is known only once the letter has arrived. A frame stalled at "(01R0" is noted
  // as 5 of 7 characters; one stalled earlier shows just its own count.
  const std::size_t length = FrameLength(frame_.size() > 3 ? frame_[3] : 0);
  record.note = "incomplete frame (" + std::to_string(frame_.size()) +
                (length > 0 ? " of " + std::to_string(length) : std::string()) +
                " characters), dropped";
  frame_.clear();
  Record(std::move(record));
}

// Counts a frame meant for this processor and tells whether it gets an answer; a frame that gets
// none is logged here with the reason.
bool Processor::Answers(bool forUs, FrameRecord& record, const char* otherIdNote) {
  if (!forUs) {
    record.note = otherIdNote;
    Record(std::move(record));
    return false;
  }
  // Rejected frames count as well as completed ones. With silentFromFrame 3 the first two frames
  // are answered and everything from the third on is not.
  ++framesForUs_;
  if (faults_.silentFromFrame > 0 && framesForUs_ >= faults_.silentFromFrame) {
    record.note = "fault: silent from frame " + std::to_string(faults_.silentFromFrame);
    Record(std::move(record));
    return false;
  }
  return true;
}

// The frame is dropped at the first wrong character. What the sender still transmits of it is
// skipped as stray until the next "(".
std::optional<Reply> Processor::Reject(int error, std::int64_t atUs) {
  FrameRecord record;
  record.atUs = atUs;
  record.frame = frame_;
  record.command = CommandName(frame_);
  const bool forUs = ForUs();
  frame_.clear();
  if (!Answers(forUs, record, "not understood, another ID: no answer")) return std::nullopt;
  record.reply = Error(error);
  record.note = error == 3 ? "unknown command" : "bad argument";
  // Latency is in milliseconds and times are in microseconds; the LL makes the product 64 bits
  // wide.
  Reply reply{record.reply, atUs + faults_.latencyMs * 1000LL};
  Record(std::move(record));
  return reply;
}

std::optional<Reply> Processor::Finish(std::int64_t atUs) {
  FrameRecord record;
  record.atUs = atUs;
  record.frame = frame_;
  record.command = CommandName(frame_);
  // Classify has let only digits through at these three positions, so stoi cannot fail.
  if (HasProgramNumber(frame_[3])) record.slot = std::stoi(frame_.substr(4, 3));
  const bool forUs = ForUs();
  const std::string frame = std::move(frame_);
  // A moved-from string has an unspecified value, so it is cleared explicitly before the next
  // frame is collected.
  frame_.clear();
  if (!Answers(forUs, record, "another ID: no answer")) return std::nullopt;
  const bool silentCommand =
      !faults_.silentCommand.empty() && faults_.silentCommand == record.command;
  const bool silentSlot = faults_.silentSlot >= 0 && record.slot == faults_.silentSlot;
  // Without a silent command the slot alone decides. With one, the command has to match, and the
  // slot too if it is set. The check comes before Execute, so a command silenced here does not
  // change the model.
  if (faults_.silentCommand.empty() ? silentSlot
                                    : silentCommand && (faults_.silentSlot < 0 || silentSlot)) {
    record.note = "fault: silent";
    Record(std::move(record));
    return std::nullopt;
  }
  std::string text;
  // An injected error takes the place of Execute, so the command has no effect on the model. The
  // faults further down alter only the reply of a command that has already been carried out.
  if (faults_.errorArmed() && Matches(faults_.errorCommand, record.command) &&
      (faults_.errorSlot < 0 || faults_.errorSlot == record.slot)) {
    text = Error(faults_.errorNumber);
    record.note = "fault: error reply";
  } else {
    text = Execute(frame, record.command, record.slot, record.note);
  }
  if (!faults_.cutCommand.empty() && faults_.cutCommand == record.command &&
      text.size() > faults_.cutAfter) {
    text.resize(faults_.cutAfter);
    record.note += (record.note.empty() ? "" : "; ") + std::string("fault: reply cut short");
  }
  // noiseTimes 0 means no limit. The count rises only when a character is really inserted, so
  // frames that do not match use up nothing.
  if (!faults_.noiseCommand.empty() && faults_.noiseCommand == record.command &&
      (faults_.noiseSlot < 0 || faults_.noiseSlot == record.slot) &&
      (faults_.noiseTimes == 0 || faults_.noiseSent < faults_.noiseTimes)) {
    ++faults_.noiseSent;
    // The position refers to the text after any cut and before garbage is put in front; a position
    // past the end appends the character.
    text.insert(std::min(faults_.noiseAt, text.size()), 1, faults_.noiseCharacter);
    record.note += (record.note.empty() ? "" : "; ") + std::string("fault: line noise");
  }
  if (!faults_.garbage.empty() && Matches(faults_.garbageCommand, record.command)) {
    text = faults_.garbage + text;
    record.note += (record.note.empty() ? "" : "; ") + std::string("fault: garbage first");
  }
  record.reply = text;
  const bool slow = !faults_.slowCommand.empty() && faults_.slowCommand == record.command &&
                    (faults_.slowSlot < 0 || faults_.slowSlot == record.slot);
  // slowMs replaces the normal latency and is not added to it.
  Reply reply{text, atUs + (slow ? faults_.slowMs : faults_.latencyMs) * 1000LL};
  Record(std::move(record));
  return reply;
}

std::string Processor::Execute(const std::string& frame, const std::string& command, int slot,
                               std::string& note) {
  auto& slots = model_.slots;
  // Three digits allow numbers up to 999, so this check has to stay ahead of every access to
  // slots[slot]. Commands without a program number arrive with a negative slot and must not index
  // the array.
  if (slot > kLastSlot) {
    note = "no such program";
    return Error(10);
  }
  const std::string number = slot >= 0 ? Digits3(slot) : "";
  auto empty = [&]() {
    note = "program not stored";
    return Error(11);
  };
  auto refused = [&](int error, const char* why) {
    note = why;
    return Error(error);
  };

  // The frame itself is the answer; it already carries this processor's ID, as Finish lets no
  // other frames through.
  if (command == "hello" || command == "bye") return frame;
  if (command == "plock" || command == "aplock") {
    model_.panelLock = command == "plock" ? 'D' : 'E';
    return Header('C');
  }
  if (command == "ver") return Header('A') + Pad("KXR-D700 Ver1.10", 16);
  if (command == "paredt") return Header('$') + frame.substr(4, 3);
  if (command == "pargiv") return Header('%') + frame.substr(4, 3) + std::string(15, '0');
  if (command == "cpinf") return Header('N') + "0";
  if (command == "levon" || command == "levoff") return Header('M');
  if (command == "plockinf") return Header('K') + model_.panelLock;
  if (command == "devinfget") return Header('X') + Pad(model_.deviceInfo, kDeviceInfoLength);
  if (command == "devinfset") {
    model_.deviceInfo = frame.substr(4, kDeviceInfoLength);
    return Header('Y');
  }
  if (command == "pinfget" || command == "pdatget") {
    if (!slots[slot].used && !faults_.freeSlotsAnswered) return empty();
    if (!slots[slot].used) note = "fault: a free slot answered";
    const bool data = command == "pdatget";
    const std::string payload = data ? DataPayload(slots[slot]) : InfoPayload(slots[slot]);
    // Gives "0297" for information and "1019" for data. The number before it is the slot asked
    // for, whereas the payload starts with the slot's own number, which for slot 0 is the program
    // it was recalled from.
    char count[8];
    std::snprintf(count, sizeof count, "%04zu", payload.size());
    return Header(data ? 'Q' : 'I') + number + count + payload;
  }
  if (command == "recall") {
    if (!slots[slot].used) return empty();
    // Recalling slot 0 is answered but changes nothing; otherwise its number would become 0 and
    // its origin would be lost.
    if (slot != 0) {
      slots[0] = slots[slot];
      slots[0].number = static_cast<std::uint8_t>(slot);
    }
    return Header('R') + number;
  }
  if (command == "store") {
    if (slot <= 1) return refused(10, "slot cannot be stored into");
    if (slots[slot].used && slots[slot].IsProtected()) return refused(13, "program protected");
    // The whole slot is copied, flags included, so storing a current program that came from a
    // protected one leaves the target protected. Slot 0 then counts as recalled from the new
    // place.
    slots[slot] = slots[0];
    slots[slot].number = static_cast<std::uint8_t>(slot);
    slots[0].number = static_cast<std::uint8_t>(slot);
    return Header('S') + number;
  }
  if (command == "pgdell") {
    if (slot <= 1) return refused(10, "slot cannot be deleted");
    if (!slots[slot].used) return empty();
    if (slots[slot].IsProtected()) return refused(13, "program protected");
    // Only the stored slot is emptied; a current program recalled from it stays in slot 0.
    slots[slot] = Slot{};
    slots[slot].number = static_cast<std::uint8_t>(slot);
    return Header('G');
  }
  if (command == "pdatset") {
    const std::string_view data = std::string_view(frame).substr(7);
    int target = slot;
    // In this mode a write to slot 0 means a new program. With slots 2-7 used and 8 free the
    // target becomes 8, and the reply ends in "08".
    if (slot == 0 && newProgramMode_ == NewProgramMode::FirstFreeSlot) {
      target = -1;
      for (int i = 2; i <= kLastSlot && target < 0; ++i) {
        if (!slots[i].used) target = i;
      }
      if (target < 0) return refused(12, "no free slot");
    }
    if (target == 1) return refused(13, "fixed program");
    // The current program is a working copy: its protection guards nothing.
    if (target >= 2 && slots[target].used && slots[target].IsProtected()) {
      return refused(13, "program protected");
    }
    Slot next = slots[target];
    if (!ApplyDataSet(data, next)) return refused(30, "data not hexadecimal where status is");
    // A write into slot 0 keeps its number, so the current program still refers to its origin, and
    // the reply below returns that number.
    if (target != 0) next.number = static_cast<std::uint8_t>(target);
    slots[target] = next;
    if (target != slot) {
      slots[0] = next;  // a new program becomes the current one, recalled from its slot
      note = "stored as new program " + Digits2(target);
    }
    return Header('P') + Digits2(target == 0 ? slots[0].number : target);
  }
  if (command == "pinfset") {
    if (!slots[slot].used) return empty();
    // Unlike a data write, this also honours the protection flag of slot 0.
    if (slot == 1 || slots[slot].IsProtected()) return refused(13, "program protected");
    slots[slot].name = frame.substr(7, kNameLength);
    slots[slot].info = frame.substr(7 + kNameLength, kInfoLength);
    return Header('J') + number + "0";
  }
  if (command == "rcallr") {
    if (!slots[slot].used) return empty();
    // D sets the lock here, and D also sets the protection under pprt, although the stored bytes
    // are opposite. Classify admits only E and D.
    slots[slot].recallLock = frame[7] == 'D' ? 0xff : 0x00;
    return Header('L');
  }
  if (command == "pprt") {
    if (slot == 1) return refused(10, "the fixed program's protection cannot change");
    if (!slots[slot].used) return empty();
    slots[slot].overwriteAllowed = frame[7] == 'E' ? 0xff : 0x00;
    return Header('W');
  }
  return refused(3, "unknown command");
}

void Processor::Record(FrameRecord record) {
  if (skipped_ > 0) {
    const std::string stray = std::to_string(skipped_) + " stray characters skipped before";
    record.note = record.note.empty() ? stray : stray + "; " + record.note;
    skipped_ = 0;
  }
  char time[32];
  // Microseconds are shown as milliseconds, zero-padded to eight characters: 520 becomes
  // "0000.520".
  std::snprintf(time, sizeof time, "%08.3f", static_cast<double>(record.atUs) / 1000.0);
  std::string line = std::string(time) + " < " + Summary(record.frame, 16);
  if (line.size() < 40) line.resize(40, ' ');
  line += " " + (record.command.empty() ? std::string("?") : record.command);
  if (record.slot >= 0) line += " " + Digits2(record.slot);
  line += record.reply.empty() ? std::string("  > no answer") : "  > " + Summary(record.reply, 14);
  if (!record.note.empty()) line += "  (" + record.note + ")";
  record.line = line;
  // The sink has to be called before the record is moved into the log.
  if (sink_) sink_(record);
  log_.push_back(std::move(record));
}

}  // namespace sim
