// The processor's command protocol: the 24 commands, how a command frame is built, how a reply is
// judged, and the processor's error messages.
//
// A frame is "(", the device ID as two digits, the command's code and, for some commands, argument
// texts; it has no terminator, line end or checksum. A reply starts with "(", two ID digits and one
// letter; an error reply is "(", two ID digits, "e" and a two-digit error number, such as "(07e13".
//
// Commands are named by their index in the table; `cmd::pinfget` is 13. Everything here is a pure
// function of the table, the device ID and the argument texts, except WriteFrame, which also
// writes. The namespace is devlink, not link: POSIX declares a function ::link in <unistd.h> (which
// GoogleTest and every tty program include), and a namespace of the same name cannot coexist with
// it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace devlink {

class CSerialPort;
struct PortResult;

// One command. Texts are zero-terminated and zero-filled after the terminator.
struct CommandEntry {
  int32_t hasArgs;       // 1: the frame builder appends arguments; 0: header and code alone
  char code[8];          // sent right after the device ID
  int32_t replyLength;   // characters of a complete reply, its 4-character header included
  int32_t waitTicks;     // receive ticks of 50 ms that an exchange waits for the first character
  char name[16];         // "<command>.kx~"; informational, never sent or shown
  char description[64];  // a Japanese label in Shift-JIS; informational, never sent or shown
};

constexpr int kCommandCount = 24;
using CommandTable = std::array<CommandEntry, kCommandCount>;

// Indices into the CommandTable. The two recall-lock and the two protect commands share a name
// and differ only in the last letter of their code: "E" allows, "D" forbids.
namespace cmd {
constexpr int hello = 0;
constexpr int bye = 1;
constexpr int plock = 2;
constexpr int aplock = 3;
constexpr int ver = 4;
constexpr int paredt = 5;
constexpr int pargiv = 6;
constexpr int cpinf = 7;
constexpr int recall = 8;
constexpr int store = 9;
constexpr int pgdell = 10;
constexpr int pdatget = 11;
constexpr int pdatset = 12;
constexpr int pinfget = 13;
constexpr int pinfset = 14;
constexpr int rcallrAllow = 15;   // "L000E"
constexpr int rcallrForbid = 16;  // "L000D"
constexpr int pprtAllow = 17;     // "W000E"
constexpr int pprtForbid = 18;    // "W000D"
constexpr int devinfget = 19;
constexpr int devinfset = 20;
constexpr int levon = 21;
constexpr int levoff = 22;
constexpr int plockinf = 23;
}  // namespace cmd

// Fills every field of all 24 entries; the result is always the same and needs no connection.
void BuildCommandTable(CommandTable& table);

// The argument texts a frame is built from. The sequence that sends a command sets them before it
// asks for the send, and leaves them alone until the frame is written: on the engine's delayed
// path that is a later timer tick.
struct CommandArgs {
  std::string ProgramNo = "000";  // three digits, "%03d"
  std::string Param1;  // for the lock and protect commands: a program number, three digits
  std::string Param2;
  std::string Param3;
  std::string Param4;
  std::string Data;  // program data text for pdatset
  std::string Info;  // 256 characters of device information for devinfset
};

// The arguments of the commands that name a program or carry data, formatted as the frame builder
// takes them: a program number as three digits ("%03d").
CommandArgs ProgramArgs(int program);                 // ProgramNo: recall, pgdell, pdatget, pinfget
CommandArgs LockArgs(int program);                    // Param1: rcallr, pprt
CommandArgs DataArgs(int program, std::string data);  // ProgramNo and Data: pdatset
CommandArgs InfoArgs(std::string info);               // Info: devinfset

// The frame of `command` for `deviceId` ("(%02d" + code + arguments). The lock and protect
// commands (15 to 18) append nothing: the first three characters of Param1 overwrite the "000" at
// positions 4 to 6; a shorter Param1 overwrites only as many as it has.
std::string BuildFrame(const CommandTable& table, int command, int deviceId,
                       const CommandArgs& args);

// Builds the frame and writes it in one call: the port's result of the write; shows nothing and
// changes nothing else.
PortResult WriteFrame(CSerialPort& port, const CommandTable& table, int command, int deviceId,
                      const CommandArgs& args);

// Error-reply numbers that cannot come from two decimal digits. "e00" is an error reply, yet 0 is
// the value of a good reply; it is reported as kErrorReplyZero so that no caller takes it for good
// (its text is that of 0). Two characters after "e" that are not both digits give
// kErrorReplyNotNumber, which has no message.
constexpr int kErrorReplyZero = 100;
constexpr int kErrorReplyNotNumber = 101;

// Judges the zero-terminated reply in `reply` (at least 6 readable characters) against `command`:
//  - position 3 is "e": an error reply; returns its number (the ID is not compared), never 0;
//  - hello and bye: 0 when the reply repeats the frame exactly, else -1;
//  - every other command: 0 when the first 4 characters are "(", the two ID digits and the first
//    letter of the code, else -1. Nothing past position 3 is looked at.
int CheckReply(const char* reply, const CommandTable& table, int command, int deviceId);

// The error number of an error reply ("e" at position 3 of `reply`), as CheckReply reports it;
// 0 when `reply` is no error reply.
int ErrorReplyNumber(std::string_view reply);

// Whether a processor error says that the slot asked for holds no program ("…is not effective…":
// 11, 16, 17). Every other error to a program read is a failed read: the slot may well hold one.
bool SaysNoProgram(int errorNumber);

// Writes the message of a processor error number into `out`: 1 for a known number, 0 and
// "Non Err Code." for any other. kErrorReplyZero has the message of 0.
int DeviceErrorText(int number, std::string& out);

}  // namespace devlink
