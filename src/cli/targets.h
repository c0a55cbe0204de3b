// The files a command is to write, checked before the processor is asked for anything: a save that
// cannot happen would otherwise be found out only at the end of a download of all 51 programs.
//
// A target is refused when it is a folder or anything else that is not a regular file (a FIFO, a
// device: a save would put a plain file in its place), when it exists and this user may not write
// it (read-only, another user's file: the save would refuse it too), or when its folder is not one
// this user may make files in. A symbolic link is judged by the file it points to, which is the
// one a save replaces. The check is the kernel's, with the effective IDs: root passes where its
// rights reach. What happens between the check and the save can still make the save fail; it then
// says so itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli {

// Why `path` cannot be written or replaced ("PATH: is a directory"); nothing when it can.
std::optional<std::string> CannotReplace(const std::string& path);

// Why `folder` cannot take the back-ups of the IDs `ids`, named "<prefix>ID-nn.kxb" there: the
// folder is not one this user may make files in, or one of those files exists and cannot be
// replaced. Nothing when it can.
std::optional<std::string> CannotBackUpInto(const std::string& folder, const std::string& prefix,
                                            const std::vector<int>& ids);

// The name of the back-up of ID `id` in `folder`.
std::string BackupPathIn(const std::string& folder, const std::string& prefix, int id);

}  // namespace cli
