// Exchange: how one command's exchange with the processor ended, handed to the step that waits
// for it as a value.
//
// The engine gathers the reply into its own buffer and judges it against the command it sent; a
// step sees only this: the end (a good reply, a refusal with the processor's error number, a
// reply of another kind, no reply, a line that has gone), the characters received, and the
// payload fields of the replies the tool reads. The payload offsets of the replies live here and
// nowhere else. The view of the characters is valid until the next exchange begins.
#pragma once

#include <cstddef>
#include <string_view>

namespace devlink {

enum class ExchangeEnd {
  Good,        // the whole reply of the command sent
  Refused,     // an error reply; `error` holds its number (never 0: "e00" is kErrorReplyZero)
  WrongReply,  // a complete reply, but not with the header of the command sent
  NoReply,     // nothing usable in time: silence, a reply cut short, one not beginning with "("
  LineLost,    // the line itself has gone (an adapter unplugged, a connection closed)
};

// Characters of a program reply before its payload: "(", ID, letter, 3 characters, 4-digit count.
constexpr std::size_t kProgramPayloadAt = 11;
// devinfget: the device information.
constexpr std::size_t kDeviceInfoAt = 4;
constexpr std::size_t kDeviceInfoLength = 256;
// plockinf: the panel-lock state ("E" not locked, "D" locked).
constexpr std::size_t kPanelLockAt = 4;
// pdatset: the number the processor stored the program under, three digits.
constexpr std::size_t kStoredNumberAt = 4;

struct Exchange {
  int command = 0;  // the command whose reply this is (or was awaited)
  ExchangeEnd end = ExchangeEnd::NoReply;
  int error = 0;           // the processor's error number when Refused, else 0
  std::string_view reply;  // every character received, zero bytes included
  // Characters that came beyond a complete reply in the read that completed it (0 when none or
  // when no complete reply came). A reply is complete once its length is in, so a character of
  // line noise inside it pushes its last one out here: a reply with a surplus is not to be taken
  // as it is.
  std::size_t surplus = 0;

  bool Good() const { return end == ExchangeEnd::Good; }
  // A complete reply came: good, refused or of another kind.
  bool Answered() const {
    return end == ExchangeEnd::Good || end == ExchangeEnd::Refused ||
           end == ExchangeEnd::WrongReply;
  }
  // The processor's refusal, as CheckReply gives it: its error number, -1 for a reply of
  // another kind, 0 for a good reply.
  int Check() const { return end == ExchangeEnd::Refused ? error : Good() ? 0 : -1; }

  // The 256 characters of device information of a devinfget reply (fewer when it is short).
  std::string_view DeviceInformation() const { return Field(kDeviceInfoAt, kDeviceInfoLength); }
  // The panel-lock state of a plockinf reply; zero when the reply is too short.
  char PanelLockState() const { return kPanelLockAt < reply.size() ? reply[kPanelLockAt] : '\0'; }
  // The number a pdatset reply reports the program stored under; 0 when it carries none.
  int StoredProgramNumber() const {
    int number = 0;
    for (char c : Field(kStoredNumberAt, 3)) {
      if (c < '0' || c > '9') break;
      number = number * 10 + (c - '0');
    }
    return number;
  }
  // The reply without its surplus.
  std::string_view Complete() const { return reply.substr(0, reply.size() - surplus); }
  // The payload of a pdatget or pinfget reply: what follows its 11-character header.
  std::string_view ProgramPayload() const { return Field(kProgramPayloadAt, reply.size()); }

 private:
  std::string_view Field(std::size_t at, std::size_t length) const {
    return at < reply.size() ? reply.substr(at, length) : std::string_view();
  }
};

}  // namespace devlink
