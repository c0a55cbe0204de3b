// Standard output and standard error as a script relies on them: a write that fails (a full disk,
// a pipe whose reader has gone) is a failure of the run, never lost in silence.
//
// Open puts the two streams behind writers of this file, so every write of either one, through
// Result and Message or through stdio directly (a printf), is checked here and the first failure
// of each is remembered with its reason. A failure of standard output is said at once on standard
// error ("d700bk-cli: standard output: No space left on device") while that still works. Close
// flushes and closes standard output at the end of the run and gives the run's status.
//
// The two streams belong to the process, and so does what is remembered of them here; Result and
// Message may be called from any thread, each text is written whole.
#pragma once

#include <string_view>

namespace cli::out {

// Before anything is written: the two streams from now on go through the checked writers.
void Open();

// Writes `text` (whole lines, with their line ends) to standard output. False when it could not
// be written.
bool Result(std::string_view text);

// Writes `text` to standard error. False when it could not be written. Every message of
// d700bk-cli goes out here (Progress's lines and bar too), but for the last words of a second
// SIGINT (signals.cpp): a signal handler may not take the lock that keeps each text whole.
bool Message(std::string_view text);

// Ends the run: standard output is flushed and closed, and nothing may be written to it after.
// Returns the run's exit status: `status` when it already says a failure (the first failure is
// what the status says), else kUsage when a write of either stream failed, else `status` (done,
// or verify's and diff's "they differ").
int Close(int status);

}  // namespace cli::out
