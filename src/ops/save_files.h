// Saving the PC side: the backup file of "File-Save as" and of the end of "Back up (all) >>", and
// the program file of "> Save as *.kxd".
//
// A save asks its client for the file (Questions::FileToSave) and, when the file exists, whether
// to replace it (ConfirmReplaceFile); then it writes the whole file at once (data::ReplaceFile:
// a save that fails leaves an existing file as it was) and ends with the outcome the client
// shows: "<path>\n\n  Completed.", or "<path>\n\nThis file could not be written." with the
// reason. The back-up of a restore's snapshot is written as a new file: it replaces nothing, and
// a name that exists fails the save. A PC side that is only part of a backup (cut off, or left by a
// back-up that stopped) is not saved as a backup file: a restore from it would delete every program
// it lacks.
#pragma once

#include "ops/context.h"

namespace ops {

inline constexpr char kSaveCompleted[] = "\n\n  Completed.";
inline constexpr char kNotWritten[] = "\n\nThis file could not be written.";
inline constexpr char kIncompleteFile[] =
    "This data is incomplete: it was read from a file that ends before the device "
    "information.\nIt is not saved as a backup file: a restore from it would delete the "
    "programs it lacks.";
inline constexpr char kIncompleteBackUp[] =
    "This data is incomplete: the back-up did not finish.\nIt is not saved as a backup file: "
    "a restore from it would delete the programs it lacks.";

// The backup file of `side`. Cancelled when the client chose no file or would not replace it;
// Refused (nothing asked) for an incomplete side; Failed at Step::File when the file could not be
// written. The PC side's file is remembered (LastBackupPath) and shown in "Dir."/"Name" once
// written; any other side is a snapshot read into memory: its file is new, and neither remembered
// nor shown.
Outcome SaveBackupFile(Context& ctx, const data::PcSide& side);
inline Outcome SaveBackupFile(Context& ctx) { return SaveBackupFile(ctx, ctx.state.pc); }

// The program file of program `program` of `side`, the same way (LastProgramPath).
Outcome SaveProgramFile(Context& ctx, const data::PcSide& side, int program);
inline Outcome SaveProgramFile(Context& ctx, int program) {
  return SaveProgramFile(ctx, ctx.state.pc, program);
}

}  // namespace ops
