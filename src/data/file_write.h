// Replacing a file as a whole, so that a failed save never leaves a torn or empty file behind.
//
// The bytes go to a new temporary file in the target's folder; every write is checked (short writes
// are continued, ENOSPC and other errors end the attempt), the file is synced and closed with its
// result checked, and only then renamed over the target, after which the folder is synced. On any
// failure before the rename the temporary file is removed and an existing target is untouched.
//
// A target that is a symbolic link keeps the link: the file it points to is replaced. A new file
// gets the usual permissions (0666 less the umask); a replaced one keeps its permission bits.
// An existing file this user may not write is not replaced although the folder would allow it:
// the save fails with EACCES (EROFS on a read-only mount) and the file stays as it was.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace data {

// The system calls a save goes through. Tests replace some to make a save fail at a chosen point
// (a full disk, a failing sync); an empty member means the real call.
struct FileCalls {
  std::function<ssize_t(int fd, const void* bytes, std::size_t count)> write;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
  std::function<int(const char* from, const char* to)> rename;
};

// Writes `bytes` as the whole content of `path`. Returns 0 on success, else the errno of the step
// that failed (the target is then as it was).
int ReplaceFile(const std::string& path, std::string_view bytes, const FileCalls& calls = {});

// Writes `bytes` as a new file `path`, the same way, except that it never replaces anything: when
// `path` exists (a file, a folder, a symbolic link, even one that leads nowhere), or comes to
// exist while the bytes are written, nothing is changed and the result is EEXIST. The new file
// appears whole or not at all.
int WriteNewFile(const std::string& path, std::string_view bytes, const FileCalls& calls = {});

// The name of the temporary file that process `pid` writes a save of `target` into, next to it
// (`attempt` counts names that were taken): ".NAME.d700bk-HOST-PID-N.tmp". A save that is killed
// before its rename leaves it; every save removes those of its folder whose process is gone (this
// user's, made on this machine, and nothing else).
std::string TemporaryName(const std::string& target, pid_t pid, int attempt);

// Whether the file can be opened for reading: the test for "already exists" before a save.
bool CanOpenForReading(const std::string& path);

}  // namespace data
