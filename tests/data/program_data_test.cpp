/*
 * Builds reply texts with ProgramText, has ParseProgramReply put them into one slot of a table,
 * and checks the stored fields as well as the list line ProgramLineText makes of them. Tables
 * prefilled with a marker byte show that a refused reply writes nothing and that a neighbouring
 * slot stays as it was. The error tests first fill a slot and then parse an error into it, since
 * what survives of the earlier record matters. HexPair and FixedText are tested by themselves at
 * the end.
 */
#include "data/program_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link/command_set.h"
#include "tests/data/program_text.h"

namespace {

using data::ProgramRecord;
using data::ProgramTable;
using testing_support::ProgramText;

devlink::CommandTable Commands() {
  devlink::CommandTable table{};
  devlink::BuildCommandTable(table);
  return table;
}

// A record whose every byte is 0xAB shows which fields a parse left alone.
ProgramTable Sentinel() {
  ProgramTable table;
  // sizeof takes in all the records only because the table holds them inline.
  std::memset(table.data(), 0xAB, sizeof table);
  return table;
}

// A name as the processor sends it: padded with blanks to 21 characters.
std::string P(const std::string& name) { return (name + std::string(21, ' ')).substr(0, 21); }

// The search for a terminator stops at kNameLength, because a name that fills its field may have
// none.
std::string Name(const ProgramRecord& r) {
  return std::string(r.programName, ::strnlen(r.programName, data::kNameLength));
}

TEST(ParseProgramReply, TurnsRepliesIntoRecordsAndLines) {
  const auto commands = Commands();
  ProgramText protectedProgram{.number = 7, .overwriteAllowed = 0, .name = "Hall A"};
  ProgramText lockedFree{.number = 7, .recallLock = 0xff, .overwriteAllowed = 0xff, .name = "B"};
  ProgramText plain{.number = 7, .overwriteAllowed = 0xff, .name = "C"};
  ProgramText notUsed{.number = 3, .notUsed = 0xff, .name = "Still named"};
  ProgramText fullName{.number = 9, .name = "ABCDEFGHIJKLMNOPQRSTU"};
  std::string zeroName = ProgramText{.number = 4}.PinfgetReply();
  // The header takes 11 characters and the ten status pairs 20, so the name starts at index 31.
  zeroName[31] = '\0';
  std::string upperHex = ProgramText{.number = 0x2a}.PinfgetReply();
  // Index 11 is the first status pair, the program number; the number in the header stays 042.
  upperHex.replace(11, 2, "2A");
  std::string noDigits = ProgramText{.number = 5}.PinfgetReply();
  noDigits.replace(11, 2, "zz");

  struct Case {
    const char* what;
    std::string reply;
    int result;
    int programNumber;
    std::string line;
  };
  const Case cases[] = {
      {"pinfget of any ID", protectedProgram.PinfgetReply(42), 1, 7, " 03 :   : P :" + P("Hall A")},
      {"pdatget", protectedProgram.PdatgetReply(), 1, 7, " 03 :   : P :" + P("Hall A")},
      {"lock without protection", lockedFree.PinfgetReply(), 1, 7, " 03 : L :   :" + P("B")},
      {"neither", plain.PinfgetReply(), 1, 7, " 03 :   :   :" + P("C")},
      {"second pair ff", notUsed.PinfgetReply(), 1, 3, " 03 : ( not used )"},
      {"21-character name", fullName.PinfgetReply(), 1, 9, " 03 :   :   :ABCDEFGHIJKLMNOPQRSTU"},
      {"name starting with zero", zeroName, 1, 4, " 03 :   :   :"},
      {"upper-case pair", upperHex, 1, 0x2a, " 03 :   :   :" + P("Program")},
      {"pair without digits", noDigits, 1, 0, " 03 :   :   :" + P("Program")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramTable table = Sentinel();
    // The slot is always 3, whatever number the reply carries: the line's " 03" comes from the
    // slot index, while programNumber comes from the first status pair.
    EXPECT_EQ(data::ParseProgramReply(c.reply, commands, table, 3), c.result);
    EXPECT_EQ(table[3].programNumber, c.programNumber);
    EXPECT_EQ(data::ProgramLineText(3, table[3]), c.line);
    EXPECT_EQ(table[2].programNumber, 0xAB) << "a neighbour changed";
  }
}

TEST(ParseProgramReply, KeepsTheExtraStatusAndInformation) {
  ProgramTable table{};
  ProgramText p{.number = 12, .name = "N", .info = "Info text"};
  ASSERT_EQ(data::ParseProgramReply(p.PdatgetReply(), Commands(), table, 12), 1);
  // The six pairs that follow number, not used, recall lock and overwrite in ProgramText's data.
  const uint8_t extra[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0xa6};
  EXPECT_EQ(std::memcmp(table[12].extraStatus, extra, 6), 0);
  // The information fills all 256 bytes, blanks included, so it is read by length and not up to a
  // terminator.
  EXPECT_EQ(std::string(table[12].infoText, 256), (p.info + std::string(256, ' ')).substr(0, 256));
  EXPECT_EQ(Name(table[12]), "N" + std::string(20, ' '));
}

TEST(ParseProgramReply, RefusesRepliesThatDoNotFitTheirLetter) {
  const auto commands = Commands();
  ProgramText p{.number = 6};
  std::string iWithQCount = p.PinfgetReply();
  iWithQCount.replace(7, 4, "1019");
  std::string qWithICount = p.PdatgetReply();
  qWithICount.replace(7, 4, "0297");
  std::string notANumber = p.PinfgetReply();
  notANumber.replace(7, 4, "x297");
  std::string otherLetter = p.PinfgetReply();
  otherLetter[3] = 'X';
  for (const std::string& reply : {iWithQCount, qWithICount, notANumber, otherLetter}) {
    ProgramTable table = Sentinel();
    const ProgramTable before = table;
    EXPECT_EQ(data::ParseProgramReply(reply, commands, table, 6), data::kReplyUnusable)
        << reply.substr(0, 11);
    // The whole table is compared, so a refusal that had already written some field of any slot
    // would show.
    EXPECT_EQ(std::memcmp(&table, &before, sizeof table), 0) << reply.substr(0, 11);
  }
}

// Only the errors that say the slot holds no program make it free; any other error leaves the
// record as it was, since the processor may well hold the program.
TEST(ParseProgramReply, OnlyANoProgramErrorMarksTheSlotNotUsed) {
  const struct {
    const char* reply;
    int result;
  } cases[] = {
      {"(07e11", data::kReplyNoProgram}, {"(07e16", data::kReplyNoProgram},
      {"(07e17", data::kReplyNoProgram}, {"(07e00", data::kReplyUnusable},
      {"(07e02", data::kReplyUnusable},  {"(07e10", data::kReplyUnusable},
      {"(07e13", data::kReplyUnusable},  {"(07e30", data::kReplyUnusable},
      {"(07e1x", data::kReplyUnusable},  {"(07e", data::kReplyUnusable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    ProgramTable table{};
    // The slot is filled first, to give the error something to keep or to mark.
    ASSERT_EQ(data::ParseProgramReply(ProgramText{.number = 8, .name = "Kept"}.PinfgetReply(),
                                      Commands(), table, 8),
              data::kReplyFilled);
    EXPECT_EQ(data::ParseProgramReply(c.reply, Commands(), table, 8), c.result);
    // Even a no-program error leaves the number and name in the record; only the list line changes
    // to "( not used )".
    EXPECT_EQ(table[8].programNumber, 8);
    EXPECT_EQ(Name(table[8]).substr(0, 4), "Kept");
    EXPECT_EQ(data::ProgramLineText(8, table[8]), c.result == data::kReplyNoProgram
                                                      ? " 08 : ( not used )"
                                                      : " 08 :   :   :" + P("Kept"));
  }
}

TEST(ParseProgramReply, ShortReplyParsesMissingFieldsAsZero) {
  ProgramTable table = Sentinel();
  // The count says 297, but only four status pairs follow the 11-character header. The reply is
  // still accepted, and the fields beyond its end become 0 instead of keeping the 0xAB marker.
  EXPECT_EQ(data::ParseProgramReply("(00I0070297070000ff", Commands(), table, 7), 1);
  EXPECT_EQ(table[7].programNumber, 7);
  EXPECT_EQ(table[7].notUsed, 0);
  EXPECT_EQ(table[7].overwriteAllowed, 0xff);
  EXPECT_EQ(table[7].extraStatus[0], 0);
  EXPECT_EQ(table[7].programName[0], '\0');
  EXPECT_EQ(table[7].infoText[255], '\0');
  EXPECT_EQ(data::ParseProgramReply("(0", Commands(), table, 7), data::kReplyUnusable);
}

TEST(HexPair, ReadsLeadingHexadecimalDigits) {
  EXPECT_EQ(data::HexPair("ff"), 255);
  EXPECT_EQ(data::HexPair("0c"), 12);
  // Reading stops at the first character that is no digit: "5x" gives 5, and "x5" gives 0.
  EXPECT_EQ(data::HexPair("5x"), 5);
  EXPECT_EQ(data::HexPair("x5"), 0);
  EXPECT_EQ(data::HexPair(""), 0);
}

TEST(FixedText, KeepsTheTerminatorAndForgetsLongerEarlierText) {
  // Four bytes hold three characters and the terminator, so "abcdef" is cut to "abc".
  data::FixedText<4> text;
  text.Assign("abcdef");
  EXPECT_EQ(text.Text(), "abc");
  text.Assign(std::string_view("x\0yz", 4));
  EXPECT_EQ(text.Text(), "x");
  // This byte would be 'c' if the earlier text were not cleared, or 'y' if copying went on past
  // the zero byte.
  EXPECT_EQ(text.bytes[2], '\0');
}

}  // namespace
