// PosixDevice: serial::Device on a terminal device (/dev/ttyS*, /dev/ttyUSB*, a pseudo-terminal).
//
// Open takes the line for this process alone: flock(LOCK_EX|LOCK_NB) refuses a second opener even
// when it is root (TIOCEXCL alone does not stop CAP_SYS_ADMIN), and TIOCEXCL keeps out programs
// that do not use flock. It saves the line's termios, which Close puts back, and switches the line
// to raw mode at once so nothing received before SetSettings is echoed back onto the line.
//
// Every call retries EINTR. On failure a call returns -1, leaves the device open (except Open,
// which leaves it closed) and LastError() holds errno; calls on a closed device fail with EBADF.
// Path() is the path of the last Open, failed or not.
//
// A line that goes away while open (a USB adapter unplugged: the kernel hangs the terminal up and
// removes its device node) shows in LineLost(): the hang-up, or a read, write or queue count that
// failed with EIO, ENXIO or ENODEV; ENODEV when the path is gone too.
//
// Pseudo-terminals accept speed and stop bits but force 8 data bits and no parity, and refuse
// the modem lines; RaiseDtr treats that refusal as success.
#pragma once

#include <termios.h>

#include <string>

#include "platform/serial/device.h"

namespace serial {

class PosixDevice final : public Device {
 public:
  PosixDevice() = default;
  ~PosixDevice() override;
  PosixDevice(const PosixDevice&) = delete;
  PosixDevice& operator=(const PosixDevice&) = delete;

  // Fails with the errno of the step that failed: open (ENOENT for a missing path), flock
  // (EWOULDBLOCK when another holder has the line), TIOCEXCL or tcgetattr (ENOTTY for something
  // that is not a terminal). An already open device is closed first.
  int Open(const std::string& path) override;
  bool IsOpen() const override { return fd_ >= 0; }
  // Nothing to arrange on Linux; they only check that the device is open.
  int SetEventMaskRxChar() override;
  int SetQueueSizes(std::size_t rx, std::size_t tx) override;
  // PURGE_RXCLEAR discards received input, PURGE_TXCLEAR unsent output. The abort flags have
  // nothing to act on: no read or write is ever left pending here.
  int Purge(unsigned flags) override;
  int GetSettings(LineSettings& out) override;
  // Applies raw mode and the four settings. EINVAL for a rate, data bits or stop bits the system
  // cannot set; the line is then unchanged.
  int SetSettings(const LineSettings& settings) override;
  int RaiseDtr() override;
  // inQueue from FIONREAD; errors is always 0 (the line-error counters are not kept per port).
  int ClearError(LineStatus& out) override;
  // Returns 0 at once when nothing waits. A line that has gone away (hung up, the other end of a
  // pseudo-terminal closed) fails with EIO instead of looking like an empty line forever.
  long Read(char* buffer, std::size_t count) override;
  // Writes everything, waiting for the driver to take more while its buffer is full; fails with
  // ETIMEDOUT when the driver takes nothing for a while (a stalled flow control), with EIO when
  // the line has gone away. After a failure an unknown part may have been written.
  long Write(const char* data, std::size_t count) override;
  // Puts back the termios found at Open, releases the exclusive use and closes. Returns -1 when
  // the termios could not be put back (the device is closed all the same).
  int Close() override;
  int LastError() const override { return lastError_; }
  std::string Path() const override { return path_; }
  int LineLost() const override;
  // The terminal's own descriptor: nothing stands between it and Read.
  int ReadableDescriptor() const override { return fd_; }

 private:
  int Fail(int err);
  // Fail, remembering an error that means the line itself is gone.
  int FailOnLine(int err);
  int FailIfClosed();
  // How long Write waits for the driver to take any byte at the current speed.
  int StallLimitMs() const;

  int fd_ = -1;
  termios original_{};
  int lastError_ = 0;
  std::string path_;
  int lineError_ = 0;  // EIO, ENXIO or ENODEV from an operation since Open, else 0
};

}  // namespace serial
