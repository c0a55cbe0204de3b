// serial::Device: the handful of serial-port operations the port wrapper (link/CSerialPort) needs,
// in the order it calls them. Implementations: PosixDevice (termios on a tty or a pseudo-terminal),
// NetworkDevice (a port shared on the network: rfc2217:// and socket://), LineDevice (either one,
// chosen by the path at each Open) and MemoryDevice (tests/support: an in-memory line for tests).
//
// Results: 0 success, -1 failure; on failure LastError() holds the system's error number (errno,
// or one of the network numbers below) and Path() the device it concerns, which is all a message
// needs to say why. Nothing here shows a message or blocks waiting for input.
#pragma once

#include <cstddef>
#include <string>

namespace serial {

enum class Parity { None, Odd, Even };

struct LineSettings {
  int baudRate = 19200;
  int dataBits = 8;
  Parity parity = Parity::None;
  int stopBits = 1;
};

// Error numbers of network lines that no errno value says; above every errno value.
inline constexpr int kNameNotFound = 0x10001;        // the host name is not known
inline constexpr int kNotANetworkAddress = 0x10002;  // not rfc2217://HOST:PORT or socket://...
inline constexpr int kSettingsRefused = 0x10003;     // the server refused the port settings
inline constexpr int kNoComPort = 0x10004;           // the server does not speak RFC 2217

// Purge actions; or them together.
enum PurgeFlags : unsigned {
  PURGE_TXABORT = 1,
  PURGE_RXABORT = 2,
  PURGE_TXCLEAR = 4,
  PURGE_RXCLEAR = 8,
};

// What ClearError reports about the line.
struct LineStatus {
  unsigned errors = 0;      // line errors found (overrun, framing, parity), cleared by the call
  std::size_t inQueue = 0;  // characters waiting to be read
};

class Device {
 public:
  virtual ~Device() = default;

  // Opens `path` for reading and writing, not shared with other programs, existing device only.
  virtual int Open(const std::string& path) = 0;
  virtual bool IsOpen() const = 0;
  // Asks for notification of received characters only.
  virtual int SetEventMaskRxChar() = 0;
  virtual int SetQueueSizes(std::size_t rx, std::size_t tx) = 0;
  virtual int Purge(unsigned flags) = 0;
  virtual int GetSettings(LineSettings& out) = 0;
  virtual int SetSettings(const LineSettings& settings) = 0;
  virtual int RaiseDtr() = 0;
  virtual int ClearError(LineStatus& out) = 0;
  // Reads up to `count` characters that are already waiting; never waits. Returns the number read
  // or -1.
  virtual long Read(char* buffer, std::size_t count) = 0;
  // Writes all `count` characters (waits until the driver has taken them). Returns the number
  // written or -1.
  virtual long Write(const char* data, std::size_t count) = 0;
  // Puts back the line settings found at Open and closes. Safe on a closed device.
  virtual int Close() = 0;
  // The system's error number of the last failed call, 0 if none.
  virtual int LastError() const = 0;

  // The path handed to the last Open, kept when that Open failed and after Close, so that a
  // message can name the device. Empty before the first Open and for a device without a path
  // (the default, for lines that are no file).
  virtual std::string Path() const { return {}; }
  // Whether the open line can still carry characters: 0 while it can and while nothing is open;
  // otherwise the system's error number that says why not: ENODEV when the device has gone (an
  // adapter unplugged, the far end of a pseudo-terminal closed), EIO when the line hung up or an
  // operation on it failed with an input/output error. A line that merely stays silent is not
  // lost. The default knows of no way to lose a line.
  virtual int LineLost() const { return 0; }
  // A descriptor that polls readable whenever characters wait to be read (or the line has hung
  // up), so a loop can sleep until the line has something instead of looking on a tick; -1 while
  // nothing is open and for a device that keeps characters where no descriptor shows them (the
  // default).
  virtual int ReadableDescriptor() const { return -1; }

  // Whether opening `path` may wait on something beyond this machine (a server on the network,
  // which may never answer): such an Open is worth running on a thread of its own, so that its
  // caller's thread goes on, and Interrupt can end it. False by default: an Open that only asks
  // the system.
  virtual bool OpenMayWait(const std::string& path) const {
    (void)path;
    return false;
  }
  // Called from any thread: makes an Open (and the calls setting the line up) that runs on
  // another thread give up its waits at once and fail with ECANCELED; it keeps doing so until
  // ClearInterrupt, which is called once that thread has finished. No effect by default.
  virtual void Interrupt() {}
  virtual void ClearInterrupt() {}
};

}  // namespace serial
