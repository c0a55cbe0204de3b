/*
 * Opens and closes one serial line, moves bytes over it without blocking, and turns error codes
 * into text a user can act on. The port number is mapped to a path, and the open sequence then
 * runs on the caller's thread or, where opening may wait, on a worker thread whose result is
 * collected by polling. Until that worker is joined, the device belongs to it: reads, writes and
 * purges stand back, and opening or closing first cancels it. Failures come back as values holding
 * a label, a code and a reason, taken before the cleanup touches the device.
 */
#include "link/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/serial/network_device.h"

namespace devlink {

namespace {

// These values have texts of their own in SetupErrorText; the transmit code is also what Write
// compares with the device's last error.
constexpr int kCodeDcbChange = -1;
constexpr int kCodeReceiveOverflow = 1;
constexpr int kCodeTransmitOverflow = 256;

// The over-flow codes are driver conditions, not errno values; an errno that happens to share a
// value with one (EPERM is 1) would otherwise be reported as an over-flow.
int SetupCode(int systemError) {
  // Only the code is neutralised here. EPERM (1) becomes 0 and reads "Communicate Error!", while
  // the reason still says permission denied, because SetupFailed takes it from the device's own
  // error number.
  if (systemError == kCodeDcbChange || systemError == kCodeReceiveOverflow ||
      systemError == kCodeTransmitOverflow)
    return 0;
  return systemError;
}

}  // namespace

// Gives "label: text" and, where a reason is known, a blank line and the reason. A failed
// GetSettings, for example, starts "BuildCommDCB: Communicate Error!".
std::string PortError::Text() const {
  std::string text = label + ": " + CSerialPort::SetupErrorText(code);
  if (!reason.empty()) text += "\n\n" + reason;
  return text;
}

CSerialPort::CSerialPort(serial::Device& device, PortPath portPath)
    : device_(device), portPath_(std::move(portPath)) {}

// The worker uses this object through its captured `this`, and destroying a joinable std::thread
// terminates the program, so the worker has to be joined here.
CSerialPort::~CSerialPort() { CancelOpen(); }

namespace {

// Guarantees a single digit from 1 to 4, which lets callers compute the number from the first
// character: "3" gives 3, while "", "7" or "COM3" give 1.
std::string PortNumberText(const std::string& port) {
  if (port != "1" && port != "2" && port != "3" && port != "4") return "1";
  return port;
}

}  // namespace

// Returns the result at once when the open ran on this thread, success or failure alike; nullopt
// means a worker has it, and TakeOpened must be polled.
std::optional<OpenResult> CSerialPort::StartOpen(const std::string& port, const std::string& baud,
                                                 const std::string& parity,
                                                 const std::string& dataBits,
                                                 const std::string& stopBits) {
  // Assigning to a std::thread that is still joinable would terminate the program, so an earlier
  // worker is ended first.
  CancelOpen();
  const std::string path = portPath_(PortNumberText(port)[0] - '0');
  if (!openInBackground_ || !device_.OpenMayWait(path)) {
    return OpenPath(path, baud, parity, dataBits, stopBits);
  }
  workerDone_ = false;
  // The texts are captured by value because the caller's strings may be gone before the worker
  // reads them.
  worker_ = std::thread([this, path, baud, parity, dataBits, stopBits] {
    workerResult_ = OpenPath(path, baud, parity, dataBits, stopBits);
    // Stored last, with release order: whoever sees true with the acquire load in TakeOpened also
    // sees the finished workerResult_.
    workerDone_.store(true, std::memory_order_release);
  });
  return std::nullopt;
}

// Hands the result over once. The join waits only for a thread that has finished its work, and
// afterwards worker_ is no longer joinable, so a further call gives nullopt.
std::optional<OpenResult> CSerialPort::TakeOpened() {
  if (!worker_.joinable() || !workerDone_.load(std::memory_order_acquire)) return std::nullopt;
  worker_.join();
  return std::move(workerResult_);
}

// Does nothing when no worker is outstanding. The interrupt is cleared only after the join, so the
// worker cannot miss it and the next open does not inherit it. A result not yet taken is
// abandoned, and its open port is closed.
void CSerialPort::CancelOpen() {
  if (!worker_.joinable()) return;
  device_.Interrupt();
  worker_.join();
  device_.ClearInterrupt();
  // It may have got through just before the interrupt.
  if (device_.IsOpen()) CloseDevice();
}

std::string CSerialPort::SetupErrorText(int code) {
  switch (code) {
    case kCodeDcbChange:
      return "Change for DCB was failure";
    case kCodeReceiveOverflow:
      return "Receive data was over flow.";
    case kCodeTransmitOverflow:
      return "Transmit data was over flow.";
    default:
      return "Communicate Error!";
  }
}

// Code 0 gives an empty text, which callers read as "nothing to report". Besides errno values it
// knows the network device's own codes; anything else falls to strerror.
std::string CSerialPort::FailureReason(int systemError, const std::string& path) {
  const std::string device = path.empty() ? "This COM port" : path;
  switch (systemError) {
    case 0:
      return {};
    case EACCES:
    case EPERM:
      return device +
             ": permission denied. Add your user to the group dialout, which serial ports "
             "belong to:\n    sudo usermod -aG dialout $USER\nthen log out and log in again: the "
             "new group only counts from the next login.";
    case ENOENT:
      return device +
             ": no such device. Plug in the serial adapter, or choose the COM port it is on.";
    case ENODEV:
    case ENXIO:
      return device +
             ": the device has gone (unplugged or switched off). Plug it in again, then connect "
             "again.";
    case EIO:
      return device +
             ": input/output error. The serial adapter may have been unplugged, or there is no "
             "serial port behind this name.";
    case EBUSY:
    case EWOULDBLOCK:
      // The same errno calls for different advice: a network port is held by another client of the
      // server, a local one by a program on this machine.
      if (serial::IsNetworkPath(path)) {
        return device +
               ": in use: another client has this port of the server, which serves one at a "
               "time. End that connection (another copy of this tool, a terminal program), then "
               "try again.";
      }
      return device +
             ": in use by another program. Close that program (a terminal program such as "
             "minicom or screen, or another copy of this tool), then try again.";
    case ENOTTY:
    case EISDIR:
      return device + ": not a serial device.";
    case EINVAL:
      return device + ": not a serial device, or it refuses the serial line settings.";
    // A port shared on the network (rfc2217://, socket://).
    case ECONNREFUSED:
      return device +
             ": connection refused. Nothing listens at that port: check the host and port "
             "number, and that the server (ser2net, the device server) is running.";
    case EHOSTUNREACH:
    case ENETUNREACH:
      return device + ": no route to the host. Check the host's address and the network.";
    case ETIMEDOUT:
      return device +
             ": timed out: the server did not answer. Check the host's address, the network and "
             "firewalls.";
    case ECONNRESET:
    case EPIPE:
      return device +
             ": the device has gone: the server closed the connection. Check the server, then "
             "connect again.";
    case serial::kNameNotFound:
      return device + ": host name not found. Check its spelling, or give its address.";
    case serial::kNotANetworkAddress:
      return device + ": not a network port. Write rfc2217://HOST:PORT or socket://HOST:PORT.";
    case serial::kSettingsRefused:
      return device + ": the server refused the serial line settings.";
    case serial::kNoComPort:
      return device +
             ": the server does not set serial ports (no RFC 2217). If its port is set up by "
             "its own configuration, use socket://HOST:PORT.";
    default:
      return device + ": " + std::strerror(systemError) + ".";
  }
}

// Empty while the port is closed or the line is intact, since LineLost then gives 0; otherwise the
// reason the line went.
std::string CSerialPort::LineFailure() const {
  if (!IsOpen()) return {};
  return FailureReason(device_.LineLost(), device_.Path());
}

OpenResult CSerialPort::Open(const std::string& port, const std::string& baud,
                             const std::string& parity, const std::string& dataBits,
                             const std::string& stopBits) {
  CancelOpen();
  return OpenPath(portPath_(PortNumberText(port)[0] - '0'), baud, parity, dataBits, stopBits);
}

// Runs on the caller's thread or on the worker, so neither it nor its helpers may call Open or
// Close: both go through CancelOpen, and the worker would then join itself. Each failed step that
// is checked leaves through SetupFailed, which closes the device.
OpenResult CSerialPort::OpenPath(const std::string& path, const std::string& baud,
                                 const std::string& parity, const std::string& dataBits,
                                 const std::string& stopBits) {
  if (device_.Open(path) != 0) {
    return {SetupFailed(SetupCode(device_.LastError()), "CreatFile0")};
  }
  if (device_.SetEventMaskRxChar() != 0) {
    return {SetupFailed(SetupCode(device_.LastError()), "CreatFile1")};
  }
  device_.SetQueueSizes(kPortQueueSize, kPortQueueSize);
  device_.Purge(serial::PURGE_TXABORT | serial::PURGE_RXABORT | serial::PURGE_TXCLEAR |
                serial::PURGE_RXCLEAR);

  serial::LineSettings settings;
  // The current settings are read first, so that fields not set below keep the device's values.
  if (device_.GetSettings(settings) != 0) {
    return {SetupFailed(0, "BuildCommDCB")};
  }
  settings.baudRate = std::atoi(baud.c_str());
  settings.dataBits = std::atoi(dataBits.c_str());
  // Parity arrives as a number in text: "1" is odd, "2" even, and anything else, "0" or unreadable
  // text included, means none.
  switch (std::atoi(parity.c_str())) {
    case 1:
      settings.parity = serial::Parity::Odd;
      break;
    case 2:
      settings.parity = serial::Parity::Even;
      break;
    default:
      settings.parity = serial::Parity::None;
      break;
  }
  settings.stopBits = std::atoi(stopBits.c_str()) == 2 ? 2 : 1;
  if (device_.SetSettings(settings) != 0) {
    return {SetupFailed(0, "SetCommState")};
  }

  device_.RaiseDtr();
  device_.Purge(serial::PURGE_TXCLEAR);
  device_.Purge(serial::PURGE_RXCLEAR);
  return {};
}

// The error is built first, while the device still reports the failed step and its path; purging,
// clearing and closing follow.
PortError CSerialPort::SetupFailed(int code, const std::string& label) {
  PortError error{label, code, FailureReason(device_.LastError(), device_.Path())};
  device_.Purge(serial::PURGE_TXCLEAR | serial::PURGE_RXABORT);
  serial::LineStatus ignored;
  device_.ClearError(ignored);
  CloseDevice();
  return error;
}

void CSerialPort::Close() {
  CancelOpen();
  CloseDevice();
}

void CSerialPort::CloseDevice() {
  device_.Purge(serial::PURGE_TXCLEAR);
  device_.Close();
}

// `buffer` must have room for kPortQueueSize characters, and no terminator is added. Asking only
// for what is already queued keeps the read from waiting: with 12 queued it asks for 12, with none
// it returns a count of 0 and no error.
PortResult CSerialPort::Read(char* buffer) {
  if (Opening()) return {};
  serial::LineStatus status;
  // A failed status call reports nothing waiting: the tick counts as empty.
  if (device_.ClearError(status) != 0) status.inQueue = 0;
  const std::size_t wanted = std::min<std::size_t>(status.inQueue, kPortQueueSize);
  if (wanted == 0) return {};

  const long got = device_.Read(buffer, wanted);
  if (got < 0) {
    PortResult failed{TransferFailed("ReadFile")};
    device_.Purge(serial::PURGE_TXCLEAR | serial::PURGE_RXABORT);
    serial::LineStatus ignored;
    device_.ClearError(ignored);
    return failed;
  }
  return {std::nullopt, static_cast<int>(got)};
}

// All or nothing for the caller: a short write counts as a failure, and what is still queued for
// sending is purged so that the rest of a broken frame does not go out later.
PortResult CSerialPort::Write(const char* data, int count) {
  if (Opening()) return {PortError{"WriteFile", 0, ""}};
  const long written = device_.Write(data, static_cast<std::size_t>(count));
  // A driver may accept the frame and still flag a transmit over-flow.
  if (written != count || device_.LastError() == kCodeTransmitOverflow) {
    PortResult failed{TransferFailed("WriteFile")};
    device_.Purge(serial::PURGE_TXCLEAR);
    return failed;
  }
  return {std::nullopt, count};
}

PortError CSerialPort::TransferFailed(const std::string& label) const {
  const int code = device_.LastError();
  return {label, code, FailureReason(code, device_.Path())};
}

// Skipped during a background open, when the worker is using the device.
void CSerialPort::PurgeReceive() {
  if (!Opening()) device_.Purge(serial::PURGE_RXCLEAR);
}

}  // namespace devlink
