// What connect, disconnect and the list read share about the link's life.
//
// The connected state is two things at once: the port is open and CurrentDeviceId names the
// processor. Every way out of it (a failed handshake, a cancelled one, a disconnect, a read that
// lost the processor) must drop both together, or "Connect" would do nothing (it acts only while
// the ID is 0) and a close request would try to say goodbye on a closed port.
#pragma once

#include <string>

namespace app {
class CBackupDlg;
}

namespace ops {

// Message texts, formatted with the processor's ID in plain decimal.
inline constexpr char kCannotConnect[] = "Cannot connect KXR-D700(ID=%d)";
inline constexpr char kErrorCode[] = "Error Code KXR-D700(ID=%d)";
inline constexpr char kDisconnectNotCompleted[] = "Disconnect Not Completed";

// Every step timer of the connect, disconnect and list-read chains ticks this often.
inline constexpr int kStepPeriodMs = 60;

// `format`, which holds one integer conversion ("%d", "%02d"), filled with `n`.
std::string FormatNumber(const char* format, int n);

// Closes the port and forgets the processor: the not-connected state.
void DropLink(app::CBackupDlg& main);

}  // namespace ops
