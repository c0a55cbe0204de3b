// Seeding the simulated processor from a backup file's text.
#include "sim/backup_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/processor.h"

namespace {

// A backup as the tool writes it: programs 00, 03 and 15 of the demo content.
std::string Backup(const std::string& lineEnd, const std::string& panel) {
  const sim::Model demo = sim::DemoModel();
  std::string text = "KXR-D700BUVER1.00" + lineEnd;
  // The first program line carries a "--" prefix that is not part of the payload. The replies
  // compared later show that it is stripped.
  text += "--" + sim::DataPayload(demo.slots[0]) + lineEnd;
  text += sim::DataPayload(demo.slots[3]) + lineEnd;
  text += sim::DataPayload(demo.slots[15]) + lineEnd;
  text += "PanelLock Information" + lineEnd;
  // An empty panel leaves the line out altogether, so the "Device Information" heading directly
  // follows the panel-lock heading.
  if (!panel.empty()) text += panel + lineEnd;
  text += "Device Information" + lineEnd + "Rack 4 unit" + lineEnd + "ignored";
  return text;
}

TEST(BackupSeed, ProgramsPanelLockAndDeviceInformationComeFromTheFile) {
  for (const std::string lineEnd : {"\n", "\r\n"}) {
    // The ID 4 is not in the backup text. It has to survive parsing, because the frames below are
    // addressed to 04.
    sim::Model model = sim::DemoModel(4);
    std::string error;
    ASSERT_TRUE(sim::ParseBackupText(Backup(lineEnd, "Panel Lock = Yes"), model, error)) << error;
    EXPECT_EQ(model.id, 4);
    EXPECT_EQ(model.panelLock, 'D');
    EXPECT_EQ(model.deviceInfo, sim::Pad("Rack 4 unit", sim::kDeviceInfoLength));

    // What the processor then sends back is byte for byte what the file held.
    const sim::Model demo = sim::DemoModel();
    sim::Processor p(model);
    for (int slot : {0, 3, 15}) {
      // Slot numbers go out as three decimal digits: slot 3 gives "(04Q003" and slot 15 gives
      // "(04Q015".
      const std::string frame = "(04Q0" + std::string(slot < 10 ? "0" : "") + std::to_string(slot);
      const auto replies = p.Receive(frame, 0);
      ASSERT_EQ(replies.size(), 1u);
      // The payload starts after the 7 characters of the echoed header and the 4 digits of its
      // length.
      EXPECT_EQ(replies[0].text.substr(11), sim::DataPayload(demo.slots[slot])) << slot;
    }
    EXPECT_TRUE(model.slots[1].used);  // the fixed program is always there
    // Slot 2 is in use in the demo model but has no line in the backup, so loading must empty it
    // rather than merge the two.
    EXPECT_FALSE(model.slots[2].used);
    EXPECT_FALSE(model.slots[50].used);
  }
}

TEST(BackupSeed, PanelLockLineVariants) {
  struct Case {
    std::string line;
    char lock;
  };
  // An unrecognised value counts as locked, 'D', while a missing line leaves the panel at 'E'.
  for (const Case& c : {Case{"Panel Lock = No", 'E'}, Case{"Panel Lock = Yes", 'D'},
                        Case{"Panel Lock = maybe", 'D'}, Case{"", 'E'}}) {
    sim::Model model;
    std::string error;
    ASSERT_TRUE(sim::ParseBackupText(Backup("\n", c.line), model, error)) << error;
    EXPECT_EQ(model.panelLock, c.lock) << c.line;
    // A file without a panel-lock line still has its device information.
    EXPECT_EQ(model.deviceInfo.substr(0, 11), "Rack 4 unit") << c.line;
  }
}

TEST(BackupSeed, RejectsWhatIsNoBackupAndKeepsTheModel) {
  const std::string good = Backup("\n", "Panel Lock = No");
  std::string shortLine = good;
  // "05zz" lands among the program lines, after three good ones, so the failure comes when part of
  // the text has already been parsed.
  shortLine.insert(good.find("PanelLock"), "05zz\n");
  for (const std::string& text : {std::string(""), std::string("KXR-D700BX\n"), shortLine}) {
    sim::Model model = sim::DemoModel();
    std::string error;
    EXPECT_FALSE(sim::ParseBackupText(text, model, error));
    EXPECT_FALSE(error.empty());
    // A load that went through would have emptied slot 2, as the backup does not list it. Finding
    // it in use shows that the failed parse left the model as it was.
    EXPECT_TRUE(model.slots[2].used);
  }
  sim::Model model;
  std::string error;
  // The version digits are not checked, and a header with no programs or sections after it is
  // still a backup.
  EXPECT_TRUE(sim::ParseBackupText("KXR-D700BUVER9.99\n", model, error));
  EXPECT_FALSE(sim::LoadBackupFile("/nonexistent/x.kxb", model, error));
}

}  // namespace
