// Reading the program list: after a successful connect, one pinfget exchange per slot 00 to 50
// fills DeviceProgramTable and list 1004 line by line; the same two steps, run for one slot,
// refresh a line after Store (1).
//
// Both are step handlers of the main dialog's timer dispatcher (the list read first, the refresh
// second) and act only on their own timers, all ticking every 60 ms:
//   63 → 143  list read: request slot currentProgram (or end the read), then take its reply
//   88 → 138  refresh: request slot currentProgram, then take its reply
// A reply is not judged by CheckReply: an error reply marks the slot not used, a good one fills
// the record, anything else leaves the record as it was; the line is rendered in every case.
//
// The end of a full read enables list 1004 and "Back up (all) >>" (which gets the focus),
// "Disconnect", and "<< Restore (all)  " when a backup file was opened; "Connect" stays disabled.
// A slot without a complete reply means the processor is gone: the read stops, the link is closed
// and CurrentDeviceId is 0 (no goodbye is sent to a processor that no longer answers), "Connect" is
// enabled and "Disconnect" disabled, the list keeps the lines read so far and stays disabled, and
// "Cannot connect KXR-D700(ID=%d)" says so. A failed refresh leaves its line as it was, silently.
#pragma once

namespace app {
class CBackupDlg;
}

namespace ops {

namespace list_timer {
constexpr int Request = 63, Reply = 143;
constexpr int RefreshRequest = 88, RefreshReply = 138;
}  // namespace list_timer

// Empties and disables list 1004, discards what waits at the port and starts the read at slot 00.
// Always 1.
int StartProgramListRead(app::CBackupDlg& main);

// Timers 63 and 143; every other ID is ignored. Always 1.
int ProgramListStep(app::CBackupDlg& main, int id);

// Timers 88 and 138, for slot `currentProgram` (a value above 50 ends the refresh at once); every
// other ID is ignored. Always 1.
int ProgramRefreshStep(app::CBackupDlg& main, int id);

}  // namespace ops
