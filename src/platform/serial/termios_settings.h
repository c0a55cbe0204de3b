// The termios side of serial::LineSettings, kept apart from the device so the mapping can be
// checked on any termios value: a pseudo-terminal forces 8 data bits and no parity whatever is
// asked, so it cannot show that these bits are right.
#pragma once

#include <termios.h>

#include <optional>

#include "platform/serial/device.h"

namespace serial {

// The termios speed constant for a baud rate, nullopt for a rate the system has no constant for.
std::optional<speed_t> SpeedForBaudRate(int baudRate);
// The baud rate of a speed constant, 0 for one not in the table.
int BaudRateForSpeed(speed_t speed);

// A raw line for a binary-clean protocol: no echo, no canonical input, no CR/LF or case
// translation, no XON/XOFF taken out of the input, no signals from control characters; the
// receiver enabled, modem status lines ignored, reads return at once (VMIN=0, VTIME=0). Speed,
// data bits, parity, stop bits and the other flow-control settings are left as they were.
void MakeRaw(termios& t);

// Sets speed, data bits, parity and stop bits. Returns false (and changes nothing) for a rate
// without a speed constant, data bits outside 5..8 or stop bits other than 1 and 2.
bool ApplyLineSettings(termios& t, const LineSettings& settings);

// The four settings held by `t`; baudRate is 0 for an unknown output speed.
LineSettings ReadLineSettings(const termios& t);

}  // namespace serial
