#include "support/memory_device.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using serial::MemoryDevice;

// Tests of the port wrapper trust these: a read takes no more than asked, a failed call consumes
// nothing, and Close puts back the driver's settings.
TEST(MemoryDevice, BehavesLikeALineForTheWrapper) {
  MemoryDevice device;
  device.SetDriverSettings({4800, 7, serial::Parity::Even, 2});
  ASSERT_EQ(device.Open("/dev/ttyS0"), 0);
  ASSERT_EQ(device.SetSettings({19200, 8, serial::Parity::None, 1}), 0);
  device.Feed("abcdef");

  char buffer[8];
  ASSERT_EQ(device.Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  device.Fail(MemoryDevice::Op::Read, EIO);
  EXPECT_EQ(device.Read(buffer, sizeof buffer), -1);
  EXPECT_EQ(device.LastError(), EIO);
  EXPECT_EQ(device.Pending(), 2u);
  device.Fail(MemoryDevice::Op::Read, 0);
  ASSERT_EQ(device.Read(buffer, sizeof buffer), 2);
  EXPECT_EQ(std::string(buffer, 2), "ef");

  device.Close();
  EXPECT_EQ(device.CurrentSettings().baudRate, 4800);
  EXPECT_EQ(device.AppliedSettings()->baudRate, 19200);
  EXPECT_EQ(device.Read(buffer, 1), -1);
  EXPECT_EQ(device.LastError(), EBADF);
  EXPECT_EQ(device.CallLog(),
            (std::vector<std::string>{"Open(/dev/ttyS0)", "SetSettings", "Read(4)", "Read(8)",
                                      "Read(8)", "Close", "Read(1)"}));
}

}  // namespace
