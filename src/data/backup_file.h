// The backup file (".kxb"): everything the PC side holds, as lines separated by a line feed.
//
//   KXR-D700BUVER1.00                      header
//   --<1019 characters of program 00>      always present
//   <1019 characters of program i>         i = 1..50, only where block i holds program i
//   PanelLock Information
//   Panel Lock = No | Panel Lock = Yes     absent when the PC side holds no panel-lock state
//   Device Information
//   <device information>                   no line end; the file ends here
//
// A program line is told by its first hexadecimal pair, the program's own number (program 12
// starts with "0c"); program 00 carries the number of the program it was recalled from and is
// therefore marked by "--" in front. The format has no escaping.
//
// Reading is lenient, because files are also made by hand: lines may come in any order and a
// later line for a slot replaces an earlier one; CR LF line ends read as LF; a line longer than the
// buffers is cut and the rest of it discarded; a program line that is too short parses its
// missing fields as zero bytes, except a program-00 line without any data (how an empty block 00
// is written), which leaves slot 00 empty and not used; a zero byte among a program's characters
// (a name padded with zeros) ends that field of the record but is kept as a blank in the block,
// which stays one whole line; anything after the device information is never read.
#pragma once

#include <string>
#include <string_view>

#include "data/program_data.h"
#include "data/sides.h"

namespace data {

extern const char kBackupHeader[];  // "KXR-D700BUVER1.00\n"
// Only this many characters of the header are compared; the version after them is not.
constexpr std::size_t kBackupHeaderCompared = 10;
// The most a line holds, its line feed included: the size of the reader's line buffer less one.
constexpr std::size_t kBackupLineLimit = 1039;

// The whole file for the given PC side, byte for byte: its blocks, panel lock and device
// information.
std::string BackupFileBytes(const PcSide& pc);

enum class BackupReadResult {
  Read,           // the file was read into the PC side
  CannotOpen,     // no regular file that could be read (see ReadWholeFile); nothing changed
  NotBackupFile,  // its first line does not start with "KXR-D700BU"; nothing changed
};

// Reads the file and checks its first line only. `why`, when given, gets the reason a file could
// not be read (CannotOpen).
BackupReadResult CheckBackupFileHeader(const std::string& path, std::string* why = nullptr);

// Reads the file into `pc`: checks the header, marks every slot not used, empties the 51 blocks and
// the device information, then reads the lines: a slot without a line is free. The panel lock
// keeps its value unless the file has a panel-lock section; a panel-lock marker followed directly
// by the device-information marker (a file saved without panel-lock state) empties it. The PC
// side is complete when the file reached its "Device Information" marker, else CutOffFile: a file
// cut off before it may have lost program lines, and its missing slots then only look free.
// `loaded` is the caller's. The whole file is read before anything of `pc` changes, so a file that
// fails while it is read leaves the PC side as it was. `why` as for CheckBackupFileHeader.
BackupReadResult ReadBackupFile(const std::string& path, PcSide& pc, std::string* why = nullptr);

// The same on bytes already in memory (what ReadBackupFile does after opening the file).
BackupReadResult ReadBackupBytes(std::string_view bytes, PcSide& pc);

}  // namespace data
