#include "platform/serial/posix_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/serial/termios_settings.h"

namespace serial {
namespace {

template <typename Call>
int RetryEintr(Call call) {
  int result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// True when the line has hung up: the only way to tell "nothing yet" from "never again" on a tty
// read with VMIN=0, which returns 0 in both cases.
bool HungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (RetryEintr([&] { return ::poll(&p, 1, 0); }) < 0) return true;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

PosixDevice::~PosixDevice() { Close(); }

int PosixDevice::Fail(int err) {
  lastError_ = err;
  return -1;
}

int PosixDevice::FailOnLine(int err) {
  if (err == EIO || err == ENXIO || err == ENODEV) lineError_ = err;
  return Fail(err);
}

int PosixDevice::FailIfClosed() { return fd_ < 0 ? Fail(EBADF) : 0; }

int PosixDevice::LineLost() const {
  if (fd_ < 0) return 0;
  const bool hungUp = HungUp(fd_);
  if (!hungUp && lineError_ == 0) return 0;
  // The kernel removes the node of a device that has gone (and udev its by-id link); a line that
  // only hung up keeps its path.
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return ENODEV;
  return lineError_ != 0 ? lineError_ : EIO;
}

int PosixDevice::Open(const std::string& path) {
  if (fd_ >= 0) Close();
  path_ = path;
  lineError_ = 0;
  const int fd =
      RetryEintr([&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) return Fail(errno);
  auto abandon = [&](int err) {
    ::close(fd);
    return Fail(err);
  };
  if (RetryEintr([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0) return abandon(errno);
  if (RetryEintr([&] { return ::ioctl(fd, TIOCEXCL); }) != 0) return abandon(errno);
  termios t{};
  if (RetryEintr([&] { return ::tcgetattr(fd, &t); }) != 0) {
    const int err = errno;
    ::ioctl(fd, TIOCNXCL);
    return abandon(err);
  }
  original_ = t;
  MakeRaw(t);
  if (RetryEintr([&] { return ::tcsetattr(fd, TCSANOW, &t); }) != 0) {
    const int err = errno;
    ::ioctl(fd, TIOCNXCL);
    return abandon(err);
  }
  fd_ = fd;
  return 0;
}

int PosixDevice::SetEventMaskRxChar() { return FailIfClosed(); }

int PosixDevice::SetQueueSizes(std::size_t, std::size_t) { return FailIfClosed(); }

int PosixDevice::Purge(unsigned flags) {
  if (FailIfClosed() != 0) return -1;
  const bool input = (flags & PURGE_RXCLEAR) != 0;
  const bool output = (flags & PURGE_TXCLEAR) != 0;
  if (!input && !output) return 0;
  const int queue = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
  if (RetryEintr([&] { return ::tcflush(fd_, queue); }) != 0) return Fail(errno);
  return 0;
}

int PosixDevice::GetSettings(LineSettings& out) {
  if (FailIfClosed() != 0) return -1;
  termios t{};
  if (RetryEintr([&] { return ::tcgetattr(fd_, &t); }) != 0) return Fail(errno);
  out = ReadLineSettings(t);
  return 0;
}

int PosixDevice::SetSettings(const LineSettings& settings) {
  if (FailIfClosed() != 0) return -1;
  termios t{};
  if (RetryEintr([&] { return ::tcgetattr(fd_, &t); }) != 0) return Fail(errno);
  MakeRaw(t);
  if (!ApplyLineSettings(t, settings)) return Fail(EINVAL);
  if (RetryEintr([&] { return ::tcsetattr(fd_, TCSANOW, &t); }) != 0) return Fail(errno);
  return 0;
}

int PosixDevice::RaiseDtr() {
  if (FailIfClosed() != 0) return -1;
  const int dtr = TIOCM_DTR;
  if (RetryEintr([&] { return ::ioctl(fd_, TIOCMBIS, &dtr); }) != 0) {
    // Pseudo-terminals and some USB adapters have no modem lines to raise.
    if (errno == ENOTTY || errno == EINVAL) return 0;
    return Fail(errno);
  }
  return 0;
}

int PosixDevice::ClearError(LineStatus& out) {
  if (FailIfClosed() != 0) return -1;
  int waiting = 0;
  // A hung-up terminal refuses this with EIO while its reads just return nothing.
  if (RetryEintr([&] { return ::ioctl(fd_, FIONREAD, &waiting); }) != 0) return FailOnLine(errno);
  out.errors = 0;
  out.inQueue = waiting > 0 ? static_cast<std::size_t>(waiting) : 0;
  return 0;
}

long PosixDevice::Read(char* buffer, std::size_t count) {
  if (FailIfClosed() != 0) return -1;
  if (count == 0) return 0;
  ssize_t n;
  do {
    n = ::read(fd_, buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return FailOnLine(errno);
  }
  if (n == 0 && HungUp(fd_)) return FailOnLine(EIO);
  return static_cast<long>(n);
}

int PosixDevice::StallLimitMs() const {
  // The driver wakes a blocked writer once a few hundred characters have drained; allow that
  // time at slow speeds, and two seconds at least.
  termios t{};
  int baud = 0;
  if (::tcgetattr(fd_, &t) == 0) baud = BaudRateForSpeed(cfgetospeed(&t));
  if (baud <= 0) baud = 19200;
  return 2000 + static_cast<int>(512L * 10 * 1000 / baud);
}

long PosixDevice::Write(const char* data, std::size_t count) {
  if (FailIfClosed() != 0) return -1;
  using Clock = std::chrono::steady_clock;
  const auto limit = std::chrono::milliseconds(StallLimitMs());
  auto lastProgress = Clock::now();
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, data + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      lastProgress = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return FailOnLine(errno);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(lastProgress + limit - Clock::now());
    if (left.count() <= 0) return Fail(ETIMEDOUT);
    pollfd p{fd_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return Fail(errno);
    if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return FailOnLine(EIO);
  }
  return static_cast<long>(done);
}

int PosixDevice::Close() {
  if (fd_ < 0) return 0;
  const int restored = RetryEintr([&] { return ::tcsetattr(fd_, TCSANOW, &original_); });
  const int restoreErr = errno;
  // Exclusive mode belongs to the terminal, not to this descriptor: left set, it would keep the
  // next (non-root) opener out after we are gone.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
  if (restored != 0) return Fail(restoreErr);
  return 0;
}

}  // namespace serial
