/*
 * Turns replies and program lines into records and blocks, and those into text for display or
 * sending. A reply passes ParseProgramReply's checks of letter and count before ParseProgramInfo
 * decodes its payload into the record. Incoming fields are read through At, so short input yields
 * zeros instead of a read past the end. No state is kept here: tables and blocks belong to the
 * caller.
 */
#include "data/program_data.h"

#include <algorithm>
#include <cstdio>

namespace data {

const char kNotUsedMark[] = " ( not used )";

namespace {

// The byte at `pos`, zero past the end: a short reply reads as if zero-padded.
char At(std::string_view bytes, std::size_t pos) { return pos < bytes.size() ? bytes[pos] : '\0'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Copies `width` bytes from `pos` into `field`, stopping at a zero byte and zero-filling the rest.
void CopyField(std::string_view reply, std::size_t pos, char* field, std::size_t width) {
  // A text that fills the whole width leaves no zero behind it, so readers of the field must bound
  // their search by its width.
  std::size_t i = 0;
  for (; i < width; ++i) {
    const char c = At(reply, pos + i);
    if (c == '\0') break;
    field[i] = c;
  }
  for (; i < width; ++i) field[i] = '\0';
}

// The four-character count of a program reply; -1 when it does not start with a digit.
int ReplyCount(std::string_view reply) {
  int value = 0;
  int digits = 0;
  for (std::size_t pos = 7; pos < 11; ++pos) {
    // Digits are taken up to the first other character: "1019" gives 1019, "29x7" gives 29.
    const char c = At(reply, pos);
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    ++digits;
  }
  return digits == 0 ? -1 : value;
}

}  // namespace

int HexPair(std::string_view pair) {
  int value = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    const int digit = HexDigit(At(pair, i));
    // A bad second digit keeps the first: "0c" gives 0 * 16 + 12 = 12, "7g" gives 7.
    if (digit < 0) break;
    value = value * 16 + digit;
  }
  return value;
}

void ParseProgramInfo(std::string_view payload, ProgramRecord& record) {
  uint8_t status[10];
  for (std::size_t i = 0; i < 10; ++i) {
    const char pair[2] = {At(payload, 2 * i), At(payload, 2 * i + 1)};
    status[i] = static_cast<uint8_t>(HexPair({pair, 2}) & 0xff);
  }
  record.programNumber = status[0];
  record.notUsed = status[1];
  record.recallLock = status[2];
  record.overwriteAllowed = status[3];
  std::memcpy(record.extraStatus, status + 4, 6);
  CopyField(payload, kNameOffset, record.programName, kNameLength);
  CopyField(payload, kInfoOffset, record.infoText, kInfoLength);
}

int ParseProgramReply(std::string_view reply, const devlink::CommandTable& commands,
                      ProgramTable& table, int index) {
  // Checked before the reference below is formed, as the array does no bounds check of its own.
  if (index < 0 || index >= kProgramCount) return kReplyUnusable;
  ProgramRecord& record = table[index];
  const char letter = At(reply, 3);
  if (letter == 'e') {
    if (!devlink::SaysNoProgram(devlink::ErrorReplyNumber(reply))) return kReplyUnusable;
    // The name and other fields of an earlier read stay in the record, so notUsed has to be tested
    // before they are used.
    record.notUsed = 255;
    return kReplyNoProgram;
  }
  int expected = -1;
  if (letter == 'Q') expected = commands[devlink::cmd::pdatget].replyLength - kReplyHeaderLength;
  if (letter == 'I') expected = commands[devlink::cmd::pinfget].replyLength - kReplyHeaderLength;
  const int count = ReplyCount(reply);
  // Testing expected on its own matters: an unknown letter leaves it at -1, which would equal the
  // -1 of a missing count.
  if (expected < 0 || count != expected) return kReplyUnusable;

  ParseProgramInfo(reply.substr(kReplyHeaderLength), record);
  return kReplyFilled;
}

void StoreProgramData(ProgramDataBlock& block, std::string_view text) {
  std::string kept(text.substr(0, kProgramDataLength));
  std::replace(kept.begin(), kept.end(), '\0', ' ');
  // Replacing zeros keeps the length, so this offset is within the text. The capacity of 1031
  // leaves room for at most 12 characters after the 1019.
  const std::string_view rest = text.substr(kept.size());
  kept.append(rest.substr(0, rest.find('\0')));
  block.Assign(kept);  // cut to the capacity
}

std::string FieldText(const char* field, std::size_t width) {
  std::string text(field, ::strnlen(field, width));
  const std::size_t last = text.find_last_not_of(' ');
  // Only trailing blanks go; a field of nothing but blanks becomes empty.
  text.resize(last == std::string::npos ? 0 : last + 1);
  return text;
}

// Slot 7 with recall lock and protection gives " 07 : L : P :" and the name, whose padding blanks
// stay, unlike in FieldText.
std::string ProgramLineText(int index, const ProgramRecord& record) {
  char number[16];
  std::snprintf(number, sizeof number, " %02d :", index);
  std::string line = number;
  if (record.notUsed != 0) return line + kNotUsedMark;
  line += record.recallLock != 0 ? " L :" : "   :";
  line += record.overwriteAllowed == 0 ? " P :" : "   :";
  line.append(record.programName, ::strnlen(record.programName, kNameLength));
  return line;
}

std::string_view DeviceInfoWithoutLineEnd(const DeviceInfoText& info) {
  std::string_view text = info.Text();
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

std::string DeviceInfoAsSent(const DeviceInfoText& info) {
  // The line feed is dropped before padding, or a short text would carry it in front of the
  // blanks.
  std::string text(DeviceInfoWithoutLineEnd(info).substr(0, devlink::kDeviceInfoLength));
  text.resize(devlink::kDeviceInfoLength, ' ');
  return text;
}

std::string InfoBoxText(const PanelLock& lock, const DeviceInfoText& info) {
  std::string text;
  if (!lock.Empty()) text = lock.Text() == "E" ? kPanelLockNo : kPanelLockYes;
  text += "\r\n";
  text += info.Text();
  return text;
}

}  // namespace data
