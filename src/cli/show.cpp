// `show`: what a backup file holds, read by the data layer's own reader, as the window's PC side
// would hold it after File-Open; no processor, no window.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "cli/backup_operand.h"
#include "cli/commands.h"
#include "cli/json.h"
#include "cli/out.h"
#include "data/program_data.h"
#include "data/sides.h"
#include "link/command_set.h"

namespace cli {

namespace {

// Only spaces at the end go; leading and inner ones stay. "AB  " has its last other character at
// index 1, so 2 characters are kept. Text of nothing but spaces, or none at all, gives npos and so
// an empty string.
std::string Trimmed(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

// Null means the file held no panel-lock state, and each caller must test for it: the text listing
// prints "(not saved)", the JSON a bare null. A stored "E" reads as "No", and whatever else is
// stored as "Yes".
const char* PanelLockText(const data::PanelLock& lock) {
  if (lock.Empty()) return nullptr;
  return lock.Text() == "E" ? "No" : "Yes";
}

void PrintText(const std::string& path, const data::PcSide& pc) {
  const bool complete = pc.Complete();
  const char* lock = PanelLockText(pc.panelLock);
  std::printf("File: %s%s\n", path.c_str(), complete ? "" : " (incomplete)");
  std::printf("Panel lock: %s\n", lock ? lock : "(not saved)");
  std::printf("Device information: %s\n",
              Trimmed(data::DeviceInfoWithoutLineEnd(pc.deviceInfo)).c_str());
  std::printf("\nSlot  Number  Lock  Protect  Name                   Information\n");
  for (int i = 0; i < data::kProgramCount; ++i) {
    const data::ProgramRecord& r = pc.table[i];
    // The reader marks each slot as not used before it takes in the program lines, so a slot
    // without a line in the file ends up here, and its other fields are not looked at.
    if (r.notUsed != 0) {
      std::printf(" %02d  %s\n", i, data::kNotUsedMark);
      continue;
    }
    // The two flags run opposite ways: L appears when recallLock is set, P when overwriteAllowed
    // is zero.
    std::printf(" %02d   %02d      %-4s  %-7s  %-21s  %s\n", i, r.programNumber,
                r.recallLock != 0 ? "L" : "-", r.overwriteAllowed == 0 ? "P" : "-",
                data::FieldText(r.programName, data::kNameLength).c_str(),
                data::FieldText(r.infoText, data::kInfoLength).c_str());
  }
}

void PrintJson(const std::string& path, const data::PcSide& pc) {
  const bool complete = pc.Complete();
  const char* lock = PanelLockText(pc.panelLock);
  std::printf("{\n  \"file\": %s,\n  \"complete\": %s,\n", JsonPath(path).c_str(),
              complete ? "true" : "false");
  std::printf("  \"panelLock\": %s,\n", lock ? JsonLatin1(lock).c_str() : "null");
  std::printf("  \"deviceInformation\": %s,\n",
              JsonLatin1(Trimmed(data::DeviceInfoWithoutLineEnd(pc.deviceInfo))).c_str());
  std::printf("  \"programs\": [\n");
  for (int i = 0; i < data::kProgramCount; ++i) {
    // JSON takes no comma after the last element, so the final slot goes without one.
    std::printf("    %s%s\n", ProgramJson(i, pc.table[i]).c_str(),
                i + 1 < data::kProgramCount ? "," : "");
  }
  std::printf("  ]\n}\n");
}

}  // namespace

// Needs at least one operand, as operands[0] is read unchecked. An unreadable file and an
// incomplete one both end in kUsage, but the incomplete one is printed first.
int RunShow(const Options& o) {
  const std::string& path = o.operands[0];
  // The PC side a File-Open would fill.
  auto pc = std::make_unique<data::PcSide>();
  if (!ReadBackupOperand(path, *pc)) return kUsage;
  if (o.json) {
    PrintJson(path, *pc);
  } else {
    PrintText(path, *pc);
  }
  // Pushes the listing out of stdio's buffer before the messages below, so that they don't
  // overtake it where both end up in the same place.
  std::fflush(stdout);
  if (const std::string shortInfo = ShortDeviceInfoText(path, *pc); !shortInfo.empty()) {
    out::Message("d700bk-cli: " + shortInfo + "\n");
  }
  if (!pc->Complete()) {
    // Shown all the same, but not passed as a good backup.
    SayIncomplete(path);
    return kUsage;
  }
  return kDone;
}

}  // namespace cli
