/*
 * Checks the serial port class at two levels. An in-memory device records the calls made to it and
 * can be told to fail at a chosen step, so the tests can compare whole call sequences, error texts
 * and byte counts. A later fixture puts the port on a real pseudo-terminal, where the errors come
 * from the operating system. In both, a path function handed to the port turns the port number
 * into a device path, and a failed call carries its label and reason in the returned result.
 * Faults have to be set before the call that should meet them.
 */
#include "link/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/serial/posix_device.h"
#include "support/memory_device.h"

namespace devlink {
namespace {

using serial::MemoryDevice;

std::string TestPath(int n) { return "/dev/test" + std::to_string(n); }

// The device is declared before the port because members are built in order of declaration and the
// port is constructed with the device. A test scripts the device directly and then acts through
// the port.
struct PortFixture : testing::Test {
  MemoryDevice device;
  CSerialPort port{device, TestPath};

  OpenResult OpenDefault(const std::string& portText = "1") {
    return port.Open(portText, "19200", "0", "8", "1");
  }
};

TEST_F(PortFixture, OpenSetsThePortUpInItsOrder) {
  ASSERT_TRUE(OpenDefault("3"));
  // The whole log is compared, so an extra, missing or moved call fails the test. The settings are
  // read before they are set, and the last two purges come after DTR is raised.
  const std::vector<std::string> expected = {
      "Open(/dev/test3)", "SetEventMaskRxChar", "SetQueueSizes(1024,1024)",
      "Purge(15)",        "GetSettings",        "SetSettings",
      "RaiseDtr",         "Purge(4)",           "Purge(8)",
  };
  EXPECT_EQ(device.CallLog(), expected);
  EXPECT_TRUE(port.IsOpen());
  const serial::LineSettings& s = *device.AppliedSettings();
  EXPECT_EQ(s.baudRate, 19200);
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_EQ(s.parity, serial::Parity::None);
  EXPECT_EQ(s.stopBits, 1);
}

TEST_F(PortFixture, PortTextOutsideOneToFourMeansComOne) {
  // Texts outside the range open COM 1 instead of failing. "33" is not cut down to its first 3,
  // and " 3" does not have its blank skipped, so both end at COM 1, as "0" and "7" do.
  const std::pair<const char*, const char*> cases[] = {
      {"1", "/dev/test1"}, {"2", "/dev/test2"}, {"4", "/dev/test4"},  {"7", "/dev/test1"},
      {"", "/dev/test1"},  {"0", "/dev/test1"}, {"33", "/dev/test1"}, {" 3", "/dev/test1"},
  };
  for (const auto& [text, path] : cases) {
    ASSERT_TRUE(OpenDefault(text)) << '"' << text << '"';
    EXPECT_EQ(device.OpenedPath(), path) << '"' << text << '"';
    port.Close();
  }
}

TEST_F(PortFixture, LineSettingsComeFromTheirTexts) {
  // The four texts go in, and the last four fields are what must reach the device. Unknown codes
  // fall back instead of failing: parity "5" gives none, and stop bits "0" and "3" both give 1.
  struct Case {
    const char *baud, *parity, *dataBits, *stopBits;
    int baudRate;
    serial::Parity par;
    int data, stop;
  } cases[] = {
      {"19200", "0", "8", "1", 19200, serial::Parity::None, 8, 1},
      {"9600", "1", "7", "2", 9600, serial::Parity::Odd, 7, 2},
      {"19200", "2", "8", "0", 19200, serial::Parity::Even, 8, 1},
      {"19200", "5", "8", "3", 19200, serial::Parity::None, 8, 1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(port.Open("1", c.baud, c.parity, c.dataBits, c.stopBits));
    const serial::LineSettings& s = *device.AppliedSettings();
    EXPECT_EQ(s.baudRate, c.baudRate);
    EXPECT_EQ(s.parity, c.par) << c.parity;
    EXPECT_EQ(s.dataBits, c.data);
    EXPECT_EQ(s.stopBits, c.stop) << c.stopBits;
    port.Close();
  }
}

TEST_F(PortFixture, EachFailingSetUpStepTellsItsErrorAndLeavesThePortClosed) {
  struct Case {
    MemoryDevice::Op op;
    int err;
    const char* label;
    const char* firstLine;
    const char* lastStep;  // the device call that failed
  } cases[] = {
      {MemoryDevice::Op::Open, ENOENT, "CreatFile0", "CreatFile0: Communicate Error!",
       "Open(/dev/test1)"},
      {MemoryDevice::Op::Open, EBUSY, "CreatFile0", "CreatFile0: Communicate Error!",
       "Open(/dev/test1)"},
      // EPERM shares its value with the receive over-flow code; it is no over-flow.
      {MemoryDevice::Op::Open, EPERM, "CreatFile0", "CreatFile0: Communicate Error!",
       "Open(/dev/test1)"},
      {MemoryDevice::Op::SetEventMaskRxChar, EIO, "CreatFile1", "CreatFile1: Communicate Error!",
       "SetEventMaskRxChar"},
      {MemoryDevice::Op::GetSettings, EIO, "BuildCommDCB", "BuildCommDCB: Communicate Error!",
       "GetSettings"},
      {MemoryDevice::Op::SetSettings, EINVAL, "SetCommState", "SetCommState: Communicate Error!",
       "SetSettings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLine);
    // Each case gets a fresh device and port, so neither the injected error nor the call log of
    // one case can reach the next.
    MemoryDevice dev;
    CSerialPort p(dev, TestPath);
    dev.Fail(c.op, c.err);

    const OpenResult opened = p.Open("1", "19200", "0", "8", "1");

    ASSERT_FALSE(opened);
    ASSERT_TRUE(opened.error.has_value());
    EXPECT_EQ(opened.error->label, c.label);
    // The steps that pass 0 as their code still explain the device's own error below.
    EXPECT_EQ(opened.error->Text(),
              std::string(c.firstLine) + "\n\n" + CSerialPort::FailureReason(c.err, "/dev/test1"));
    EXPECT_FALSE(p.IsOpen());
    // After the failed step: the purge and error reset, then the close; nothing else.
    const std::vector<std::string>& log = dev.CallLog();
    // Stepping back five entries from the end needs at least five. A failing Open just reaches
    // that: Open, Purge(6), ClearError, Purge(4), Close. A later step has more calls in front of
    // it.
    ASSERT_GE(log.size(), 5u);
    const std::vector<std::string> tail(log.end() - 5, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{c.lastStep, "Purge(6)", "ClearError", "Purge(4)",
                                              "Close"}));
  }
  EXPECT_EQ(std::string(kPortErrorCaption), "Communicate Set up Error!");
}

TEST(SerialPortError, TextIsTheStepTheCodesTextAndTheReasonBelow) {
  EXPECT_EQ((PortError{"CreatFile0", 0, ""}).Text(), "CreatFile0: Communicate Error!");
  EXPECT_EQ((PortError{"CreatFile1", 1, "why"}).Text(),
            "CreatFile1: Receive data was over flow.\n\nwhy");
  EXPECT_EQ((PortError{"SetCommState", 256, ""}).Text(),
            "SetCommState: Transmit data was over flow.");
  EXPECT_EQ((PortError{"BuildCommDCB", -1, ""}).Text(), "BuildCommDCB: Change for DCB was failure");
}

TEST(SerialPortFailureReason, SaysWhatTheUserCanDo) {
  const std::string dialoutHint =
      ": permission denied. Add your user to the group dialout, which serial ports belong to:\n"
      "    sudo usermod -aG dialout $USER\n"
      "then log out and log in again: the new group only counts from the next login.";
  const std::string noDevice =
      ": no such device. Plug in the serial adapter, or choose the COM port it is on.";
  const std::string gone =
      ": the device has gone (unplugged or switched off). Plug it in again, then connect again.";
  const std::string inUse =
      ": in use by another program. Close that program (a terminal program such as minicom or "
      "screen, or another copy of this tool), then try again.";
  // Different errors share one advice when the user has to do the same thing, as EACCES and EPERM
  // do. EMFILE has no advice: its text is the system's own wording with a full stop added.
  const std::pair<int, std::string> cases[] = {
      {EACCES, dialoutHint},
      {EPERM, dialoutHint},
      {ENOENT, noDevice},
      {ENODEV, gone},
      {ENXIO, gone},
      {EIO,
       ": input/output error. The serial adapter may have been unplugged, or there is no serial "
       "port behind this name."},
      {EBUSY, inUse},
      {EWOULDBLOCK, inUse},  // the flock refusal
      {ENOTTY, ": not a serial device."},
      {EISDIR, ": not a serial device."},
      {EINVAL, ": not a serial device, or it refuses the serial line settings."},
      {EMFILE, ": Too many open files."},
  };
  for (const auto& [err, reason] : cases) {
    EXPECT_EQ(CSerialPort::FailureReason(err, "/dev/ttyUSB0"), "/dev/ttyUSB0" + reason) << err;
  }
  EXPECT_EQ(CSerialPort::FailureReason(0, "/dev/ttyUSB0"), "");
  EXPECT_EQ(CSerialPort::FailureReason(ENOENT, ""), "This COM port" + noDevice);
}

TEST_F(PortFixture, LineFailureSpeaksOnlyOfAnOpenLineThatIsGone) {
  EXPECT_EQ(port.LineFailure(), "") << "nothing open";
  ASSERT_TRUE(OpenDefault("2"));
  EXPECT_EQ(port.LineFailure(), "");
  // The loss is put on the device, not told to the port, so the port has to ask the device. The
  // reason must name /dev/test2, the path that was opened.
  device.LoseLine(ENODEV);
  EXPECT_EQ(port.LineFailure(), CSerialPort::FailureReason(ENODEV, "/dev/test2"));
  // Closing ends the report although the device had failed, so an error from an earlier connection
  // cannot be shown for the next.
  port.Close();
  EXPECT_EQ(port.LineFailure(), "");
  ASSERT_TRUE(OpenDefault("2"));
  EXPECT_EQ(port.LineFailure(), "") << "a new open starts with a working line";
}

TEST_F(PortFixture, ReadTakesAtMostAQueueFullAndLeavesTheRest) {
  ASSERT_TRUE(OpenDefault());
  char buffer[kPortQueueSize];
  EXPECT_EQ(port.Read(buffer).count, 0);  // nothing waiting

  // 1030 bytes are waiting. The first read takes 1024 of them, the 1000 a's and 24 b's, and leaves
  // the last 6 b's for the next read.
  device.Feed(std::string(1000, 'a') + std::string(30, 'b'));
  EXPECT_EQ(port.Read(buffer).count, 1024);
  EXPECT_EQ(std::string(buffer, 1024), std::string(1000, 'a') + std::string(24, 'b'));
  EXPECT_EQ(device.Pending(), 6u);
  EXPECT_EQ(port.Read(buffer).count, 6);
  EXPECT_EQ(std::string(buffer, 6), "bbbbbb");
  EXPECT_EQ(port.Read(buffer).count, 0);
}

TEST_F(PortFixture, FailedReadReportsItsErrorAndPurges) {
  ASSERT_TRUE(OpenDefault());
  // These are 8 bytes, and the port asks for just that many, hence Read(8) in the log below.
  device.Feed("(07hello");
  device.Fail(MemoryDevice::Op::Read, EIO);
  device.ClearCallLog();
  char buffer[kPortQueueSize];
  const PortResult read = port.Read(buffer);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error->label, "ReadFile");
  EXPECT_EQ(read.error->reason, CSerialPort::FailureReason(EIO, TestPath(1)));
  EXPECT_EQ(read.count, 0);
  // A failed read purges and then clears the error a second time, but it leaves the port open, so
  // the caller decides whether to close it.
  const std::vector<std::string> expected = {"ClearError", "Read(8)", "Purge(6)", "ClearError"};
  EXPECT_EQ(device.CallLog(), expected);
  EXPECT_TRUE(port.IsOpen());
}

TEST_F(PortFixture, WriteCloseAndPurgeReceive) {
  ASSERT_TRUE(OpenDefault());
  EXPECT_TRUE(port.Write("(07hello", 8));
  EXPECT_EQ(device.Written(), "(07hello");

  device.Fail(MemoryDevice::Op::Write, EIO);
  device.ClearCallLog();
  const PortResult written = port.Write("(07bye", 6);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.count, 0);
  // The failure and its reason travel in the result, in the words a failed open uses.
  EXPECT_EQ(written.error->Text(),
            "WriteFile: Communicate Error!\n\n" + CSerialPort::FailureReason(EIO, TestPath(1)));
  EXPECT_EQ(device.CallLog(), (std::vector<std::string>{"Write(6)", "Purge(4)"}));
  EXPECT_TRUE(port.IsOpen());

  device.Feed("stale");
  device.ClearCallLog();
  port.PurgeReceive();
  EXPECT_EQ(device.Pending(), 0u);
  port.Close();
  EXPECT_EQ(device.CallLog(), (std::vector<std::string>{"Purge(8)", "Purge(4)", "Close"}));
  EXPECT_FALSE(port.IsOpen());
}

// The same port on the real system's devices: what a user at the desk sees when the device is
// missing, taken, not a terminal or not theirs, and when it goes away while connected.
class PortOnRealDevice : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "/d700bk-port-XXXXXX";
    // mkdtemp writes the unique name over the X's in place, so it needs the string's own buffer,
    // and pattern holds the real directory name only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // O_NOCTTY keeps the new terminal from becoming the test's controlling terminal. The far side
    // can be opened only once grantpt and unlockpt have run, so those follow before its name is
    // fetched.
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(master, 0) << "no pseudo-terminal: " << std::strerror(errno);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    char name[128];
    ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);
    terminal = name;
  }
  void TearDown() override {
    // master is -1 when SetUp failed before opening it or a test closed it itself; closing the
    // same number twice could hit a descriptor opened since. The plain file goes before the
    // directory because rmdir removes only an empty one.
    if (master >= 0) ::close(master);
    ::unlink((dir + "/plain").c_str());
    ::rmdir(dir.c_str());
  }

  // Opens `path` as COM 1 and returns what its error says, or "" when it opened (and closes it).
  std::string OpenAndTell(const std::string& path) {
    CSerialPort p(device, [path](int) { return path; });
    const OpenResult opened = p.Open("1", "19200", "0", "8", "1");
    if (opened) {
      p.Close();
      return "";
    }
    // The refused open must release the shared device, because a test calls this several times in
    // a row.
    EXPECT_FALSE(device.IsOpen());
    return opened.error->Text();
  }

  std::string dir;
  int master = -1;
  std::string terminal;  // the pseudo-terminal's slave: a serial line for the port
  serial::PosixDevice device;
};

TEST_F(PortOnRealDevice, SetUpErrorsNameTheDeviceAndWhy) {
  const std::string missing = dir + "/ttyUSB9";
  const std::string plain = dir + "/plain";
  ::close(::open(plain.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  // Another program holding the terminal the way this tool does; root gets past TIOCEXCL, so
  // only the lock is taken here, and it must be enough.
  const int other = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // A flock belongs to one opening of the file, so this one also blocks the port in the same
  // process. LOCK_NB makes it fail at once instead of waiting.
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

  const std::string first = "CreatFile0: Communicate Error!\n\n";
  EXPECT_EQ(OpenAndTell(missing),
            first + missing +
                ": no such device. Plug in the serial adapter, or choose the COM port it is on.");
  EXPECT_EQ(OpenAndTell(plain), first + plain + ": not a serial device.");
  EXPECT_EQ(OpenAndTell(dir), first + dir + ": not a serial device.");
  EXPECT_EQ(OpenAndTell(terminal),
            first + terminal +
                ": in use by another program. Close that program (a terminal program such as "
                "minicom or screen, or another copy of this tool), then try again.");
  ::close(other);
  EXPECT_EQ(OpenAndTell(terminal), "") << "free again";
}

// Runs only as an ordinary user: root opens any device whatever its permissions. test.sh runs it
// once more as an unprivileged user.
TEST_F(PortOnRealDevice, UnwritableDeviceNamesTheDialoutGroup) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens devices it has no permission for";
  // Mode 0 refuses the owner too, and the test may change it because it owns the terminal's node.
  ASSERT_EQ(::chmod(terminal.c_str(), 0), 0);
  EXPECT_EQ(OpenAndTell(terminal),
            "CreatFile0: Communicate Error!\n\n" + terminal +
                ": permission denied. Add your user to the group dialout, which serial ports "
                "belong to:\n    sudo usermod -aG dialout $USER\nthen log out and log in again: "
                "the new group only counts from the next login.");
}

TEST_F(PortOnRealDevice, LineFailureTellsWhenTheFarEndHasGone) {
  CSerialPort p(device, [this](int) { return terminal; });
  ASSERT_TRUE(p.Open("1", "19200", "0", "8", "1"));
  EXPECT_EQ(p.LineFailure(), "") << "a silent line is no lost line";

  // Unplugging an adapter hangs its terminal up and removes its node, as closing the master does.
  ::close(master);
  master = -1;
  EXPECT_EQ(p.LineFailure(),
            terminal +
                ": the device has gone (unplugged or switched off). Plug it in again, then connect "
                "again.");
  char buffer[kPortQueueSize];
  EXPECT_EQ(p.Read(buffer).count, 0) << "the queue count fails, so the read sees nothing";
  // The read that came back with nothing must not clear the loss; it lasts until the port is
  // closed.
  EXPECT_NE(p.LineFailure(), "");
  p.Close();
  EXPECT_EQ(p.LineFailure(), "");
}

}  // namespace
}  // namespace devlink
