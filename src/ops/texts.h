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

inline std::string NotABackupFileText(const std::string& path) {
  return path + "\n\n" + kNotABackupFile;
}
// The question before a save replaces the file at `path`.
inline std::string AlreadyExistsText(const std::string& path) {
  return path + "\n\nThis file already exists. Are you sure you want to save this file ?";
}

}  // namespace ops
