/*
 * Turns a backup file's text into the model of a simulated processor. LoadBackupFile reads the
 * whole file and hands its text to ParseBackupText, which checks the header line and then walks
 * the other lines, using two marker lines to tell the panel lock and the device information from
 * the programs. The result is gathered in a fresh model that replaces the caller's at the very
 * end, so an error in a late line leaves nothing half filled.
 */
#include "sim/backup_reader.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace sim {

namespace {

// The lines are views into `text`, which must outlive them. A line feed at the very end adds no
// empty line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A program line's 1019 characters into `slot`.
bool ReadProgram(std::string_view line, Slot& slot) {
  if (line.size() < kDataPayloadLength) return false;
  Slot next;
  std::uint8_t notUsed = 0;
  if (!ParseHex2(line.substr(0, 2), next.number) || !ParseHex2(line.substr(2, 2), notUsed)) {
    return false;
  }
  if (!ApplyDataSet(line.substr(4), next)) return false;
  // The second pair marks a free slot, so 00 there means that the slot holds a program.
  next.used = notUsed == 0;
  slot = next;
  return true;
}

}  // namespace

bool ParseBackupText(std::string_view text, Model& model, std::string& error) {
  const std::vector<std::string_view> lines = SplitLines(text);
  if (lines.empty() || lines[0].substr(0, 10) != "KXR-D700BU") {
    error = "not a backup file (the first line does not begin with KXR-D700BU)";
    return false;
  }
  Model next = EmptyModel(model.id);

  auto fail = [&](std::size_t index, const char* why) {
    std::ostringstream out;
    out << "line " << index + 1 << ": " << why;
    error = out.str();
    return false;
  };

  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line == "PanelLock Information") {
      // A file written without a panel-lock state goes straight on to the next marker.
      if (i + 1 < lines.size() && lines[i + 1] != "Device Information") {
        ++i;
        next.panelLock = lines[i] == "Panel Lock = No" ? 'E' : 'D';
      }
      continue;
    }
    if (line == "Device Information") {
      // The text runs to the end of the file, without a line end of its own.
      std::string info;
      if (i + 1 < lines.size()) info = std::string(lines[i + 1]);
      next.deviceInfo = Pad(info, kDeviceInfoLength);
      break;
    }
    if (line.substr(0, 2) == "--") {
      Slot slot;
      if (!ReadProgram(line.substr(2), slot)) return fail(i, "program 00 is not a program line");
      slot.used = true;  // a processor always has a current program
      next.slots[0] = slot;
      continue;
    }
    std::uint8_t number = 0;
    // A line that starts with no slot number is skipped, not refused. "0C" selects slot 12; "00"
    // is skipped too, as program 00 is taken only from behind "--".
    if (!ParseHex2(line, number) || number < 1 || number > kLastSlot) continue;
    Slot slot;
    if (!ReadProgram(line, slot)) return fail(i, "program line too short or not hexadecimal");
    next.slots[number] = slot;
  }
  model = next;
  return true;
}

bool LoadBackupFile(const std::string& path, Model& model, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (!ParseBackupText(text.str(), model, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace sim
