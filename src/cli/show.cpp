// `show`: what a backup file holds, read by the data layer's own reader, as the window's PC side
// would hold it after File-Open; no processor, no window.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "data/backup_file.h"
#include "data/program_data.h"
#include "link/command_set.h"

namespace cli {

namespace {

// A fixed-width field up to its first zero byte, without the blanks that pad it.
std::string Field(const char* field, std::size_t width) {
  std::string text(field, ::strnlen(field, width));
  const std::size_t last = text.find_last_not_of(' ');
  text.resize(last == std::string::npos ? 0 : last + 1);
  return text;
}

std::string Trimmed(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

// A JSON string. The texts are bytes that the window shows as Latin-1 characters, so each byte
// above 0x7F becomes that character in UTF-8; control characters are escaped.
std::string Json(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else if (c >= 0x80) {
          out += static_cast<char>(0xc0 | (c >> 6));
          out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

const char* PanelLockText(const data::PanelLock& lock) {
  if (lock.Empty()) return nullptr;
  return lock.Text() == "E" ? "No" : "Yes";
}

void PrintText(const std::string& path, const data::PcSide& pc) {
  const bool complete = pc.Complete();
  const char* lock = PanelLockText(pc.panelLock);
  std::printf("File: %s%s\n", path.c_str(), complete ? "" : " (incomplete)");
  std::printf("Panel lock: %s\n", lock ? lock : "(not saved)");
  std::printf("Device information: %s\n", Trimmed(pc.deviceInfo.Text()).c_str());
  std::printf("\nSlot  Number  Lock  Protect  Name                   Information\n");
  for (int i = 0; i < data::kProgramCount; ++i) {
    const data::ProgramRecord& r = pc.table[i];
    if (r.notUsed != 0) {
      std::printf(" %02d   ( not used )\n", i);
      continue;
    }
    std::printf(" %02d   %02d      %-4s  %-7s  %-21s  %s\n", i, r.programNumber,
                r.recallLock != 0 ? "L" : "-", r.overwriteAllowed == 0 ? "P" : "-",
                Field(r.programName, data::kNameLength).c_str(),
                Field(r.infoText, data::kInfoLength).c_str());
  }
}

void PrintJson(const std::string& path, const data::PcSide& pc) {
  const bool complete = pc.Complete();
  const char* lock = PanelLockText(pc.panelLock);
  std::printf("{\n  \"file\": %s,\n  \"complete\": %s,\n", Json(path).c_str(),
              complete ? "true" : "false");
  std::printf("  \"panelLock\": %s,\n", lock ? Json(lock).c_str() : "null");
  std::printf("  \"deviceInformation\": %s,\n", Json(Trimmed(pc.deviceInfo.Text())).c_str());
  std::printf("  \"programs\": [\n");
  for (int i = 0; i < data::kProgramCount; ++i) {
    const data::ProgramRecord& r = pc.table[i];
    const char* comma = i + 1 < data::kProgramCount ? "," : "";
    if (r.notUsed != 0) {
      std::printf("    {\"slot\": %d, \"used\": false}%s\n", i, comma);
      continue;
    }
    std::printf(
        "    {\"slot\": %d, \"used\": true, \"number\": %d, \"recallLock\": %s, \"protected\": %s, "
        "\"name\": %s, \"information\": %s}%s\n",
        i, r.programNumber, r.recallLock != 0 ? "true" : "false",
        r.overwriteAllowed == 0 ? "true" : "false",
        Json(Field(r.programName, data::kNameLength)).c_str(),
        Json(Field(r.infoText, data::kInfoLength)).c_str(), comma);
  }
  std::printf("  ]\n}\n");
}

}  // namespace

int RunShow(const Options& o) {
  const std::string& path = o.operands[0];
  // The PC side a File-Open would fill.
  auto pc = std::make_unique<data::PcSide>();
  std::string why;
  switch (data::ReadBackupFile(path, *pc, &why)) {
    case data::BackupReadResult::CannotOpen:
      // The window's text, then which file and why.
      std::fprintf(stderr, "File not found!\n%s: %s\n", path.c_str(), why.c_str());
      return kUsage;
    case data::BackupReadResult::NotBackupFile:
      std::fprintf(stderr, "%s\n\nNot KXR-D700 DATA BACK UP file.\n", path.c_str());
      return kUsage;
    case data::BackupReadResult::Read:
      break;
  }
  if (o.json) {
    PrintJson(path, *pc);
  } else {
    PrintText(path, *pc);
  }
  std::fflush(stdout);
  if (!pc->Complete()) {
    // Shown all the same, but not passed as a good backup.
    std::fprintf(stderr, "%s\n\nThis file is incomplete: it ends before the device information.\n",
                 path.c_str());
    return kUsage;
  }
  return kDone;
}

}  // namespace cli
