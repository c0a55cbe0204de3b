// The system's texts that more than one place shows: the window's boxes and d700bk-cli's messages
// say them word for word, so each is written here once. A text that only one operation shows
// stays beside that operation.
#pragma once

#include <string>

namespace ops {

// The notice before a run that reads every program of the processor: "Back up (all) >>" and
// "<< Restore (all)" both show it.
inline constexpr char kDownloadNotice[] =
    "It will take a few minutes to download all program data.";
// A program transfer or edit with no program to work on.
inline constexpr char kSelectDataNotInformation[] = "Select Data Not Infomation.";
// Storing one program into a slot that holds one.
inline constexpr char kReplaceQuestion[] = "Replace existing KXR-D700 ProgramData ?";
// A file that could not be opened: the first line of what is said, before which file and why.
inline constexpr char kFileNotFound[] = "File not found!";
// What is said of a file that is no backup file, after its path and a blank line.
inline constexpr char kNotABackupFile[] = "Not KXR-D700 DATA BACK UP file.";

// The main window's port and ID fields, and the Connect dialog's lists of them.
inline constexpr char kComPortFormat[] = " COM %d";
inline constexpr char kDeviceIdFormat[] = " ID %02d";
// A program's number under a box's text, after a line feed: "Program download Err!" and the
// processor's refusals name the program so.
inline constexpr char kProgramNoFormat[] = "ProgramNo = %02d";
// The question before a restore overwrites a protected program: its caption and its slot line.
inline constexpr char kOverWriteInformation[] = "Over Write information";
inline constexpr char kOverwriteDataNumberFormat[] = "Overwrite data No.      [ %02d ]";
// After a folder's path: a snapshot's or a back-up's folder the tool cannot write files into.
inline constexpr char kNotAWritableFolder[] = ": not a folder this user may write into";

inline std::string NotABackupFileText(const std::string& path) {
  return path + "\n\n" + kNotABackupFile;
}
// The question before a save replaces the file at `path`.
inline std::string AlreadyExistsText(const std::string& path) {
  return path + "\n\nThis file already exists. Are you sure you want to save this file ?";
}

}  // namespace ops
