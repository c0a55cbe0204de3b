#include "data/backup_file.h"

#include <cstdio>
#include <istream>
#include <optional>
#include <sstream>

#include "data/file_read.h"

namespace data {

const char kBackupHeader[] = "KXR-D700BUVER1.00\n";

namespace {

constexpr std::string_view kPanelLockMarker = "PanelLock Information\n";
constexpr std::string_view kDeviceInfoMarker = "Device Information\n";

// Reads lines the way the format expects them: each with its line feed (the last one may lack
// it), a CR right before the LF dropped, and at most kBackupLineLimit characters kept. What lies
// beyond the limit is discarded up to the line's end, so a long line never turns into two.
class LineReader {
 public:
  explicit LineReader(std::istream& in) : in_(in) {}

  std::optional<std::string> Next() {
    std::string line;
    bool any = false;
    bool endsWithLf = false;
    std::streambuf* buf = in_.rdbuf();
    for (;;) {
      const int c = buf->sbumpc();
      if (c == std::char_traits<char>::eof()) break;
      any = true;
      if (c == '\n') {
        endsWithLf = true;
        break;
      }
      // Keep one character more than the limit so a CR at the cut can still be told apart.
      if (line.size() <= kBackupLineLimit) line.push_back(static_cast<char>(c));
    }
    if (!any) return std::nullopt;
    if (endsWithLf) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      line.push_back('\n');
    }
    if (line.size() > kBackupLineLimit) line.resize(kBackupLineLimit);
    return line;
  }

 private:
  std::istream& in_;
};

bool HeaderMatches(const std::optional<std::string>& firstLine) {
  return firstLine &&
         firstLine->compare(0, kBackupHeaderCompared, kBackupHeader, kBackupHeaderCompared) == 0 &&
         firstLine->size() >= kBackupHeaderCompared;
}

// A program line fills its slot's record where the line allows (its first 297 characters, zero
// bytes included: each field ends at its own zero byte, so a name padded with zeros reads as it did
// when it was downloaded, and the information behind it is still read); the line is kept as the
// slot's block in any case.
void ReadProgramLine(std::string_view line, PcSide& pc) {
  int slot = -1;
  std::string_view payload;
  if (line.substr(0, 2) == "--") {
    slot = 0;
    payload = line.substr(2);
    // An empty block 00 is written as zero bytes. Parsed, that would read as a program in use
    // with nothing in it, which a restore would then send; the slot stays empty and not used.
    if (payload.empty() || payload.front() == '\0' || payload == "\n") return;
  } else {
    slot = HexPair(line.substr(0, 2));
    if (slot < 1 || slot > 50) return;
    payload = line;
  }
  ParseProgramInfo(payload, pc.table[slot]);
  StoreProgramData(pc.blocks[slot], payload);
}

}  // namespace

std::string BackupFileBytes(const PcSide& pc) {
  const ProgramDataBlocks& blocks = pc.blocks;
  std::string out = kBackupHeader;
  for (int i = 0; i < kProgramCount; ++i) {
    const ProgramDataBlock& block = blocks[i];
    if (i == 0) {
      // Slot 00 is always written, an empty block as zero bytes: the reader then finds an
      // empty block 00 again.
      out += "--";
    } else if ((HexPair({block.data(), 2}) & 0xff) != i) {
      continue;
    }
    out.append(block.data(), kProgramDataLength);
    out += '\n';
  }
  out += kPanelLockMarker;
  if (!pc.panelLock.Empty())
    out += std::string(pc.panelLock.Text() == "E" ? kPanelLockNo : kPanelLockYes) + "\n";
  out += kDeviceInfoMarker;
  out += pc.deviceInfo.Text();
  return out;
}

namespace {

BackupReadResult ReadStream(std::istream& in, PcSide& pc) {
  LineReader reader(in);
  if (!HeaderMatches(reader.Next())) return BackupReadResult::NotBackupFile;

  for (ProgramRecord& record : pc.table) record.notUsed = 255;
  for (ProgramDataBlock& block : pc.blocks) block.Clear();
  pc.deviceInfo.Clear();
  pc.completeness = Completeness::CutOffFile;

  std::optional<std::string> line = reader.Next();
  while (line) {
    if (*line == kPanelLockMarker) {
      std::optional<std::string> lockLine = reader.Next();
      if (!lockLine) break;
      if (*lockLine == kDeviceInfoMarker) {
        // Saved while the PC side held no panel-lock state: keep it that way and read the
        // device information that follows.
        pc.panelLock.Clear();
        line = std::move(lockLine);
      } else {
        pc.panelLock.Assign(*lockLine == std::string(kPanelLockNo) + "\n" ? "E" : "D");
        line = reader.Next();
        if (!line) break;
      }
    }
    if (*line == kDeviceInfoMarker) {
      pc.completeness = Completeness::Complete;
      if (std::optional<std::string> info = reader.Next()) pc.deviceInfo.Assign(*info);
      break;
    }
    ReadProgramLine(*line, pc);
    line = reader.Next();
  }
  return BackupReadResult::Read;
}

// The file's bytes, or the reason they could not be read.
bool Load(const std::string& path, std::string& bytes, std::string* why) {
  std::string reason = ReadWholeFile(path, bytes);
  if (reason.empty()) return true;
  if (why != nullptr) *why = std::move(reason);
  return false;
}

}  // namespace

BackupReadResult CheckBackupFileHeader(const std::string& path, std::string* why) {
  std::string bytes;
  if (!Load(path, bytes, why)) return BackupReadResult::CannotOpen;
  std::istringstream in(std::move(bytes));
  LineReader reader(in);
  return HeaderMatches(reader.Next()) ? BackupReadResult::Read : BackupReadResult::NotBackupFile;
}

BackupReadResult ReadBackupFile(const std::string& path, PcSide& pc, std::string* why) {
  std::string bytes;
  if (!Load(path, bytes, why)) return BackupReadResult::CannotOpen;
  return ReadBackupBytes(bytes, pc);
}

BackupReadResult ReadBackupBytes(std::string_view bytes, PcSide& pc) {
  std::istringstream in{std::string(bytes)};
  return ReadStream(in, pc);
}

}  // namespace data
