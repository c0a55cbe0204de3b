// CSerialPort: the tool's one connection to the processor, a COM port (COM1 to COM4) reached
// through a serial::Device.
//
// Who owns what: the client (the main dialog, or d700bk-cli's DeskLine) owns the device, the port
// and the engine; the port only uses the device it is handed and never closes it on destruction
// (the disconnect sequence does). The COM
// number becomes a device path through the function handed in (the application passes
// serial::ComPortPath; tests pass their own).
//
// Results: every call that can fail gives a PortResult, which holds a PortError when it failed
// (setting the port up, a read, a write) and else what it moved. The port shows nothing: whoever
// opens it shows the PortError (PortError::Text, under kPortErrorCaption, as a warning with OK).
// Its first line names the failed step; below it, after a blank line, the device's path and the
// system's reason say what the user can do about it. No call waits for input; a read takes only
// what is already queued.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/serial/device.h"

namespace devlink {

// Receive and transmit queue sizes asked of the driver, and the most one Read takes.
constexpr int kPortQueueSize = 1024;

// The caption of the box that shows a PortError.
inline constexpr char kPortErrorCaption[] = "Communicate Set up Error!";

// Why a call on the port failed: the step, the error code and the device's reason.
struct PortError {
  // the failed step: "CreatFile0", "CreatFile1", "BuildCommDCB", "SetCommState" while setting
  // the port up, "ReadFile" or "WriteFile" on the open port
  std::string label;
  int code = 0;        // the set-up error code, which picks the text (CSerialPort::SetupErrorText)
  std::string reason;  // CSerialPort::FailureReason of the device's error then; empty for none

  // "<label>: <text of code>", followed by a blank line and the reason when there is one.
  std::string Text() const;
};

// How a call on the port went: true when it did what it was asked, else `error` says why.
struct PortResult {
  std::optional<PortError> error;
  int count = 0;  // Read: the characters taken; Write: those written (all or, on error, 0)
  explicit operator bool() const { return !error.has_value(); }
};
// How an Open went: true when the port is open and set up.
using OpenResult = PortResult;

class CSerialPort {
 public:
  // COM number 1 to 4 → device path.
  using PortPath = std::function<std::string(int comNumber)>;

  CSerialPort(serial::Device& device, PortPath portPath);
  // Ends an open still running on its thread (see StartOpen).
  ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Opens and sets up the port. `port` is "1" to "4" (anything else means "1"); baud and data
  // bits are decimal texts; parity "1" odd, "2" even, anything else none; stop bits "2" two,
  // anything else one. On failure the result's error names the failed step ("CreatFile0",
  // "CreatFile1", "BuildCommDCB", "SetCommState") with the device's reason, and the port has been
  // purged, its error state cleared, and closed again.
  OpenResult Open(const std::string& port, const std::string& baud, const std::string& parity,
                  const std::string& dataBits, const std::string& stopBits);

  // Open for a caller whose thread must keep running while a port is set up (a window, which
  // must repaint and answer while a server on the network takes its time, or never answers).
  // With OpenInBackground set and a device whose Open may wait (Device::OpenMayWait), the whole
  // Open runs on a thread of its own and StartOpen returns nullopt; TakeOpened then gives the
  // result once that thread has finished, and CancelOpen ends it early. Otherwise StartOpen is
  // Open, and returns its result. While the open runs, the device is the thread's alone: the
  // port reads as closed, with no line failure and no descriptor.
  void SetOpenInBackground(bool on) { openInBackground_ = on; }
  std::optional<OpenResult> StartOpen(const std::string& port, const std::string& baud,
                                      const std::string& parity, const std::string& dataBits,
                                      const std::string& stopBits);
  // The result of the open StartOpen left running, once it has ended; nullopt while it runs.
  // Then the port is as Open leaves it.
  std::optional<OpenResult> TakeOpened();
  bool Opening() const { return worker_.joinable(); }
  // Ends the open StartOpen left running: interrupts the device's waits, waits for its thread
  // (no longer than the device takes to give up, except for a name lookup under way) and leaves
  // the port closed. Nothing happens when none runs.
  void CancelOpen();

  // Clears the transmit queue and closes. Safe on a closed port; ends an open that runs.
  void Close();

  // Takes what waits in the receive queue, at most kPortQueueSize characters, into `buffer` (room
  // for at least kPortQueueSize). The result's count is the number taken (0 when nothing waits);
  // when the read failed it holds the error ("ReadFile") and the queues have been purged and the
  // error state cleared. Line errors are cleared silently. The text is not terminated.
  PortResult Read(char* buffer);

  // Writes `count` characters in one call: the result's count is `count` when the driver took
  // them all, else it holds the error ("WriteFile") and the transmit queue has been cleared;
  // nothing is shown.
  PortResult Write(const char* data, int count);

  // Discards whatever waits in the receive queue.
  void PurgeReceive();

  bool IsOpen() const { return !Opening() && device_.IsOpen(); }
  // A descriptor that polls readable when Read has characters to take (or the line has hung up);
  // -1 when the device has none, and then only looking again tells.
  int ReadableDescriptor() const { return Opening() ? -1 : device_.ReadableDescriptor(); }

  // Whether the open line has gone (an adapter unplugged, the far end closed), and why: empty
  // while the line is there or nothing is open, else the same paragraph a failed Open shows
  // (FailureReason). For an operation that failed or timed out mid-run, to say more than that it
  // failed. A line that is there but silent gives empty: the processor may just not answer.
  std::string LineFailure() const;

  // The text of a set-up error code: -1, 1 and 256 have their own texts, any other code gives
  // "Communicate Error!".
  static std::string SetupErrorText(int code);

  // Why the device at `path` failed with system error number `systemError`, in words a user can
  // act on: "<path>: permission denied. ..." with the dialout hint, "no such device", "in use by
  // another program", "not a serial device", "the device has gone"; for a port on the network
  // "connection refused", "no route", "timed out", "closed the connection", "host name not found",
  // "refused the port settings"; or the system's own text for any other number. Empty for 0; "This
  // COM port" stands in for an empty path.
  static std::string FailureReason(int systemError, const std::string& path);

 private:
  // Open on the device path `path`.
  OpenResult OpenPath(const std::string& path, const std::string& baud, const std::string& parity,
                      const std::string& dataBits, const std::string& stopBits);

  // Close without ending an open that runs: what the open itself does when it fails.
  void CloseDevice();
  // The error of the failed set-up step `label` with set-up error code `code`, with the reason of
  // the device's last error; then purges the port, clears its error state and closes it.
  PortError SetupFailed(int code, const std::string& label);
  // The error of a read or write `label` on the open port, with the device's last error.
  PortError TransferFailed(const std::string& label) const;

  serial::Device& device_;  // the platform handle: valid between a successful Open and Close
  PortPath portPath_;
  bool openInBackground_ = false;
  std::thread worker_;                   // the open StartOpen left running
  std::atomic<bool> workerDone_{false};  // it has finished: `workerResult_` holds its result
  OpenResult workerResult_;
};

}  // namespace devlink
