/*
 * Compares two PC sides built in memory and checks the list of differences: its order, the values
 * quoted from each side and the position where they part. Rack makes the same starting side each
 * time; a test changes one copy through Put, Free or direct assignment and compares it with an
 * unchanged one. Differences are turned into strings first, so a failure prints readable lists.
 * The device information gets a test of its own, because it is compared in the form in which a
 * restore sends it.
 */
#include "data/compare.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/program_data.h"
#include "tests/data/program_text.h"

namespace {

using data::DifferenceKind;
using data::PcSide;
using testing_support::ProgramText;

// Slot `slot` holding `p`, as a file read or a download fills it.
void Put(PcSide& side, int slot, const ProgramText& p) {
  // Record and block are filled from one text so that they agree; a row that wants only the data
  // to differ stores the block by itself.
  const std::string text = p.Data();
  data::ParseProgramInfo(text, side.table[slot]);
  data::StoreProgramData(side.blocks[slot], text);
}

// Undoes both halves of Put: the record is marked free with 255 and the block is emptied.
void Free(PcSide& side, int slot) {
  side.table[slot].notUsed = 255;
  side.blocks[slot].Clear();
}

// The current program and "Hall A" both carry number 7, since slot 00 holds a program that has a
// number of its own. The slot is therefore always passed to Put separately and not taken from the
// text.
const ProgramText kCurrent{.number = 7, .name = "Current"};
const ProgramText kFixed{.number = 1, .recallLock = 0xff, .name = "Fixed"};
const ProgramText kHall{.number = 7, .name = "Hall A"};
const ProgramText kVocal{.number = 12, .overwriteAllowed = 0, .name = "Vocal", .info = "Big"};

// Programs in slots 00, 01, 07 and 12, the panel not locked.
std::unique_ptr<PcSide> Rack() {
  auto side = std::make_unique<PcSide>();
  // The records are marked free before the four programs go in, so the other 47 slots count as not
  // used on both sides.
  for (data::ProgramRecord& r : side->table) r.notUsed = 255;
  Put(*side, 0, kCurrent);
  Put(*side, 1, kFixed);
  Put(*side, 7, kHall);
  Put(*side, 12, kVocal);
  side->panelLock.Assign("E");
  side->deviceInfo.Assign("KXR-D700 Ver 2.00 / stage left");
  return side;
}

// The brackets make trailing blanks visible: "[Big         ]" and "[Big]" would otherwise look
// alike in a failure. The kind appears as its number.
std::string Text(const data::Difference& d) {
  return std::to_string(d.slot) + " " + std::to_string(static_cast<int>(d.kind)) + " [" + d.first +
         "] [" + d.second + "] " + std::to_string(d.at);
}

// Keeps the order and the length of the list, so comparing two results also catches a missing,
// extra or misplaced difference.
std::vector<std::string> Texts(const std::vector<data::Difference>& differences) {
  std::vector<std::string> out;
  for (const data::Difference& d : differences) out.push_back(Text(d));
  return out;
}

struct Row {
  const char* what;
  // A std::function and not a plain function pointer, because one of the changes captures a local
  // string.
  std::function<void(PcSide&)> change;  // made to the second side
  std::vector<data::Difference> expected;
};

// Each row changes a single thing or slot and lists everything that may be reported for it, so a
// second report of the same change, such as a new name showing up again as program data, fails the
// row.
TEST(CompareSides, FindsEachKindOfDifferenceAndNothingElse) {
  const std::string data = kVocal.Data();
  const Row rows[] = {
      {"the same", [](PcSide&) {}, {}},
      {"a program on the second side only",
       [](PcSide& s) { Put(s, 20, {.number = 20, .name = "Organ"}); },
       {{20, DifferenceKind::Used, "not used", "in use (Organ)"}}},
      {"a program on the first side only",
       [](PcSide& s) { Free(s, 7); },
       {{7, DifferenceKind::Used, "in use (Hall A)", "not used"}}},
      {"a name, and no program-data difference for it",
       [](PcSide& s) { Put(s, 7, {.number = 7, .name = "Hall B"}); },
       {{7, DifferenceKind::Name, "Hall A", "Hall B"}}},
      {"a name padded with zero bytes instead of blanks is the same name",
       [](PcSide& s) {
         // "Hall A" is 6 characters of the 21 in the name field, so the 15 blanks after it become
         // 15 zero bytes and the length of the text stays the same.
         std::string text = kHall.Data();
         text.replace(data::kNameOffset + 6, 15, 15, '\0');
         data::ParseProgramInfo(text, s.table[7]);
         data::StoreProgramData(s.blocks[7], text);
       },
       {}},
      {"a recall lock",
       [](PcSide& s) { Put(s, 7, {.number = 7, .recallLock = 0xff, .name = "Hall A"}); },
       {{7, DifferenceKind::RecallLock, "no", "yes"}}},
      {"a recall lock written as 01 instead of ff: set on both, other bytes",
       [](PcSide& s) { Put(s, 1, {.number = 1, .recallLock = 0x01, .name = "Fixed"}); },
       {{1, DifferenceKind::ProgramData, "ffff01020304", "01ff01020304", 5}}},
      {"a protection",
       [](PcSide& s) { Put(s, 12, {.number = 12, .name = "Vocal", .info = "Big"}); },
       {{12, DifferenceKind::Protected, "yes", "no"}}},
      {"the information text",
       [](PcSide& s) {
         // A difference in program data quotes 12 characters from the first one that differs, and
         // its position counts from 1: "Big" and "Small" already part at the first character of
         // the field, hence the offset plus 1.
         Put(s, 12, {.number = 12, .overwriteAllowed = 0, .name = "Vocal", .info = "Small"});
       },
       {{12, DifferenceKind::ProgramData, "Big         ", "Small       ", data::kInfoOffset + 1}}},
      {"one character of the settings",
       [&data](PcSide& s) {
         // Only the block is stored and the record stays as it was, so this difference can be
         // found in the data alone. Index 900 is reported as position 901.
         std::string text = data;
         // Picks a character other than the one already there, so the row does not depend on what
         // the settings contain.
         text[900] = text[900] == '0' ? '1' : '0';
         data::StoreProgramData(s.blocks[12], text);
       },
       {{12, DifferenceKind::ProgramData, data.substr(900, 12),
         std::string(1, data[900] == '0' ? '1' : '0') + data.substr(901, 11), 901}}},
      {"several differences of one slot, in their order",
       [](PcSide& s) { Put(s, 12, {.number = 12, .name = "Solo", .info = "Big"}); },
       {{12, DifferenceKind::Name, "Vocal", "Solo"}, {12, DifferenceKind::Protected, "yes", "no"}}},
      {"the panel lock",
       [](PcSide& s) { s.panelLock.Assign("D"); },
       {{-1, DifferenceKind::PanelLock, "No", "Yes"}}},
      {"a panel lock not saved",
       [](PcSide& s) { s.panelLock.Clear(); },
       {{-1, DifferenceKind::PanelLock, "No", "not saved"}}},
      {"the device information",
       [](PcSide& s) { s.deviceInfo.Assign("KXR-D700 Ver 2.01 / stage left"); },
       {{-1, DifferenceKind::DeviceInformation, "0 / stage le", "1 / stage le", 17}}},
      {"device information that ends earlier: the blanks a restore pads it with differ",
       [](PcSide& s) { s.deviceInfo.Assign("KXR-D700"); },
       {{-1, DifferenceKind::DeviceInformation, "Ver 2.00 / s", "            ", 10}}},
      {"device information past the 256 characters a restore sends",
       [](PcSide& s) {
         // The text is 30 characters long, so with 256 blanks after it "extra" starts at index
         // 286, beyond what is compared. It is copied into a string first because Text() gives a
         // view of the block that is being assigned.
         s.deviceInfo.Assign(std::string(s.deviceInfo.Text()) + std::string(256, ' ') + "extra");
       },
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // New sides for each row, so that no change carries over to the next one.
    const std::unique_ptr<PcSide> first = Rack();
    const std::unique_ptr<PcSide> second = Rack();
    row.change(*second);
    EXPECT_EQ(Texts(data::CompareSides(*first, *second)), Texts(row.expected));
    // The other way round, each value goes with its own side.
    std::vector<data::Difference> swapped = row.expected;
    // Only the two values change places; slot, kind and position have to be the same in both
    // directions.
    for (data::Difference& d : swapped) std::swap(d.first, d.second);
    EXPECT_EQ(Texts(data::CompareSides(*second, *first)), Texts(swapped));
  }
}

// A processor holds what a restore sent it: 256 characters, blank-padded. A backup of it is the
// same as the file that was restored, whatever the file's text was short of or ended with.
TEST(CompareSides, TakesTheDeviceInformationAsARestoreSendsIt) {
  // Hides the outer Row within this test; here a row is just the text of the device information in
  // the file.
  struct Row {
    const char* what;
    std::string file;
  };
  // "Stage left rack" has 15 characters, and 241 blanks make it 256, so in the third row the line
  // feed is character 257 and falls outside what is sent.
  const std::vector<Row> rows = {
      {"a short text", "Stage left rack"},
      {"a short text with the line feed its line ended with", "Stage left rack\n"},
      {"a text of 256 characters with its line feed",
       "Stage left rack" + std::string(241, ' ') + "\n"},
      {"no text at all", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::unique_ptr<PcSide> file = Rack();
    file->deviceInfo.Assign(row.file);
    const std::unique_ptr<PcSide> processor = Rack();
    // Stands in for the restore: the processor's side gets exactly the text that would be sent
    // from the file's side.
    processor->deviceInfo.Assign(data::DeviceInfoAsSent(file->deviceInfo));
    EXPECT_EQ(processor->deviceInfo.Text().size(), 256u);
    EXPECT_EQ(processor->deviceInfo.Text().find('\n'), std::string_view::npos);
    // Checked in both directions, because the padding has to be applied to whichever side is the
    // shorter.
    EXPECT_TRUE(data::CompareSides(*processor, *file).empty());
    EXPECT_TRUE(data::CompareSides(*file, *processor).empty());
  }
}

TEST(CompareSides, ListsTheSlotsInOrderThenThePanelLockAndDeviceInformationAndCountsPrograms) {
  const std::unique_ptr<PcSide> first = Rack();
  const std::unique_ptr<PcSide> second = Rack();
  // The changes are made from the end of the expected list towards its start, so a result in the
  // order of the changes would fail.
  second->deviceInfo.Assign("another unit");
  second->panelLock.Assign("D");
  // Renames the program, locks its recall and, by leaving out `overwriteAllowed`, drops its
  // protection: three differences in one slot. The information text stays "Big", so no fourth one
  // is expected.
  Put(*second, 12, {.number = 12, .recallLock = 0xff, .name = "Solo", .info = "Big"});
  Free(*second, 1);
  const std::vector<data::Difference> found = data::CompareSides(*first, *second);
  std::vector<std::pair<int, DifferenceKind>> order;
  for (const data::Difference& d : found) order.emplace_back(d.slot, d.kind);
  EXPECT_EQ(order,
            (std::vector<std::pair<int, DifferenceKind>>{{1, DifferenceKind::Used},
                                                         {12, DifferenceKind::Name},
                                                         {12, DifferenceKind::RecallLock},
                                                         {12, DifferenceKind::Protected},
                                                         {-1, DifferenceKind::PanelLock},
                                                         {-1, DifferenceKind::DeviceInformation}}));
  // Four of the six differences belong to slots, but only to slots 1 and 12, so two programs
  // differ. The entries with slot -1 are not programs and do not count.
  EXPECT_EQ(data::ProgramsThatDiffer(found), 2);
  EXPECT_EQ(data::ProgramsThatDiffer({}), 0);
}

}  // namespace
