// SIGINT and SIGTERM during a command: the run in progress is stopped rather than killed.
//
// The first signal only asks for the stop: the session sees it between the ticks, lets the
// exchange on the line end, sends no further command, says goodbye to the processor and where the
// run stopped, and the command ends with 128 + the signal's number (130, 143). A second SIGINT
// ends the process at once, with 130, saying which program's protection a restore had lifted
// and not yet put back (it stays so on the processor).
#pragma once

namespace cli {

// Installs the handlers (once, before the first run).
void CatchStopSignals();

// The signal that asked for a stop, or 0.
int StopSignal();

// The program whose protection a restore lifted and has not put back yet (-1: none), for what a
// stop at once says.
void NoteLifted(int program);

// The exit status a stop by `signal` ends with.
inline int StoppedStatus(int signal) { return 128 + signal; }

}  // namespace cli
