#include "platform/serial/posix_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using serial::LineSettings;
using serial::LineStatus;
using serial::Parity;
using serial::PosixDevice;
using Clock = std::chrono::steady_clock;

constexpr auto kDeadline = std::chrono::seconds(5);

// The far end of the line: the master side of a pseudo-terminal.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) == 0) slavePath_ = name;
  }
  ~Pty() { CloseMaster(); }

  bool Ok() const { return master_ >= 0 && !slavePath_.empty(); }
  const std::string& SlavePath() const { return slavePath_; }
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  bool Send(const std::string& bytes) {
    std::size_t done = 0;
    const auto end = Clock::now() + kDeadline;
    while (done < bytes.size() && Clock::now() < end) {
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else {
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 50);
      }
    }
    return done == bytes.size();
  }

  // What the device wrote, once `count` characters are in or the deadline has passed.
  std::string Receive(std::size_t count) {
    std::string got;
    const auto end = Clock::now() + kDeadline;
    while (got.size() < count && Clock::now() < end) {
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        got.append(buffer, static_cast<std::size_t>(n));
      } else {
        pollfd p{master_, POLLIN, 0};
        ::poll(&p, 1, 50);
      }
    }
    return got;
  }

 private:
  int master_ = -1;
  std::string slavePath_;
};

// Reads from the device until `count` characters are in or the deadline has passed.
std::string ReadFromDevice(PosixDevice& device, std::size_t count) {
  std::string got;
  const auto end = Clock::now() + kDeadline;
  while (got.size() < count && Clock::now() < end) {
    char buffer[2048];
    const long n = device.Read(buffer, sizeof buffer);
    if (n < 0) break;
    if (n == 0) {
      std::this_thread::yield();
      continue;
    }
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Waits until the device reports `count` characters queued; returns the last count seen.
std::size_t WaitForQueued(PosixDevice& device, std::size_t count) {
  LineStatus status;
  const auto end = Clock::now() + kDeadline;
  do {
    if (device.ClearError(status) != 0) return 0;
  } while (status.inQueue < count && Clock::now() < end);
  return status.inQueue;
}

std::string EveryByteValue(std::size_t length) {
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(i % 256);
  return bytes;
}

class PosixDeviceOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Ok()) << "no pseudo-terminal: " << std::strerror(errno);
  }
  Pty pty_;
};

TEST_F(PosixDeviceOnPty, LineIsRawBothWaysFromOpenOn) {
  PosixDevice device;
  ASSERT_EQ(device.Open(pty_.SlavePath()), 0) << std::strerror(device.LastError());

  // A fresh terminal is cooked: CR would turn into LF, ^C would vanish as a signal, ^D as end of
  // file, and everything would be echoed back to the sender.
  const std::string controls = "\r\n\x03\x04\x11\x13\x1a\x7f";
  ASSERT_TRUE(pty_.Send(controls));
  EXPECT_EQ(ReadFromDevice(device, controls.size()), controls);

  ASSERT_EQ(device.SetSettings(LineSettings{19200, 8, Parity::None, 1}), 0);
  const std::string frame = EveryByteValue(1027);  // the longest frame the tool sends
  ASSERT_TRUE(pty_.Send(frame));
  EXPECT_EQ(ReadFromDevice(device, frame.size()), frame);

  ASSERT_EQ(device.Write(frame.data(), frame.size()), static_cast<long>(frame.size()));
  // An echo of what the far end sent would arrive before these and show up as a mismatch.
  EXPECT_EQ(pty_.Receive(frame.size()), frame);
}

TEST_F(PosixDeviceOnPty, ReportsQueuedCountAndReadsAtMostTheCountAsked) {
  PosixDevice device;
  ASSERT_EQ(device.Open(pty_.SlavePath()), 0);
  ASSERT_EQ(device.SetSettings(LineSettings{}), 0);
  char buffer[64];
  EXPECT_EQ(device.Read(buffer, sizeof buffer), 0) << "nothing waiting reads nothing, at once";

  ASSERT_TRUE(pty_.Send("0123456789"));
  ASSERT_EQ(WaitForQueued(device, 10), 10u);
  ASSERT_EQ(device.Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  LineStatus status;
  ASSERT_EQ(device.ClearError(status), 0);
  EXPECT_EQ(status.inQueue, 6u);
  ASSERT_EQ(device.Read(buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), "456789");

  ASSERT_TRUE(pty_.Send("stale"));
  ASSERT_EQ(WaitForQueued(device, 5), 5u);
  ASSERT_EQ(device.Purge(serial::PURGE_TXCLEAR | serial::PURGE_RXCLEAR), 0);
  ASSERT_EQ(device.ClearError(status), 0);
  EXPECT_EQ(status.inQueue, 0u);
}

TEST_F(PosixDeviceOnPty, OnlyOneHolderAtATime) {
  // Another program holding the lock, without exclusive mode: only the flock stops us, for
  // root as for anyone.
  const int other = ::open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  PosixDevice first;
  EXPECT_EQ(first.Open(pty_.SlavePath()), -1);
  EXPECT_EQ(first.LastError(), EWOULDBLOCK);
  EXPECT_FALSE(first.IsOpen());
  ::close(other);

  ASSERT_EQ(first.Open(pty_.SlavePath()), 0);
  PosixDevice second;
  EXPECT_EQ(second.Open(pty_.SlavePath()), -1);
  // EBUSY from exclusive mode for ordinary users; root gets past that and meets the lock.
  EXPECT_TRUE(second.LastError() == EWOULDBLOCK || second.LastError() == EBUSY)
      << std::strerror(second.LastError());
  EXPECT_FALSE(second.IsOpen());

  first.Close();
  EXPECT_EQ(second.Open(pty_.SlavePath()), 0) << std::strerror(second.LastError());
}

TEST_F(PosixDeviceOnPty, AppliesSettingsAndPutsBackTheOriginalOnClose) {
  // Holding the terminal open keeps the kernel from resetting its settings at the last close,
  // so what is seen after Close is what Close put back.
  const int observer = ::open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(observer, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(observer, &before), 0);

  PosixDevice device;
  ASSERT_EQ(device.Open(pty_.SlavePath()), 0);
  ASSERT_EQ(device.SetSettings(LineSettings{9600, 8, Parity::None, 2}), 0);
  LineSettings read;
  ASSERT_EQ(device.GetSettings(read), 0);
  EXPECT_EQ(read.baudRate, 9600);
  EXPECT_EQ(read.stopBits, 2);
  EXPECT_EQ(device.SetSettings(LineSettings{12345, 8, Parity::None, 1}), -1);
  EXPECT_EQ(device.LastError(), EINVAL);
  ASSERT_EQ(device.GetSettings(read), 0);
  EXPECT_EQ(read.baudRate, 9600) << "a refused change leaves the line as it was";
  EXPECT_EQ(device.RaiseDtr(), 0) << "a pseudo-terminal has no DTR; that is no failure";

  termios during{};
  ASSERT_EQ(::tcgetattr(observer, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);

  EXPECT_EQ(device.Close(), 0);
  EXPECT_FALSE(device.IsOpen());
  termios after{};
  ASSERT_EQ(::tcgetattr(observer, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  ::close(observer);
}

TEST_F(PosixDeviceOnPty, VanishedFarEndFailsInsteadOfLookingIdle) {
  PosixDevice device;
  ASSERT_EQ(device.Open(pty_.SlavePath()), 0);
  ASSERT_EQ(device.SetSettings(LineSettings{}), 0);
  EXPECT_EQ(device.LineLost(), 0);
  pty_.CloseMaster();
  // The terminal is hung up and its node removed, as when an adapter is unplugged.
  EXPECT_EQ(device.LineLost(), ENODEV);

  char buffer[16];
  long got = 0;
  const auto end = Clock::now() + kDeadline;
  while ((got = device.Read(buffer, sizeof buffer)) == 0 && Clock::now() < end) {
  }
  EXPECT_EQ(got, -1);
  EXPECT_EQ(device.LastError(), EIO);
  const std::string frame = "(01hello";
  EXPECT_EQ(device.Write(frame.data(), frame.size()), -1);
  EXPECT_EQ(device.LastError(), EIO);
  LineStatus status;
  EXPECT_EQ(device.ClearError(status), -1);
  EXPECT_EQ(device.LineLost(), ENODEV);
  device.Close();
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.LineLost(), 0) << "nothing open, nothing lost";
  EXPECT_EQ(device.Path(), pty_.SlavePath()) << "a message after the close can still name it";
}

TEST(PosixDevice, OpenFailsForWhatIsNoTerminal) {
  char folder[] = "/tmp/posixdevXXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/plain";
  ::close(::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  struct Case {
    std::string path;
    int expectedError;
  } cases[] = {{std::string(folder) + "/missing", ENOENT}, {file, ENOTTY}};
  for (const Case& c : cases) {
    PosixDevice device;
    EXPECT_EQ(device.Open(c.path), -1) << c.path;
    EXPECT_EQ(device.LastError(), c.expectedError) << c.path;
    EXPECT_EQ(device.Path(), c.path);
    EXPECT_FALSE(device.IsOpen());
  }
  ::unlink(file.c_str());
  ::rmdir(folder);
}

TEST(PosixDevice, ClosedDeviceRefusesEveryCall) {
  PosixDevice device;
  LineSettings settings;
  LineStatus status;
  char buffer[4];
  EXPECT_EQ(device.SetEventMaskRxChar(), -1);
  EXPECT_EQ(device.SetQueueSizes(1024, 1024), -1);
  EXPECT_EQ(device.Purge(15), -1);
  EXPECT_EQ(device.GetSettings(settings), -1);
  EXPECT_EQ(device.SetSettings(settings), -1);
  EXPECT_EQ(device.RaiseDtr(), -1);
  EXPECT_EQ(device.ClearError(status), -1);
  EXPECT_EQ(device.Read(buffer, sizeof buffer), -1);
  EXPECT_EQ(device.Write("x", 1), -1);
  EXPECT_EQ(device.LastError(), EBADF);
  EXPECT_EQ(device.Close(), 0);
}

}  // namespace
