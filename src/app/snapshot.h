// The snapshot a restore takes before its first write: a backup of what the processor held, so
// that a restore from the wrong file can be undone by restoring the snapshot.
//
// Unless told otherwise a snapshot goes to $XDG_STATE_HOME/d700bk/snapshots/ (by default
// ~/.local/state/d700bk/snapshots/), named by the processor's ID and the local time:
// ID-01-20261225-021503.kxb. The command line takes one on every restore unless told not to;
// the window only when the settings file says Snapshot=1 in [RESTORE] (read, never written).
#pragma once

#include <ctime>
#include <string>

#include "platform/profile/file.h"

namespace app {

std::string DefaultSnapshotPath(int deviceId, std::time_t now,
                                const profile::EnvLookup& env = profile::ProcessEnvironment());

// Creates the folders above `path` that are missing (0700: a snapshot is the user's own); false,
// with the reason, when one cannot be made.
bool MakeFoldersFor(const std::string& path, std::string& why);

}  // namespace app
