/*
 * Pins down the text protocol spoken to the device, from the command table to the wording of its
 * errors. The table is built first, and both the frame builder and the reply check take it as
 * input along with a command index and a device ID. A reply is judged as 0 for good, -1 for a
 * mismatch, or an error number, and such a number is what the error text function turns into a
 * message. The expected values are written out here by hand, so a change to the protocol constants
 * has to be made here too.
 */
#include "link/command_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace devlink {
namespace {

// One row of the expected table. `index` is the position in CommandTable, and `name` leaves out
// the ending that the test adds before comparing.
struct Expected {
  int index;
  const char* name;
  const char* code;
  int hasArgs;
  int replyLength;
  int waitTicks;
};

// Names repeat (15 and 16 are both "rcallr"), so only the index tells such commands apart. The
// test walks these rows, not the built table, so a new command is checked only once it has a row
// here.
constexpr Expected kTable[] = {
    {0, "hello", "hello", 0, 8, 100},   {1, "bye", "bye", 0, 6, 20},
    {2, "plock", "CD", 0, 4, 100},      {3, "aplock", "CE", 0, 4, 100},
    {4, "ver", "A", 0, 20, 100},        {5, "paredt", "$", 1, 7, 100},
    {6, "pargiv", "%", 1, 22, 100},     {7, "cpinf", "N", 0, 5, 100},
    {8, "recall", "R", 1, 7, 100},      {9, "store", "S", 1, 7, 100},
    {10, "pgdell", "G", 1, 4, 100},     {11, "pdatget", "Q", 1, 1030, 200},
    {12, "pdatset", "P", 1, 6, 100},    {13, "pinfget", "I", 1, 308, 200},
    {14, "pinfset", "J", 1, 8, 100},    {15, "rcallr", "L000E", 1, 4, 100},
    {16, "rcallr", "L000D", 1, 4, 100}, {17, "pprt", "W000E", 1, 4, 100},
    {18, "pprt", "W000D", 1, 4, 100},   {19, "devinfget", "X", 0, 260, 200},
    {20, "devinfset", "Y", 1, 4, 100},  {21, "levon", "ME", 0, 4, 20},
    {22, "levoff", "MD", 0, 4, 20},     {23, "plockinf", "K", 0, 5, 20},
};

// True when every character after the terminator of `field` is zero.
template <std::size_t N>
bool ZeroPadded(const char (&field)[N]) {
  // strnlen gives N when the field holds no terminator, and such a field fails. Otherwise each
  // byte from the terminator to the end must be zero: for "CD" that is index 2 onwards.
  const std::size_t len = strnlen(field, N);
  if (len == N) return false;
  for (std::size_t i = len; i < N; ++i)
    if (field[i] != 0) return false;
  return true;
}

TEST(CommandTable, HoldsTheProtocolConstantsWithZeroPaddedTexts) {
  CommandTable table;
  std::memset(&table, 0x5a, sizeof table);  // a rebuild must not keep stale bytes
  BuildCommandTable(table);
  for (const Expected& e : kTable) {
    SCOPED_TRACE(e.index);
    const CommandEntry& entry = table[e.index];
    EXPECT_STREQ(entry.code, e.code);
    EXPECT_EQ(entry.hasArgs, e.hasArgs);
    EXPECT_EQ(entry.replyLength, e.replyLength);
    EXPECT_EQ(entry.waitTicks, e.waitTicks);
    // The stored name has a fixed ending, as in "hello.kx~". This comparison stops at the
    // terminator; what follows it is left to ZeroPadded.
    EXPECT_EQ(std::string(entry.name), std::string(e.name) + ".kx~");
    EXPECT_TRUE(ZeroPadded(entry.code));
    EXPECT_TRUE(ZeroPadded(entry.name));
    EXPECT_TRUE(ZeroPadded(entry.description));
    // The wording of the descriptions is left free; they only must not be empty.
    EXPECT_GT(std::strlen(entry.description), 0u);
  }
  CommandTable again;
  BuildCommandTable(again);
  BuildCommandTable(again);
  // One table began as 0x5a bytes and the other was built twice over uninitialised memory, so they
  // match only if the build sets every byte the same way, whatever was there before.
  EXPECT_EQ(std::memcmp(&table, &again, sizeof table), 0);
}

CommandTable Table() {
  CommandTable table;
  BuildCommandTable(table);
  return table;
}

// Each field has its own value, so a frame shows which fields went in and in what order:
// "(07%P1P3P4" has Param1, Param3 and Param4 but not Param2.
CommandArgs SampleArgs() {
  CommandArgs args;
  args.ProgramNo = "012";
  args.Param1 = "P1";
  args.Param2 = "P2";
  args.Param3 = "P3";
  args.Param4 = "P4";
  args.Data = "DATA";
  args.Info = "INFO";
  return args;
}

// All fields are filled for every command, so this also shows that commands without arguments
// ignore them: "ver" stays "(07A".
TEST(BuildFrame, EveryCommandForSeveralDevices) {
  const CommandTable table = Table();
  const CommandArgs args = SampleArgs();
  // Built for device 7; the other IDs differ only in the two digits after "(". A two-character
  // Param1 overwrites only the first two characters of the "000" of the lock and protect codes.
  const char* const framesFor07[kCommandCount] = {
      "(07hello",    "(07bye",  "(07CD",         "(07CE",    "(07A",     "(07$P1P2",
      "(07%P1P3P4",  "(07N",    "(07R012",       "(07S012",  "(07G012",  "(07Q012",
      "(07P012DATA", "(07I012", "(07J012P1INFO", "(07LP10E", "(07LP10D", "(07WP10E",
      "(07WP10D",    "(07X",    "(07YINFO",      "(07ME",    "(07MD",    "(07K",
  };
  for (int id : {1, 7, 12, 99}) {
    // Room for two digits and the terminator, which is enough for IDs up to 99.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02d", id);
    for (int c = 0; c < kCommandCount; ++c) {
      SCOPED_TRACE(testing::Message() << "device " << id << " command " << c);
      std::string expected = framesFor07[c];
      // Puts the ID over the "07" at positions 1 and 2: for device 1, "(07CD" becomes "(01CD".
      expected.replace(1, 2, digits);
      EXPECT_EQ(BuildFrame(table, c, id, args), expected);
    }
  }
}

// The number replaces the three zeros inside the code instead of being appended: "L000E" with
// "005" gives "L005E", and the last letter, E to allow or D to forbid, stays in place.
TEST(BuildFrame, LockAndProtectCarryTheProgramNumberInsideTheCode) {
  const CommandTable table = Table();
  struct Case {
    int command;
    int id;
    const char* param1;
    const char* frame;
  } cases[] = {
      {cmd::rcallrAllow, 7, "005", "(07L005E"},
      {cmd::rcallrAllow, 12, "000", "(12L000E"},
      {cmd::rcallrForbid, 1, "001", "(01L001D"},
      {cmd::pprtAllow, 12, "050", "(12W050E"},
      {cmd::pprtForbid, 99, "049", "(99W049D"},
      {cmd::pprtAllow, 7, "12345", "(07W123E"},  // only three characters are taken
      {cmd::rcallrAllow, 7, "", "(07L000E"},
  };
  for (const Case& c : cases) {
    CommandArgs args;
    args.Param1 = c.param1;
    EXPECT_EQ(BuildFrame(table, c.command, c.id, args), c.frame) << c.param1;
  }
}

TEST(BuildFrame, ExamplesOfTheProtocol) {
  const CommandTable table = Table();
  CommandArgs args;
  args.ProgramNo = "000";
  EXPECT_EQ(BuildFrame(table, cmd::pinfget, 7, args), "(07I000");
  // ProgramNo is still "000" from the frame before, yet it must not appear here or in the hello
  // frame.
  EXPECT_EQ(BuildFrame(table, cmd::plockinf, 99, args), "(99K");
  EXPECT_EQ(BuildFrame(table, cmd::hello, 1, args), "(01hello");
  // A long Info must go out uncut: 4 characters of header and code plus 256 make a frame of 260.
  args.Info = std::string(256, 'i');
  EXPECT_EQ(BuildFrame(table, cmd::devinfset, 7, args), "(07Y" + std::string(256, 'i'));
}

// "hello" and "bye" must be echoed whole, while the other commands here need only the first letter
// of their code: "(07L" answers "L000E". An error reply is recognised before the ID is compared,
// so "(55e11" gives 11 even when device 7 was asked.
TEST(CheckReply, JudgesHeadersEchoesAndErrorReplies) {
  const CommandTable table = Table();
  struct Case {
    const char* reply;
    int command;
    int id;
    int result;
  } cases[] = {
      {"(01hello", cmd::hello, 1, 0},
      {"(02hello", cmd::hello, 1, -1},  // another device
      {"(01hell", cmd::hello, 1, -1},   // short echo
      {"(01helloX", cmd::hello, 1, 0},  // nothing past the echo is compared
      {"(07bye", cmd::bye, 7, 0},
      {"(07by", cmd::bye, 7, -1},
      {"(07byx", cmd::bye, 7, -1},
      {"(99K1", cmd::plockinf, 99, 0},
      {"(99Kanything at all", cmd::plockinf, 99, 0},
      {"(99", cmd::plockinf, 99, -1},  // shorter than the header
      {"", cmd::plockinf, 99, -1},
      {"(98K1", cmd::plockinf, 99, -1},
      {"(07C", cmd::plock, 7, 0},  // both panel-lock commands answer with "C"
      {"(07C", cmd::aplock, 7, 0},
      {"(07L", cmd::rcallrAllow, 7, 0},
      {"(07L", cmd::rcallrForbid, 7, 0},
      {"(07W", cmd::pprtAllow, 7, 0},
      {"(07Q", cmd::pinfget, 7, -1},  // another command's letter
      {"(07I", cmd::pinfget, 7, 0},
      {"X07I", cmd::pinfget, 7, -1},
      // Error replies: the number, whatever the command and the ID.
      {"(07e13", cmd::pinfget, 7, 13},
      {"(07e13", cmd::hello, 7, 13},
      {"(55e11", cmd::pdatget, 7, 11},
      {"(07e99", cmd::pdatset, 7, 99},
      {"(07e00", cmd::pdatset, 7, kErrorReplyZero},  // never taken for a good reply
      {"(07e1x", cmd::pdatset, 7, kErrorReplyNotNumber},
      {"(07ex1", cmd::pdatset, 7, kErrorReplyNotNumber},
      {"(07e", cmd::pdatset, 7, kErrorReplyNotNumber},
  };
  for (const Case& c : cases) {
    // Larger than the longest reply in kTable (1030) and zeroed for each case, so a check that
    // looks beyond a short reply such as "(07e" finds zeros and not the remains of an earlier
    // case.
    char buffer[1040] = {};
    std::strcpy(buffer, c.reply);
    EXPECT_EQ(CheckReply(buffer, table, c.command, c.id), c.result) << '"' << c.reply << '"';
  }
}

// A known number returns 1 and sets its message, compared to the last character, trailing blanks
// of 10 and 24 included. Plain 0 and kErrorReplyZero share one message.
TEST(DeviceErrorText, EveryMessageExactly) {
  struct Case {
    int number;
    int result;
    const char* text;
  } cases[] = {
      {0, 1, "ID_No is wrong"},
      {kErrorReplyZero, 1, "ID_No is wrong"},
      {2, 1, "The argument of the command is wrong."},
      {3, 1, "The command is wrong."},
      {10, 1, "The program number that I sent is wrong.  "},
      {11, 1, "The program of the number is not effective."},
      {12, 1, "There is not the space of new storing."},
      {13, 1, "The program is protected."},
      {14, 1,
       "It is not able to store it as a normal program because the present program is special."},
      {15, 1,
       "It is not able to store it as a special program because the present program is normal."},
      {16, 1, "The program of the number is not effective.[Noraml]"},
      {17, 1, "The program of the number is not effective.[Special]"},
      {20, 1, "It was designated the parameter index that is not effective."},
      {21, 1, "It was designated the parameter value that is not effective."},
      {22, 1, "The range of the parameter value is not effective."},
      {23, 1, "Index is wrong."},
      {24, 1, "The value of the parameter that was designated is not able to change it. "},
      {30, 1, "There was injustice data in the data that received it."},
  };
  for (const Case& c : cases) {
    // The old content must be replaced, not kept or added to.
    std::string text = "stale";
    EXPECT_EQ(DeviceErrorText(c.number, text), c.result) << c.number;
    EXPECT_EQ(text, c.text) << c.number;
  }
  // Numbers in the gaps between the known ones and beyond both ends. They return 0 but still set a
  // text, so a caller has to tell them apart by the result.
  for (int number : {-1, 1, 4, 5, 9, 18, 19, 25, 29, 31, 99, kErrorReplyNotNumber, -1000}) {
    std::string text;
    EXPECT_EQ(DeviceErrorText(number, text), 0) << number;
    EXPECT_EQ(text, "Non Err Code.") << number;
  }
}

}  // namespace
}  // namespace devlink
