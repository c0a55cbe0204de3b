// The snapshot a restore takes before its first write: a backup of what the processor held, so
// that a restore from the wrong file can be undone by restoring the snapshot.
//
// Unless told otherwise a snapshot goes to $XDG_STATE_HOME/d700bk/snapshots/ (by default
// ~/.local/state/d700bk/snapshots/), named by the line, the processor's ID and the local time:
// COM1_ID-01-20261225-021503.kxb. Two restores of the same ID in the same second on two lines
// get two names; when the name is taken all the same (the same line twice in a second), "-2",
// "-3", ... goes before the extension. A snapshot never replaces a file: it is written as a new
// one (data::WriteNewFile). The command line takes one on every restore unless told not to; the
// window only when the settings file says Snapshot=1 in [RESTORE] (read, never written).
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "platform/profile/file.h"

namespace app {

// The folder default snapshots go into.
std::string SnapshotFolder(const profile::EnvLookup& env = profile::ProcessEnvironment());

// A name in `folder` for the snapshot of ID `deviceId` on the line named `line` (a name made by
// serial::LineName) at `now` that no file has yet.
std::string FreeSnapshotPath(const std::string& folder, const std::string& line, int deviceId,
                             std::time_t now);

// Creates the folders above `path` that are missing (0700: a snapshot is the user's own); false,
// with the reason, when one cannot be made.
bool MakeFoldersFor(const std::string& path, std::string& why);

// Why no snapshot can be written as `path`: its name exists (a snapshot replaces nothing), or its
// folder is not one this user may make files in. Nothing when it can.
std::optional<std::string> CannotWriteSnapshot(const std::string& path);

}  // namespace app
