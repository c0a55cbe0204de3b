// What connect, disconnect and the list read share about the link's life.
//
// The connected state is two things at once: the port is open and CurrentDeviceId names the
// processor. Every way out of it (a failed handshake, a cancelled one, a disconnect, a read that
// lost the processor) must drop both together, or "Connect" would do nothing (it acts only while
// the ID is 0) and a close request would try to say goodbye on a closed port.
#pragma once

#include <string>

#include "ops/context.h"

namespace ops {

// Message texts, formatted with the processor's ID in plain decimal.
inline constexpr char kCannotConnect[] = "Cannot connect KXR-D700(ID=%d)";
inline constexpr char kErrorCode[] = "Error Code KXR-D700(ID=%d)";
inline constexpr char kDisconnectNotCompleted[] = "Disconnect Not Completed";

// `format`, which holds one integer conversion ("%d", "%02d"), filled with `n`.
std::string FormatNumber(const char* format, int n);

// The message of a processor error number (devlink::DeviceErrorText), as the boxes show it.
std::string ErrorText(int number);

// Closes the port and forgets the processor: the not-connected state.
void DropLink(Context& ctx);

// The device side as a confirmed disconnect leaves it: port, ID and information boxes blank, no
// single transfer offered (the buttons follow from the state). The program list is left to the
// caller.
void ShowDisconnected(Context& ctx);

}  // namespace ops
