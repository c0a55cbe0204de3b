#include "link/serial_port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/serial/memory_device.h"
#include "platform/win/host.h"
#include "platform/win/win.h"

namespace devlink {
namespace {

using serial::MemoryDevice;

// The port needs a host only for its message box: record what it shows.
class BoxRecorder final : public win::Host {
 public:
  struct Box {
    win::CDialog* owner;
    std::string text, caption;
    unsigned type;
  };
  std::vector<Box> boxes;

  int MessageBox(win::CDialog* owner, const std::string& text, const std::string& caption,
                 unsigned type) override {
    boxes.push_back({owner, text, caption, type});
    return win::IDOK;
  }
  int RunModal(win::CDialog&) override { return 0; }
  void DialogEnded(win::CDialog&) override {}
  void SetTimer(win::CDialog&, int, int) override {}
  void KillTimer(win::CDialog&, int) override {}
  std::optional<win::FileDialogResult> AskFile(const win::FileDialogRequest&) override {
    return std::nullopt;
  }
  void SetWaitCursor(bool) override {}
  bool WaitCursorShown() const override { return false; }
  std::string AppName() const override { return "d700bk"; }
  int64_t NowMs() const override { return 0; }
};

std::string TestPath(int n) { return "/dev/test" + std::to_string(n); }

struct PortFixture : testing::Test {
  MemoryDevice device;
  BoxRecorder host;
  // Any non-null pointer stands for the main window: the box must be owned by what was handed in.
  win::CDialog* const mainWindow = reinterpret_cast<win::CDialog*>(&host);
  CSerialPort port{device, host, mainWindow, TestPath};

  int OpenDefault(const std::string& portText = "1") {
    return port.Open(portText, "19200", "0", "8", "1");
  }
};

TEST_F(PortFixture, OpenSetsThePortUpInItsOrder) {
  ASSERT_EQ(OpenDefault("3"), 0);
  const std::vector<std::string> expected = {
      "Open(/dev/test3)", "SetEventMaskRxChar", "SetQueueSizes(1024,1024)",
      "Purge(15)",        "GetSettings",        "SetSettings",
      "RaiseDtr",         "Purge(4)",           "Purge(8)",
  };
  EXPECT_EQ(device.CallLog(), expected);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_TRUE(host.boxes.empty());
  const serial::LineSettings& s = *device.AppliedSettings();
  EXPECT_EQ(s.baudRate, 19200);
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_EQ(s.parity, serial::Parity::None);
  EXPECT_EQ(s.stopBits, 1);
}

TEST_F(PortFixture, PortTextOutsideOneToFourMeansComOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"1", "/dev/test1"}, {"2", "/dev/test2"}, {"4", "/dev/test4"},  {"7", "/dev/test1"},
      {"", "/dev/test1"},  {"0", "/dev/test1"}, {"33", "/dev/test1"}, {" 3", "/dev/test1"},
  };
  for (const auto& [text, path] : cases) {
    ASSERT_EQ(OpenDefault(text), 0) << '"' << text << '"';
    EXPECT_EQ(device.OpenedPath(), path) << '"' << text << '"';
    port.Close();
  }
}

TEST_F(PortFixture, LineSettingsComeFromTheirTexts) {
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
    ASSERT_EQ(port.Open("1", c.baud, c.parity, c.dataBits, c.stopBits), 0);
    const serial::LineSettings& s = *device.AppliedSettings();
    EXPECT_EQ(s.baudRate, c.baudRate);
    EXPECT_EQ(s.parity, c.par) << c.parity;
    EXPECT_EQ(s.dataBits, c.data);
    EXPECT_EQ(s.stopBits, c.stop) << c.stopBits;
    port.Close();
  }
}

TEST_F(PortFixture, EachFailingSetUpStepShowsOneBoxAndLeavesThePortClosed) {
  struct Case {
    MemoryDevice::Op op;
    int err;
    const char* message;
    const char* lastStep;  // the device call that failed
  } cases[] = {
      {MemoryDevice::Op::Open, ENOENT, "CreatFile0: Communicate Error!", "Open(/dev/test1)"},
      {MemoryDevice::Op::Open, EBUSY, "CreatFile0: Communicate Error!", "Open(/dev/test1)"},
      // EPERM shares its value with the receive over-flow code; it is no over-flow.
      {MemoryDevice::Op::Open, EPERM, "CreatFile0: Communicate Error!", "Open(/dev/test1)"},
      {MemoryDevice::Op::SetEventMaskRxChar, EIO, "CreatFile1: Communicate Error!",
       "SetEventMaskRxChar"},
      {MemoryDevice::Op::GetSettings, EIO, "BuildCommDCB: Communicate Error!", "GetSettings"},
      {MemoryDevice::Op::SetSettings, EINVAL, "SetCommState: Communicate Error!", "SetSettings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    MemoryDevice dev;
    BoxRecorder boxes;
    CSerialPort p(dev, boxes, mainWindow, TestPath);
    dev.Fail(c.op, c.err);

    EXPECT_EQ(p.Open("1", "19200", "0", "8", "1"), -1);

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, c.message);
    EXPECT_EQ(boxes.boxes[0].caption, "Communicate Set up Error!");
    EXPECT_EQ(boxes.boxes[0].type, win::MB_OK | win::MB_ICONWARNING);
    EXPECT_EQ(boxes.boxes[0].owner, mainWindow);
    EXPECT_FALSE(p.IsOpen());
    // After the failed step: the box's purge and error reset, then the close; nothing else.
    const std::vector<std::string>& log = dev.CallLog();
    ASSERT_GE(log.size(), 5u);
    const std::vector<std::string> tail(log.end() - 5, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{c.lastStep, "Purge(6)", "ClearError", "Purge(4)",
                                              "Close"}));
  }
}

TEST(SerialPortSetupErrorText, CodesWithTheirOwnTexts) {
  EXPECT_EQ(CSerialPort::SetupErrorText(-1), "Change for DCB was failure");
  EXPECT_EQ(CSerialPort::SetupErrorText(1), "Receive data was over flow.");
  EXPECT_EQ(CSerialPort::SetupErrorText(256), "Transmit data was over flow.");
  EXPECT_EQ(CSerialPort::SetupErrorText(0), "Communicate Error!");
  EXPECT_EQ(CSerialPort::SetupErrorText(2), "Communicate Error!");
}

TEST_F(PortFixture, ReadTakesAtMostAQueueFullAndLeavesTheRest) {
  ASSERT_EQ(OpenDefault(), 0);
  char buffer[kPortQueueSize];
  EXPECT_EQ(port.Read(buffer), 0);  // nothing waiting

  device.Feed(std::string(1000, 'a') + std::string(30, 'b'));
  EXPECT_EQ(port.Read(buffer), 1024);
  EXPECT_EQ(std::string(buffer, 1024), std::string(1000, 'a') + std::string(24, 'b'));
  EXPECT_EQ(device.Pending(), 6u);
  EXPECT_EQ(port.Read(buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), "bbbbbb");
  EXPECT_EQ(port.Read(buffer), 0);
}

TEST_F(PortFixture, FailedReadReportsMinusOneAndPurges) {
  ASSERT_EQ(OpenDefault(), 0);
  device.Feed("(07hello");
  device.Fail(MemoryDevice::Op::Read, EIO);
  device.ClearCallLog();
  char buffer[kPortQueueSize];
  EXPECT_EQ(port.Read(buffer), -1);
  const std::vector<std::string> expected = {"ClearError", "Read(8)", "Purge(6)", "ClearError"};
  EXPECT_EQ(device.CallLog(), expected);
  EXPECT_TRUE(port.IsOpen());
}

TEST_F(PortFixture, WriteCloseAndPurgeReceive) {
  ASSERT_EQ(OpenDefault(), 0);
  EXPECT_EQ(port.Write("(07hello", 8), 0);
  EXPECT_EQ(device.Written(), "(07hello");

  device.Fail(MemoryDevice::Op::Write, EIO);
  device.ClearCallLog();
  EXPECT_EQ(port.Write("(07bye", 6), -1);
  EXPECT_EQ(device.CallLog(), (std::vector<std::string>{"Write(6)", "Purge(4)"}));
  EXPECT_TRUE(port.IsOpen());
  EXPECT_TRUE(host.boxes.empty());

  device.Feed("stale");
  device.ClearCallLog();
  port.PurgeReceive();
  EXPECT_EQ(device.Pending(), 0u);
  port.Close();
  EXPECT_EQ(device.CallLog(), (std::vector<std::string>{"Purge(8)", "Purge(4)", "Close"}));
  EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace devlink
