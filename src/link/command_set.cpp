#include "link/command_set.h"

#include <cstdio>
#include <cstring>

#include "link/serial_port.h"

namespace devlink {

namespace {

// The constants of the protocol. The descriptions are short Japanese labels in Shift-JIS, as the
// table has always carried them; nothing reads them.
constexpr CommandEntry kCommands[kCommandCount] = {
    // 0 hello: communication check
    {0, "hello", 8, 100, "hello.kx~", "\x92\xca\x90\x4d\x8a\x6d\x94\x46"},
    // 1 bye: end of communication
    {0, "bye", 6, 20, "bye.kx~", "\x92\xca\x90\x4d\x8f\x49\x97\xb9"},
    // 2 plock: panel operation lock: set
    {0, "CD", 4, 100, "plock.kx~",
     "\x83\x70\x83\x6c\x83\x8b\x91\x80\x8d\xec\x83\x8d\x83\x62\x83\x4e\x90\xdd\x92\xe8"},
    // 3 aplock: panel operation lock: release
    {0, "CE", 4, 100, "aplock.kx~",
     "\x83\x70\x83\x6c\x83\x8b\x91\x80\x8d\xec\x83\x8d\x83\x62\x83\x4e\x89\xf0\x8f\x9c"},
    // 4 ver: software version request
    {0, "A", 20, 100, "ver.kx~",
     "\x83\x5c\x83\x74\x83\x67\x83\x45\x83\x46\x83\x41\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x97"
     "\x76\x8b\x81"},
    // 5 paredt: current program: parameter value change
    {1, "$", 7, 100, "paredt.kx~",
     "\x83\x4a\x83\x8c\x83\x93\x83\x67\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x81\x40\x83\x70\x83"
     "\x89\x83\x81\x81\x5b\x83\x5e\x92\x6c\x95\xcf\x8d\x58"},
    // 6 pargiv: current program: parameter value request
    {1, "%", 22, 100, "pargiv.kx~",
     "\x83\x4a\x83\x8c\x83\x93\x83\x67\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x81\x40\x83\x70\x83"
     "\x89\x83\x81\x81\x5b\x83\x5e\x92\x6c\x97\x76\x8b\x81"},
    // 7 cpinf: current program: update state request
    {0, "N", 5, 100, "cpinf.kx~",
     "\x83\x4a\x83\x8c\x83\x93\x83\x67\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x81\x40\x8d\x58\x90"
     "\x56\x8f\xf3\x91\xd4\x97\x76\x8b\x81"},
    // 8 recall: program recall (RECALL)
    {1, "R", 7, 100, "recall.kx~",
     "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x83\x8a\x83\x52\x81\x5b\x83\x8b\x81\x69\x82\x71\x82"
     "\x64\x82\x62\x82\x60\x82\x6b\x82\x6b\x81\x6a"},
    // 9 store: program store (STORE)
    {1, "S", 7, 100, "store.kx~",
     "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x83\x58\x83\x67\x83\x41\x81\x69\x82\x72\x82\x73\x82"
     "\x6e\x82\x71\x82\x64\x81\x6a"},
    // 10 pgdell: program delete
    {1, "G", 4, 100, "pgdell.kx~", "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x8d\xed\x8f\x9c"},
    // 11 pdatget: program data request
    {1, "Q", 1030, 200, "pdatget.kx~",
     "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x83\x66\x81\x5b\x83\x5e\x97\x76\x8b\x81"},
    // 12 pdatset: program data set
    {1, "P", 6, 100, "pdatset.kx~",
     "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x83\x66\x81\x5b\x83\x5e\x90\xdd\x92\xe8"},
    // 13 pinfget: program information data request
    {1, "I", 308, 200, "pinfget.kx~",
     "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x8f\xee\x95\xf1\x83\x66\x81\x5b\x83\x5e\x97\x76\x8b"
     "\x81"},
    // 14 pinfset: program information data set
    {1, "J", 8, 100, "pinfset.kx~",
     "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x8f\xee\x95\xf1\x83\x66\x81\x5b\x83\x5e\x90\xdd\x92"
     "\xe8"},
    // 15 rcallr: program recall lock: operation allowed
    {1, "L000E", 4, 100, "rcallr.kx~",
     "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x83\x8a\x83\x52\x81\x5b\x83\x8b\x83\x8d\x83\x62\x83"
     "\x4e\x81\x40\x91\x80\x8d\xec\x8b\x96\x89\xc2"},
    // 16 rcallr: program recall lock: operation not allowed
    {1, "L000D", 4, 100, "rcallr.kx~",
     "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x83\x8a\x83\x52\x81\x5b\x83\x8b\x83\x8d\x83\x62\x83"
     "\x4e\x81\x40\x91\x80\x8d\xec\x95\x73\x8b\x96\x89\xc2"},
    // 17 pprt: program protect: overwrite allowed
    {1, "W000E", 4, 100, "pprt.kx~",
     "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x83\x76\x83\x8d\x83\x65\x83\x4e\x83\x67\x81\x40\x8f"
     "\xe3\x8f\x91\x82\xab\x8b\x96\x89\xc2"},
    // 18 pprt: program protect: overwrite not allowed
    {1, "W000D", 4, 100, "pprt.kx~",
     "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x83\x76\x83\x8d\x83\x65\x83\x4e\x83\x67\x81\x40\x8f"
     "\xe3\x8f\x91\x82\xab\x95\x73\x8b\x96\x89\xc2"},
    // 19 devinfget: device information request
    {0, "X", 260, 200, "devinfget.kx~",
     "\x83\x66\x83\x6f\x83\x43\x83\x58\x8f\xee\x95\xf1\x97\x76\x8b\x81"},
    // 20 devinfset: device information set
    {1, "Y", 4, 100, "devinfset.kx~",
     "\x83\x66\x83\x6f\x83\x43\x83\x58\x8f\xee\x95\xf1\x90\xdd\x92\xe8"},
    // 21 levon: level information transmission start
    {0, "ME", 4, 20, "levon.kx~",
     "\x83\x8c\x83\x78\x83\x8b\x8f\xee\x95\xf1\x91\x97\x90\x4d\x8a\x4a\x8e\x6e"},
    // 22 levoff: level information transmission stop
    {0, "MD", 4, 20, "levoff.kx~",
     "\x83\x8c\x83\x78\x83\x8b\x8f\xee\x95\xf1\x91\x97\x90\x4d\x92\xe2\x8e\x7e"},
    // 23 plockinf: panel operation lock state request
    {0, "K", 5, 20, "plockinf.kx~",
     "\x83\x70\x83\x6c\x83\x8b\x91\x80\x8d\xec\x83\x8d\x83\x62\x83\x4e\x8f\xf3\x91\xd4\x97\x76\x8b"
     "\x81"},
};

bool IsLockOrProtect(int command) {
  return command >= cmd::rcallrAllow && command <= cmd::pprtForbid;
}

std::string Header(const CommandEntry& entry, int deviceId) {
  char id[16];
  std::snprintf(id, sizeof id, "(%02d", deviceId);
  return std::string(id) + entry.code;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void BuildCommandTable(CommandTable& table) {
  for (int i = 0; i < kCommandCount; ++i) {
    // Copy field by field from a zeroed entry so the characters after each terminator are zero
    // whatever the table held before.
    CommandEntry entry{};
    entry.hasArgs = kCommands[i].hasArgs;
    std::memcpy(entry.code, kCommands[i].code, sizeof entry.code);
    entry.replyLength = kCommands[i].replyLength;
    entry.waitTicks = kCommands[i].waitTicks;
    std::memcpy(entry.name, kCommands[i].name, sizeof entry.name);
    std::memcpy(entry.description, kCommands[i].description, sizeof entry.description);
    table[i] = entry;
  }
}

std::string BuildFrame(const CommandTable& table, int command, int deviceId,
                       const CommandArgs& args) {
  const CommandEntry& entry = table.at(command);
  std::string frame = Header(entry, deviceId);
  if (entry.hasArgs != 1) return frame;

  switch (command) {
    case cmd::paredt:
      frame += args.Param1 + args.Param2;
      break;
    case cmd::pargiv:
      frame += args.Param1 + args.Param3 + args.Param4;
      break;
    case cmd::recall:
    case cmd::store:
    case cmd::pgdell:
    case cmd::pdatget:
    case cmd::pinfget:
      frame += args.ProgramNo;
      break;
    case cmd::pdatset:
      frame += args.ProgramNo + args.Data;
      break;
    case cmd::pinfset:
      frame += args.ProgramNo + args.Param1 + args.Info;
      break;
    case cmd::devinfset:
      frame += args.Info;
      break;
    default:
      if (IsLockOrProtect(command)) {
        // The program number travels inside the code: it replaces the "000" after the letter.
        for (std::size_t i = 0; i < 3 && i < args.Param1.size() && 4 + i < frame.size(); ++i)
          frame[4 + i] = args.Param1[i];
      }
      break;
  }
  return frame;
}

PortResult WriteFrame(CSerialPort& port, const CommandTable& table, int command, int deviceId,
                      const CommandArgs& args) {
  const std::string frame = BuildFrame(table, command, deviceId, args);
  return port.Write(frame.data(), static_cast<int>(frame.size()));
}

namespace {
std::string ThreeDigits(int program) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", program);
  return text;
}
}  // namespace

CommandArgs ProgramArgs(int program) {
  CommandArgs args;
  args.ProgramNo = ThreeDigits(program);
  return args;
}

CommandArgs LockArgs(int program) {
  CommandArgs args;
  args.Param1 = ThreeDigits(program);
  return args;
}

CommandArgs DataArgs(int program, std::string data) {
  CommandArgs args = ProgramArgs(program);
  args.Data = std::move(data);
  return args;
}

CommandArgs InfoArgs(std::string info) {
  CommandArgs args;
  args.Info = std::move(info);
  return args;
}

int CheckReply(const char* reply, const CommandTable& table, int command, int deviceId) {
  if (reply[3] == 'e') return ErrorReplyNumber({reply, 6});
  const CommandEntry& entry = table.at(command);
  const std::string expected = Header(entry, deviceId);
  if (command == cmd::hello || command == cmd::bye) {
    // The echo must be the frame itself, all of it. The reply is zero-terminated, so a shorter
    // reply differs at its terminator.
    const std::size_t n = static_cast<std::size_t>(entry.replyLength);
    return expected.size() == n && std::strncmp(reply, expected.c_str(), n) == 0 ? 0 : -1;
  }
  return std::strncmp(reply, expected.c_str(), 4) == 0 ? 0 : -1;
}

int ErrorReplyNumber(std::string_view reply) {
  if (reply.size() < 4 || reply[3] != 'e') return 0;
  const auto digit = [&reply](std::size_t i) { return i < reply.size() && IsDigit(reply[i]); };
  if (!digit(4) || !digit(5)) return kErrorReplyNotNumber;
  const int number = (reply[4] - '0') * 10 + (reply[5] - '0');
  return number == 0 ? kErrorReplyZero : number;
}

bool SaysNoProgram(int errorNumber) {
  return errorNumber == 11 || errorNumber == 16 || errorNumber == 17;
}

int DeviceErrorText(int number, std::string& out) {
  switch (number) {
    case 0:
    case kErrorReplyZero:
      out = "ID_No is wrong";
      return 1;
    case 2:
      out = "The argument of the command is wrong.";
      return 1;
    case 3:
      out = "The command is wrong.";
      return 1;
    case 10:
      out = "The program number that I sent is wrong.  ";
      return 1;
    case 11:
      out = "The program of the number is not effective.";
      return 1;
    case 12:
      out = "There is not the space of new storing.";
      return 1;
    case 13:
      out = "The program is protected.";
      return 1;
    case 14:
      out =
          "It is not able to store it as a normal program because the present program is "
          "special.";
      return 1;
    case 15:
      out =
          "It is not able to store it as a special program because the present program is "
          "normal.";
      return 1;
    case 16:
      out = "The program of the number is not effective.[Noraml]";
      return 1;
    case 17:
      out = "The program of the number is not effective.[Special]";
      return 1;
    case 20:
      out = "It was designated the parameter index that is not effective.";
      return 1;
    case 21:
      out = "It was designated the parameter value that is not effective.";
      return 1;
    case 22:
      out = "The range of the parameter value is not effective.";
      return 1;
    case 23:
      out = "Index is wrong.";
      return 1;
    case 24:
      out = "The value of the parameter that was designated is not able to change it. ";
      return 1;
    case 30:
      out = "There was injustice data in the data that received it.";
      return 1;
    default:
      out = "Non Err Code.";
      return 0;
  }
}

}  // namespace devlink
