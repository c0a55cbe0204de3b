/*
 * Builds PC sides and file texts in memory, turns one into the other with the backup writer and
 * reader, and compares the results; no file on disk is involved. ProgramText supplies the program
 * lines, and Side gives a PC side its reader and list text. A read fills two things for a slot,
 * the raw text in `blocks` and the parsed record in `table`, so many tests check both. Later tests
 * feed the reader hand-made, overlong, short and cut-off input, and the last one checks the
 * single-program file, which has its own header.
 */
#include "data/backup_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "data/program_file.h"
#include "link/command_set.h"
#include "tests/data/program_text.h"

namespace {

using data::BackupReadResult;
using testing_support::ProgramText;

// One PC side, with the reader and the list text of a slot.
struct Side : data::PcSide {
  // The side passes itself as the destination, so what it held before the read is still there
  // wherever the reader assigns nothing; several tests depend on that.
  BackupReadResult Read(std::string_view bytes) { return data::ReadBackupBytes(bytes, *this); }
  // Formats the parsed record, not the block, so a wrong line points to the parsing even where the
  // block's text is right.
  std::string Line(int i) const { return data::ProgramLineText(i, table[i]); }
};

// Returned as a std::string so that the tests can join literals to it with +.
std::string Header() { return data::kBackupHeader; }

// The second side starts with a panel lock of its own, so the read has to replace that value, in
// the last case even with an empty one.
TEST(BackupFile, WrittenThenReadBackGivesTheSamePcSide) {
  struct Case {
    const char* what;
    const char* lock;
    bool emptyBlockZero;
  };
  // "D" stands for a locked panel and "E" for an unlocked one; the third case has neither, and
  // leaves slot 00 without data.
  for (const Case& c : {Case{"locked", "D", false}, Case{"unlocked", "E", false},
                        Case{"no panel lock, empty 00", "", true}}) {
    SCOPED_TRACE(c.what);
    Side original;
    const ProgramText p0{.number = 7, .name = "Current"};
    const ProgramText p1{.number = 1, .recallLock = 0xff, .name = "Fixed"};
    const ProgramText p12{.number = 12, .overwriteAllowed = 0, .name = "Hall 12", .info = "Big"};
    const ProgramText p50{.number = 50, .name = "The last slot"};
    // The line feed is part of what the reader stores. Without it here the block read back would
    // be one character longer than the original.
    if (!c.emptyBlockZero) original.blocks[0].Assign(p0.Data() + '\n');
    original.blocks[1].Assign(p1.Data() + '\n');
    original.blocks[12].Assign(p12.Data() + '\n');
    original.blocks[50].Assign(p50.Data() + '\n');
    original.panelLock.Assign(c.lock);
    original.deviceInfo.Assign("KXR-D700 Ver 2.00 / stage left");

    const std::string bytes = data::BackupFileBytes(original);
    Side back;
    back.panelLock.Assign("E");  // whatever was there before
    ASSERT_EQ(back.Read(bytes), BackupReadResult::Read);

    // Covers the slots that were never filled as well: they have to come back empty, not with a
    // neighbour's text.
    for (int i = 0; i < data::kProgramCount; ++i) {
      EXPECT_EQ(back.blocks[i].Text(), original.blocks[i].Text()) << "block " << i;
    }
    EXPECT_EQ(back.panelLock.Text(), c.lock);
    EXPECT_EQ(back.deviceInfo.Text(), original.deviceInfo.Text());
    // The P comes from `overwriteAllowed` being 0. The name is padded to 21 characters: 7 for
    // "Hall 12" and 14 blanks.
    EXPECT_EQ(back.Line(12), " 12 :   : P :Hall 12              ");
    EXPECT_EQ(back.Line(1), " 01 : L :   :Fixed                ");
    EXPECT_EQ(back.Line(2), " 02 : ( not used )");
    EXPECT_EQ(back.Line(50), " 50 :   :   :The last slot        ")
        << "the line of program 50, the last one, was not read";
    EXPECT_EQ(std::string(back.table[12].infoText, 3), "Big");
    if (c.emptyBlockZero) {
      // "--", 1019 zero bytes and a line feed: the slot reads back empty.
      EXPECT_EQ(bytes.substr(18, 2), "--");
      // The header takes 18 characters and "--" two, so the data starts at 20 and its line feed is
      // at 20 + 1019 = 1039. The zero bytes take as much room as a real program's data.
      EXPECT_EQ(bytes.substr(20, 1019), std::string(1019, '\0'));
      EXPECT_EQ(bytes[1039], '\n');
      EXPECT_TRUE(back.blocks[0].Empty());
      EXPECT_EQ(back.Line(0), " 00 : ( not used )") << "no data, so no program";
    } else {
      // Slot 00 keeps the number found in its text, 7, and not the index of the slot.
      EXPECT_EQ(back.table[0].programNumber, 7);
    }
  }
}

// These blocks are stored without a line feed, yet each program line in the expected file ends
// with one: the writer supplies it.
TEST(BackupFile, LayoutOfTheWrittenFile) {
  Side side;
  side.blocks[5].Assign(ProgramText{.number = 6}.Data());  // the pair does not match slot 5
  side.blocks[0].Assign(ProgramText{.number = 6}.Data());  // slot 00 is written anyway
  side.blocks[12].Assign(ProgramText{.number = 12}.Data());
  side.panelLock.Assign("E");
  side.deviceInfo.Assign("Info");
  const std::string bytes = data::BackupFileBytes(side);
  // Slot 00 comes first behind "--", then slot 12; slot 5 leaves no trace. The device information
  // ends the file just as it was stored, with no line feed added.
  const std::string expected = Header() + "--" + ProgramText{.number = 6}.Data() + "\n" +
                               ProgramText{.number = 12}.Data() + "\n" +
                               "PanelLock Information\nPanel Lock = No\nDevice Information\nInfo";
  EXPECT_EQ(bytes, expected);
}

// The version after the tenth character plays no part, so 9.99 is accepted. "KXR-D700B" with its
// line feed is also ten characters long, but the tenth differs.
TEST(BackupFile, HeaderCheckComparesTheFirstTenCharacters) {
  const std::pair<std::string, BackupReadResult> cases[] = {
      {"KXR-D700BUVER9.99\n", BackupReadResult::Read},
      {"KXR-D700BU", BackupReadResult::Read},
      {"KXR-D700BX\n", BackupReadResult::NotBackupFile},
      {"KXR-D700B\n", BackupReadResult::NotBackupFile},
      {"", BackupReadResult::NotBackupFile},
  };
  for (const auto& [bytes, result] : cases) {
    Side side;
    side.deviceInfo.Assign("untouched");
    EXPECT_EQ(side.Read(bytes), result) << bytes;
    // A refused file must leave the side as it was, so a wrong choice of file does not cost the
    // user the device information already held.
    if (result != BackupReadResult::Read) {
      EXPECT_EQ(side.deviceInfo.Text(), "untouched");
    }
  }
}

// The programs are out of order, one number is not hexadecimal, and "33" is 51 in hexadecimal, one
// past the last slot, 50. None of this stops the read.
TEST(BackupFile, ReadsHandMadeFilesLeniently) {
  const std::string p3 = ProgramText{.number = 3, .name = "First"}.Data();
  const std::string p3b = ProgramText{.number = 3, .name = "Second"}.Data();
  const std::string p40 = ProgramText{.number = 40, .name = "Forty"}.Data();
  const std::string lf = Header() + p40 + "\n" + p3 + "\n" + "zz junk\n" + "33 out of range\n" +
                         p3b + "\n" + "PanelLock Information\nPanel Lock = No\n" +
                         "Device Information\nDev info\n" + ProgramText{.number = 9}.Data() + "\n";
  std::string crlf;
  // Both branches make a std::string because the two results of a conditional need one common
  // type.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

  // The cast adds const to the second pointer: the list's element type can be deduced only if both
  // entries have the same type. The expectations are shared, so the carriage returns must not
  // reach the blocks.
  for (const std::string* bytes : {&lf, static_cast<const std::string*>(&crlf)}) {
    Side side;
    ASSERT_EQ(side.Read(*bytes), BackupReadResult::Read);
    EXPECT_EQ(side.blocks[40].Text(), p40 + "\n");
    EXPECT_EQ(side.blocks[3].Text(), p3b + "\n") << "the later line wins";
    EXPECT_EQ(side.Line(3), " 03 :   :   :Second               ");
    EXPECT_TRUE(side.blocks[9].Empty()) << "lines after the device information are not read";
    EXPECT_EQ(side.Line(9), " 09 : ( not used )");
    EXPECT_EQ(side.panelLock.Text(), "E");
    // The device information keeps the line feed of its line when there is one; where the file
    // simply ends, as in other tests, none is added.
    EXPECT_EQ(side.deviceInfo.Text(), "Dev info\n");
  }
}

// The comparison is exact: lower-case letters or an empty line count as locked, just as "Yes"
// does.
TEST(BackupFile, PanelLockLineOtherThanNoMeansLocked) {
  for (const char* line : {"Panel Lock = Yes\n", "Panel lock = no\n", "\n"}) {
    Side side;
    ASSERT_EQ(side.Read(Header() + "PanelLock Information\n" + line + "Device Information\nX"),
              BackupReadResult::Read);
    EXPECT_EQ(side.panelLock.Text(), "D") << line;
    EXPECT_EQ(side.deviceInfo.Text(), "X");
  }
  Side noSection;
  // Starts from "E" because an unrecognised line would give "D"; still finding "E" shows that
  // nothing was assigned.
  noSection.panelLock.Assign("E");
  ASSERT_EQ(noSection.Read(Header() + "Device Information\nX"), BackupReadResult::Read);
  EXPECT_EQ(noSection.panelLock.Text(), "E") << "a file without the section keeps the value";
}

TEST(BackupFile, OverlongLinesAreCutAndTheirRestDiscarded) {
  // The tail of the long line would read as program 10 if it were taken for a line of its own.
  std::string longLine = ProgramText{.number = 4}.Data();
  // The 1019 characters of program 4 are filled up to 1039 with x, so the text of program 10,
  // beginning "0a", starts at offset 1039.
  longLine.resize(1039, 'x');
  longLine += ProgramText{.number = 10}.Data();
  const std::string longInfo(400, 'i');
  Side side;
  ASSERT_EQ(side.Read(Header() + longLine + "\n" + "Device Information\n" + longInfo),
            BackupReadResult::Read);
  EXPECT_EQ(side.blocks[4].Text().size(), data::ProgramDataBlock::kCapacity);
  EXPECT_EQ(side.blocks[4].Text(), longLine.substr(0, data::ProgramDataBlock::kCapacity));
  EXPECT_TRUE(side.blocks[10].Empty());
  EXPECT_EQ(side.Line(10), " 10 : ( not used )");
  // Of the 400 characters the first 319 are kept.
  EXPECT_EQ(side.deviceInfo.Text(), longInfo.substr(0, 319));
}

// The digits at offsets 6 and 7 are 00, which means not overwritable, hence the P. The line ends
// before the name, so the name reads as empty, and the slot still counts as used.
TEST(BackupFile, ShortProgramLineStillFillsItsSlot) {
  Side side;
  ASSERT_EQ(side.Read(Header() + "05000000\n"), BackupReadResult::Read);
  EXPECT_EQ(side.blocks[5].Text(), "05000000\n");
  EXPECT_EQ(side.Line(5), " 05 :   : P :");
}

TEST(BackupFile, ProgramZeroLineWithoutDataLeavesSlotZeroEmpty) {
  // The line may end with a line feed, with a carriage return and line feed, or with the file
  // itself; in no case may "--" alone make slot 00 look used.
  for (const char* rest : {"--\nDevice Information\nX", "--\r\nDevice Information\nX", "--"}) {
    Side side;
    ASSERT_EQ(side.Read(Header() + rest), BackupReadResult::Read);
    EXPECT_TRUE(side.blocks[0].Empty()) << rest;
    EXPECT_EQ(side.Line(0), " 00 : ( not used )") << rest;
  }
}

TEST(BackupFile, ANamePaddedWithZeroBytesKeepsTheRestOfItsLine) {
  // A processor may pad a name with zero bytes; a file made from its data then holds them.
  ProgramText p{.number = 7, .info = "Warm and long"};
  // Four letters and 17 zero bytes fill the name field of 21 characters exactly, so the text after
  // it stays at its offset.
  p.name = std::string("Hall") + std::string(17, '\0');
  const std::string line = p.Data();
  std::string blanked = line;
  std::replace(blanked.begin(), blanked.end(), '\0', ' ');
  // Program 00 has "--" before its data. The block must not contain that prefix, so one expected
  // text serves both slots.
  for (const bool current : {false, true}) {
    SCOPED_TRACE(current ? "program 00" : "program 07");
    const int slot = current ? 0 : 7;
    Side side;
    ASSERT_EQ(side.Read(Header() + (current ? "--" : "") + line + "\n" + "Device Information\nX"),
              BackupReadResult::Read);
    // The block stays one whole line: a restore sends it from offset 4 to its end.
    EXPECT_EQ(side.blocks[slot].Text(), blanked + "\n");
    // The record reads as it did when downloaded: the name ends at its zero, the rest is there.
    EXPECT_EQ(side.Line(slot), current ? " 00 :   :   :Hall" : " 07 :   :   :Hall");
    EXPECT_EQ(std::string(side.table[slot].infoText, 13), "Warm and long");
    EXPECT_EQ(side.deviceInfo.Text(), "X");
  }
}

// A file that ends before its device information may have lost program lines: the PC side read
// from it says so itself, and a whole file makes it complete again.
TEST(BackupFile, APcSideReadFromACutOffFileIsIncomplete) {
  Side side;
  side.blocks[12].Assign(ProgramText{.number = 12}.Data() + '\n');
  side.deviceInfo.Assign("Info");
  // Slot 00 is empty here but still takes a line, so program 12 starts at 18 + 2 + 1019 + 1 = 1040
  // and the cut at 1500 falls 460 characters into it.
  const std::string whole = data::BackupFileBytes(side);
  const struct {
    const char* what;
    std::string bytes;
    data::Completeness completeness;
  } cases[] = {
      {"whole", whole, data::Completeness::Complete},
      {"without its device information", whole.substr(0, whole.find("Device Information")),
       data::Completeness::CutOffFile},
      {"in the middle of a program line", whole.substr(0, 1500), data::Completeness::CutOffFile},
  };
  // One side is used for all cases, so the second read has to turn the Complete left by the first
  // into CutOffFile.
  Side back;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(back.Read(c.bytes), BackupReadResult::Read);
    EXPECT_EQ(back.completeness, c.completeness);
    EXPECT_EQ(back.Complete(), c.completeness == data::Completeness::Complete);
  }
}

// Blocks 0 and 1 are filled as well, yet asking for either gives the header alone, the same as for
// the empty slot 13.
TEST(ProgramFile, HoldsTheHeaderAndTheDataOfStoredProgramsOnly) {
  data::PcSide pc;
  data::ProgramDataBlocks& blocks = pc.blocks;
  blocks[12].Assign(ProgramText{.number = 12}.Data() + '\n');
  blocks[0].Assign(ProgramText{.number = 12}.Data());
  blocks[1].Assign(ProgramText{.number = 1}.Data());
  const std::string p12 = data::ProgramFileBytes(pc, 12);
  // 16 characters of header and 1019 of data: the line feed stored in the block is not written.
  ASSERT_EQ(p12.size(), 1035u);
  EXPECT_EQ(p12.substr(0, 16), "KXR-D700VER1.10\n");
  EXPECT_EQ(p12.substr(16), ProgramText{.number = 12}.Data());
  EXPECT_EQ(p12.substr(16, 2), "0c");
  for (int program : {0, 1, 13}) {
    EXPECT_EQ(data::ProgramFileBytes(pc, program), "KXR-D700VER1.10\n") << program;
  }
}

}  // namespace
