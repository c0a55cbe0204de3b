// The in-memory line to the simulated processor, on a clock the test moves by hand.
#include "sim/sim_device.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

struct LineFixture : ::testing::Test {
  std::int64_t nowMs = 0;
  sim::Processor processor;
  sim::SimDevice device{processor, [this] { return nowMs; }};

  std::size_t Queued() {
    serial::LineStatus status;
    EXPECT_EQ(device.ClearError(status), 0);
    return status.inQueue;
  }
  void Send(const std::string& frame) {
    ASSERT_EQ(device.Write(frame.data(), frame.size()), static_cast<long>(frame.size()));
  }
  void SetUp() override { ASSERT_EQ(device.Open("/dev/ttyS0"), 0); }
};

// "(01Q005" is on the wire for 7 x 0.52 ms; the reply starts 3 ms later and its 1030 characters
// take 1030 x 0.52 ms: the last one is in at about 543.1 ms.
TEST_F(LineFixture, ALongReplyArrivesAtLinePaceAfterTheLatency) {
  Send("(01Q005");
  nowMs = 6;
  EXPECT_EQ(Queued(), 0u);
  nowMs = 300;
  const std::size_t partway = Queued();
  EXPECT_EQ(partway, 563u);
  char buffer[2048];
  EXPECT_EQ(device.Read(buffer, sizeof buffer), static_cast<long>(partway));
  EXPECT_EQ(std::string(buffer, 11), "(01Q0051019");
  nowMs = 542;
  EXPECT_LT(partway + Queued(), 1030u);
  nowMs = 544;
  EXPECT_EQ(partway + Queued(), 1030u);
  EXPECT_EQ(device.Read(buffer, 100), 100);  // never more than asked
  EXPECT_EQ(Queued(), 1030u - partway - 100);
}

TEST_F(LineFixture, FramesWrittenBackToBackQueueOnTheWire) {
  Send("(01Q005");
  Send("(01hello");
  // The hello only reaches the processor after the first frame, and its echo follows the long
  // reply on the way back.
  nowMs = 543;
  EXPECT_EQ(Queued(), 1029u);
  nowMs = 549;
  ASSERT_EQ(Queued(), 1038u);
  char buffer[1038];
  ASSERT_EQ(device.Read(buffer, sizeof buffer), 1038);
  EXPECT_EQ(std::string(buffer + 1030, 8), "(01hello");
  ASSERT_EQ(processor.log().size(), 2u);
  EXPECT_NEAR(processor.log()[1].atUs, 15 * 10'000'000.0 / 19200, 2.0);
}

TEST_F(LineFixture, ChunkedRepliesBecomeReadableAPieceAtATime) {
  processor.faults().chunkSize = 100;
  processor.faults().chunkGapMs = 40;
  Send("(01Q005");
  // Ten pauses of 40 ms on top of the line time: the last piece is in at about 943 ms.
  for (nowMs = 0; nowMs < 943; nowMs += 7) {
    const std::size_t n = Queued();
    EXPECT_TRUE(n % 100 == 0) << n << " at " << nowMs;
  }
  nowMs = 944;
  EXPECT_EQ(Queued(), 1030u);
}

TEST_F(LineFixture, LatencyDelaysTheStartOfAReply) {
  processor.faults().latencyMs = 2000;
  Send("(01hello");
  nowMs = 2000;
  EXPECT_EQ(Queued(), 0u);
  nowMs = 2009;
  EXPECT_EQ(Queued(), 8u);
}

TEST_F(LineFixture, ReceivePurgeDropsOnlyWhatHasArrived) {
  Send("(01Q005");
  nowMs = 300;
  EXPECT_EQ(device.Purge(serial::PURGE_RXCLEAR), 0);
  EXPECT_EQ(Queued(), 0u);
  nowMs = 600;
  EXPECT_EQ(Queued(), 1030u - 563u);
  EXPECT_EQ(device.purges().back(), static_cast<unsigned>(serial::PURGE_RXCLEAR));
}

TEST_F(LineFixture, TransmitPurgeDropsWhatHasNotReachedTheProcessor) {
  const std::string frame = "(01P008" + std::string(1015, '0');
  Send(frame);
  nowMs = 100;  // about 190 of the 1022 characters are through
  EXPECT_EQ(device.Purge(serial::PURGE_TXCLEAR | serial::PURGE_TXABORT), 0);
  nowMs = 1000;
  Send("(01I008");
  nowMs = 1100;
  char buffer[16];
  ASSERT_EQ(device.Read(buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), "(01e11");  // the cut write stored nothing
}

TEST_F(LineFixture, SettingsAreRecordedAndPutBackOnClose) {
  serial::LineSettings found;
  ASSERT_EQ(device.GetSettings(found), 0);
  EXPECT_EQ(device.SetQueueSizes(1024, 1024), 0);
  EXPECT_EQ(device.SetEventMaskRxChar(), 0);
  EXPECT_EQ(device.SetSettings({19200, 8, serial::Parity::None, 1}), 0);
  EXPECT_EQ(device.RaiseDtr(), 0);
  EXPECT_EQ(device.settings().baudRate, 19200);
  EXPECT_TRUE(device.dtrRaised());
  EXPECT_TRUE(device.eventMaskSet());
  EXPECT_EQ(device.rxQueueSize(), 1024u);
  Send("(01hello");
  EXPECT_EQ(device.written(), "(01hello");

  EXPECT_EQ(device.Close(), 0);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.settings().baudRate, found.baudRate);
  EXPECT_EQ(device.Close(), 0);  // safe when closed
  char c;
  EXPECT_EQ(device.Read(&c, 1), -1);
  EXPECT_EQ(device.LastError(), EBADF);
  EXPECT_EQ(device.closeCount(), 1);
}

TEST_F(LineFixture, OpenCanBeMadeToFailAsAnAbsentPort) {
  device.Close();
  device.FailOpen(ENOENT);
  EXPECT_EQ(device.Open("/dev/ttyS1"), -1);
  EXPECT_EQ(device.LastError(), ENOENT);
  EXPECT_FALSE(device.IsOpen());
  device.FailOpen(0);
  EXPECT_EQ(device.Open("/dev/ttyS1"), 0);
  EXPECT_EQ(device.openedPaths().size(), 3u);
  EXPECT_EQ(device.openedPaths().back(), "/dev/ttyS1");
}

}  // namespace
