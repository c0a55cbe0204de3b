// Reading a file as a whole, safely whatever the path names.
//
// A path picked in a file dialog or typed on a command line may name a folder, a FIFO (whose open
// would wait for a writer, hanging the window), a device or a file that fails while it is read.
// Only a regular file is read: the open never waits (O_NONBLOCK, dropped again once the file is
// known to be regular), every read is checked, and a failure says why in words a person can act
// on. Nothing of the caller's changes on failure: the bytes are handed over only when all of them
// were read.
#pragma once

#include <cstddef>
#include <string>

namespace data {

// More than any file this tool reads can hold (a backup file is some 52 KB).
constexpr std::size_t kReadLimit = 16u << 20;

// Reads all of `path` into `bytes`. Returns "" on success, else the reason ("No such file or
// directory", "Is a directory", "not a regular file", "Input/output error", ...), and `bytes` is
// then untouched.
std::string ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace data
