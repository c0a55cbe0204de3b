/*
 * Carries the last device ID, port and paths between the settings file and the process state.
 * LoadSettings fills the state, with a default for each entry, and SaveSettings writes the five
 * remembered values back under the same section and entry names. Numbers pass through
 * ParseDecimal, which leaves its target alone when the text is not a number.
 */
#include "app/settings.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>

namespace app {

namespace {

const char kIdSection[] = "LAST_IDNo";
const char kIdEntry[] = "LastIDNo";
const char kPortSection[] = "LAST_COMPORT";
const char kPortEntry[] = "LastComPort";
const char kBackupSection[] = "LAST_FILE";
const char kBackupEntry[] = "LastFile";
const char kProgramSection[] = "LAST_FILE_KXD";
const char kProgramEntry[] = "LastFile_kxd";
const char kOpenSection[] = "LAST_OPEN_FILE";
const char kOpenEntry[] = "LastOpenfile";

}  // namespace

std::string CurrentFolder() {
  // No fixed buffer: a deep folder is still a folder, and the fallback would hide it.
  char* cwd = ::getcwd(nullptr, 0);
  // getcwd allocates the buffer itself here, so it must be released with free.
  if (cwd == nullptr) return "/";
  std::string folder = cwd;
  std::free(cwd);
  return folder;
}

bool ParseDecimal(const std::string& text, int& value) {
  std::size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  // One sign at most is taken: "+-5" fails at the digit check below, before value is touched.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) return false;
  long long number = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    // Growth stops once the number passes INT_MAX, so long long cannot overflow, while the
    // remaining digits are still consumed. "99999999999" stops at 9999999999 and is then clamped
    // to 2147483647.
    if (number <= INT_MAX) number = number * 10 + (text[pos] - '0');
    ++pos;
  }
  if (negative) number = -number;
  if (number > INT_MAX) number = INT_MAX;
  if (number < INT_MIN) number = INT_MIN;
  value = static_cast<int>(number);
  return true;
}

// The defaults go through the same parsing as stored text. An entry holding "abc" therefore keeps
// the number already in state, not the default.
void LoadSettings(const profile::File& file, ops::ProcessState& state,
                  const std::string& defaultFolder) {
  ParseDecimal(file.GetProfileString(kIdSection, kIdEntry, "1"), state.SavedDeviceId);
  ParseDecimal(file.GetProfileString(kPortSection, kPortEntry, "1"), state.SavedComPort);
  state.LastBackupPath = file.GetProfileString(kBackupSection, kBackupEntry, defaultFolder);
  state.LastProgramPath = file.GetProfileString(kProgramSection, kProgramEntry, defaultFolder);
  state.LastOpenPath = file.GetProfileString(kOpenSection, kOpenEntry, defaultFolder);
  ParseDecimal(file.GetProfileString("EXCHANGE", "Fast", "0"), state.FastExchange);
  // Read only: SaveSettings does not write Snapshot or Fast.
  ParseDecimal(file.GetProfileString("RESTORE", "Snapshot", "0"), state.RestoreSnapshot);
}

void SaveSettings(profile::File& file, const ops::ProcessState& state) {
  file.WriteProfileString(kIdSection, kIdEntry, std::to_string(state.SavedDeviceId));
  file.WriteProfileString(kPortSection, kPortEntry, std::to_string(state.SavedComPort));
  file.WriteProfileString(kBackupSection, kBackupEntry, state.LastBackupPath);
  file.WriteProfileString(kProgramSection, kProgramEntry, state.LastProgramPath);
  file.WriteProfileString(kOpenSection, kOpenEntry, state.LastOpenPath);
}

}  // namespace app
