// Program data: what the tool knows about the processor's 51 program slots, and how it becomes
// text.
//
// Two sides hold the same kinds of data: the device side (read from the connected processor) and
// the PC side (downloaded, or read from a backup file). Each side has a table of 51 ProgramRecords,
// a panel-lock value and a device-information text; the PC side also has the 51 raw program data
// blocks and its completeness. The sides themselves are in data/sides.h; here are their parts and
// how they become text. Record i, block i and list line i all describe slot i.
//
// Text fields are bytes. Names and information texts are fixed-width and padded, not terminated;
// where a zero byte appears the text ends there. Nothing here knows a character set: the host shows
// every byte as one Latin-1 character.
//
// Everything is explicit: the functions take the reply bytes, the command table (for the reply
// lengths) and the table they work on, and give texts; the window's client puts them into its
// controls (app/render.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "link/command_set.h"
#include "link/exchange.h"

namespace data {

constexpr int kProgramCount = 51;  // slots 00 to 50
constexpr std::size_t kNameLength = 21;
constexpr std::size_t kInfoLength = 256;

// One program slot. The layout is that of the processor's payload after its hexadecimal pairs are
// decoded, so it must stay packed and in this order.
#pragma pack(push, 1)
struct ProgramRecord {
  uint8_t programNumber;  // the number the program's own data carries
  uint8_t notUsed;        // 0: the slot holds a program; the tool itself writes 255 for "not used"
  uint8_t recallLock;     // 0: none; the tool itself writes 255 for "set"
  uint8_t
      overwriteAllowed;    // 0: protected (shown " P :"); the tool itself writes 255 for "allowed"
  uint8_t extraStatus[6];  // carried along, never interpreted
  char programName[kNameLength];
  char infoText[kInfoLength];
};
#pragma pack(pop)

static_assert(offsetof(ProgramRecord, programNumber) == 0);
static_assert(offsetof(ProgramRecord, notUsed) == 1);
static_assert(offsetof(ProgramRecord, recallLock) == 2);
static_assert(offsetof(ProgramRecord, overwriteAllowed) == 3);
static_assert(offsetof(ProgramRecord, extraStatus) == 4);
static_assert(offsetof(ProgramRecord, programName) == 10);
static_assert(offsetof(ProgramRecord, infoText) == 31);
static_assert(sizeof(ProgramRecord) == 287);

// The records of each side (data/sides.h); index = program number.
using ProgramTable = std::array<ProgramRecord, kProgramCount>;

// A zero-terminated text in a fixed buffer of N bytes. The text is what stands before the first
// zero byte; at most N - 1 bytes of it are kept, so the terminator always fits.
template <std::size_t N>
struct FixedText {
  static constexpr std::size_t kCapacity = N - 1;
  std::array<char, N> bytes{};

  std::string_view Text() const { return {bytes.data(), ::strnlen(bytes.data(), N)}; }
  bool Empty() const { return bytes[0] == '\0'; }
  // Keeps the text up to its first zero byte, cut to what fits; the rest of the buffer is zeroed
  // so that no earlier, longer text can show through.
  void Assign(std::string_view text) {
    const std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    if (text.size() > kCapacity) text = text.substr(0, kCapacity);
    bytes.fill('\0');
    std::memcpy(bytes.data(), text.data(), text.size());
  }
  void Clear() { bytes.fill('\0'); }
  const char* data() const { return bytes.data(); }
  char* data() { return bytes.data(); }
  bool operator==(const FixedText&) const = default;
};

// The raw data of one program as text: 1019 characters of a pdatget payload (hexadecimal status
// pairs, name, information, 722 characters of program data), usually followed by a line feed or a
// zero. A block whose first byte is zero is empty. Fill it through StoreProgramData.
constexpr std::size_t kBlockSize = 1032;
using ProgramDataBlock = FixedText<kBlockSize>;
using ProgramDataBlocks = std::array<ProgramDataBlock, kProgramCount>;

// Characters of a program's data in a pdatget payload, in a backup file line and in a program file.
constexpr std::size_t kProgramDataLength = 1019;
// Where its fields start in that text: ten hexadecimal status pairs (pair i, in the order of
// ProgramRecord's status bytes, at 2 * i), the name, the information, then the settings.
constexpr std::size_t kNameOffset = 20;
constexpr std::size_t kInfoOffset = kNameOffset + kNameLength;  // 41
// Characters of the program information at the start of that data (a pinfget payload).
constexpr std::size_t kProgramInfoLength = 297;
// Characters of a program reply before its payload: "(", ID, letter, 3 characters, 4-digit count.
constexpr std::size_t kReplyHeaderLength = 11;

// Makes `block` hold the program data `text` (a reply's payload, a backup-file line). The block
// is one line of text to everything that reads it: the file writers, the backup-file reader and
// the data a restore sends (the text from offset 4 up to its terminating zero). A processor may
// pad a name with zero bytes, and a zero there would end the text in the middle of the program,
// losing the information and the program data behind it; so a zero byte among the first
// kProgramDataLength characters is kept as a blank. After them the text ends at its first zero
// byte, and at the block's capacity.
void StoreProgramData(ProgramDataBlock& block, std::string_view text);

// The panel lock of each side: "E" panel operation not locked, "D" locked, empty: not read.
using PanelLock = FixedText<2>;

// The device information of each side: the processor's, as read or as a backup holds it.
constexpr std::size_t kDeviceInfoSize = 320;
using DeviceInfoText = FixedText<kDeviceInfoSize>;

// The device information a backup holds, without the line feed a backup file's line may end with
// (the reader keeps it; it was never part of the text). A processor gives 256 characters; a file
// may hold fewer, and the format cannot tell a shorter text from one cut inside it.
std::string_view DeviceInfoWithoutLineEnd(const DeviceInfoText& info);
// The device information as a restore sends it, and as a processor holds it afterwards: that
// text cut at 256 characters and padded with blanks to 256 (devinfset takes exactly 256; a short
// frame would swallow the start of the next one). Verify and diff compare this form, so a file
// that was just restored is the same as the processor it went into.
std::string DeviceInfoAsSent(const DeviceInfoText& info);

// The value of the hexadecimal digits at the start of a two-character pair (one or two digits);
// 0 when the pair starts with none. Bytes past the end of `pair` count as no digit.
int HexPair(std::string_view pair);

// What ParseProgramReply made of a reply.
constexpr int kReplyFilled = 1;     // the record holds the program the reply carried
constexpr int kReplyNoProgram = 0;  // the processor says the slot holds no program
constexpr int kReplyUnusable = -1;  // the reply says nothing about the slot: record unchanged

// Fills `record` from the first kProgramInfoLength characters of a program's data (a pinfget or
// pdatget payload, a backup-file program line): ten hexadecimal status pairs, the name, the
// information. Positions past the end of `payload` read as zero bytes; each text field ends at
// its first zero byte.
void ParseProgramInfo(std::string_view payload, ProgramRecord& record);

// Parses a pinfget or pdatget reply into table[index]. `reply` holds the reply's bytes; positions
// past its end read as zero bytes, so a short reply fills its missing fields with zeros.
//  - an error reply saying that the slot holds no program (devlink::SaysNoProgram): notUsed
//    becomes 255, nothing else changes; kReplyNoProgram;
//  - letter "Q" with count replyLength(pdatget) - 11, or "I" with replyLength(pinfget) - 11: the
//    record is filled from the first 297 payload characters; kReplyFilled;
//  - anything else (any other error reply, another letter, a count that is no number or does not
//    fit): unchanged; kReplyUnusable. A processor that reports another error (bad data, a wrong
//    argument, "ID_No is wrong") may still hold the program: taking that for a free slot would
//    leave it out of a backup, and a restore from that backup would delete it.
// An index outside 0 to 50 changes nothing and gives kReplyUnusable.
int ParseProgramReply(std::string_view reply, const devlink::CommandTable& commands,
                      ProgramTable& table, int index);

// A record's fixed-width text field (a name, an information text) as it reads: up to its first
// zero byte, without the blanks that pad it.
std::string FieldText(const char* field, std::size_t width);

// The list line of slot `index` from `record`: " %02d :", then " ( not used )", or the recall-lock
// mark, the protection mark and the name.
std::string ProgramLineText(int index, const ProgramRecord& record);

extern const char kNotUsedMark[];  // " ( not used )"

// The panel-lock line of an information box, and of a backup file with its line feed.
inline constexpr char kPanelLockNo[] = "Panel Lock = No";
inline constexpr char kPanelLockYes[] = "Panel Lock = Yes";

// The text of an information box: the panel-lock line ("" when not read, "Panel Lock = No" for
// "E", "Panel Lock = Yes" otherwise), CR LF, the device information.
std::string InfoBoxText(const PanelLock& lock, const DeviceInfoText& info);

}  // namespace data
