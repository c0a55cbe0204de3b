// The engine's exchanges in virtual time: a scripted far end feeds the line at chosen moments and
// the tests probe the exact tick on which an exchange ends.
#include "link/engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/dialog.h"
#include "support/link_window.h"
#include "support/memory_device.h"
#include "support/test_host.h"
#include "tests/link/engine_probe.h"

namespace devlink {
namespace {

using serial::MemoryDevice;
using testing_support::TestHost;

// The main dialog's stand-in, playing the far end by feeding the line just before the tick that
// would read it.
class MainWindow : public testing_support::LinkWindow<MemoryDevice> {
 public:
  explicit MainWindow(TestHost& host)
      : LinkWindow(
            host, [](int n) { return "/dev/com" + std::to_string(n); }, 7) {
    device.SetWriteHandler([this](const std::string& frame) {
      frames.push_back({frame, this->host().NowMs()});
    });
    beforeTick = [this](int id) {
      const int64_t now = this->host().NowMs();
      while (!script.empty() && script.front().first <= now) {
        device.Feed(script.front().second);
        script.erase(script.begin());
      }
      if (id == kReceiveTimer) ++receiveTicks;
    };
  }

  // Characters that reach the port at virtual time `atMs`.
  void Arrive(int64_t atMs, const std::string& bytes) { script.push_back({atMs, bytes}); }

  struct Frame {
    std::string text;
    int64_t atMs;
  };
  std::vector<std::pair<int64_t, std::string>> script;
  std::vector<Frame> frames;
  int receiveTicks = 0;
};

struct EngineFixture : testing::Test {
  TestHost host;
  MainWindow main{host};
  const ReceiveState& state = EngineProbe::State(main.engine);

  void SetUp() override {
    host.Open(main);
    ASSERT_TRUE(main.engine.OpenLink("1"));
  }
  void RunUntilDone() {
    host.RunUntil([&] { return state.done == 1; }, -1, "exchange over");
  }
  void RunToReceiveTick(int n) {
    host.RunUntil([&] { return main.receiveTicks >= n; }, -1, "receive tick");
  }
  std::string Reply() const { return EngineProbe::Reply(main.engine); }
};

TEST_F(EngineFixture, HelloAnsweredAtOnceEndsOnTheFirstTickThatReadsIt) {
  main.Arrive(0, "(07hello");
  ASSERT_EQ(main.engine.SendCommand(cmd::hello), 1);
  ASSERT_EQ(main.frames.size(), 1u);
  EXPECT_EQ(main.frames[0].text, "(07hello");
  EXPECT_EQ(state.done, 0);
  EXPECT_EQ(state.expectedLength, 8);
  EXPECT_EQ(state.countdown, 100);

  RunUntilDone();
  EXPECT_EQ(main.receiveTicks, 1);
  EXPECT_EQ(host.NowMs(), 50);
  EXPECT_EQ(state.success, 1);
  EXPECT_EQ(state.receivedCount, 8);
  EXPECT_EQ(Reply(), "(07hello");
  EXPECT_EQ(main.engine.LastExchange().Check(), 0);
  EXPECT_FALSE(host.HasTimer(main.EngineTimers(), kReceiveTimer));
  EXPECT_FALSE(host.WaitCursorShown());
  ASSERT_FALSE(host.WaitCursorChanges().empty());
  EXPECT_TRUE(host.WaitCursorChanges().front().on);
}

TEST_F(EngineFixture, NoAnswerEndsAfterWaitTicksPlusOneEmptyTicks) {
  const std::pair<int, int> cases[] = {
      {cmd::hello, 100}, {cmd::bye, 20}, {cmd::plockinf, 20}, {cmd::pdatget, 200}};
  for (const auto& [command, waitTicks] : cases) {
    SCOPED_TRACE(command);
    main.receiveTicks = 0;
    ASSERT_EQ(main.engine.SendCommand(command), 1);
    RunToReceiveTick(waitTicks);
    EXPECT_EQ(state.done, 0) << "still waiting after " << waitTicks << " empty ticks";
    EXPECT_EQ(state.countdown, 0);
    RunToReceiveTick(waitTicks + 1);
    EXPECT_EQ(state.done, 1);
    EXPECT_EQ(state.success, 0);
    EXPECT_FALSE(host.HasTimer(main.EngineTimers(), kReceiveTimer));
    EXPECT_FALSE(host.WaitCursorShown());
  }
}

// At the fast pace the receive tick comes every millisecond, but the waits are as long as at the
// tool's own: a missing answer, and a reply that stops short.
TEST_F(EngineFixture, TheFastPaceWaitsAsLongAndTakesAReplyAsItArrives) {
  host.SetMinimumTimerPeriodMs(1);
  for (const Timing timing : {kNormalTiming, kFastTiming}) {
    SCOPED_TRACE(timing.receivePeriodMs);
    main.engine.SetTiming(timing);
    int64_t start = host.NowMs();
    ASSERT_EQ(main.engine.SendCommand(cmd::hello), 1);
    RunUntilDone();
    EXPECT_EQ(host.NowMs() - start, 101 * 50) << "hello waits 100 ticks of 50 ms, then one more";
    EXPECT_EQ(state.success, 0);

    start = host.NowMs();
    main.Arrive(start + 7, "(07hel");
    main.engine.SendCommand(cmd::hello);
    RunUntilDone();
    const int64_t firstRead = timing.receivePeriodMs == 1 ? 7 : 50;
    EXPECT_EQ(host.NowMs() - start, firstRead + 21 * 50) << "21 silent ticks after the piece";
    EXPECT_EQ(state.success, 0);

    start = host.NowMs();
    main.Arrive(start + 7, "(07hello");
    main.engine.SendCommand(cmd::hello);
    RunUntilDone();
    EXPECT_EQ(host.NowMs() - start, firstRead) << "taken on the first tick after it arrived";
    EXPECT_EQ(state.success, 1);
  }
}

// A port whose descriptor the host watches wakes the fast pace the moment characters arrive: the
// receive timer only counts the silence, every 50 ms, and the waits are as long as ever. The far
// end's characters come on ticks of the test's own timers, one for each arrival.
TEST_F(EngineFixture, AtTheFastPaceAWatchedPortIsReadTheMomentCharactersArrive) {
  host.SetMinimumTimerPeriodMs(1);
  main.device.SignalReadiness();
  main.engine.SetTiming(kFastTiming);
  int arrivalTimer = 900;
  auto arrive = [&](int64_t afterMs, const std::string& bytes) {
    main.Arrive(host.NowMs() + afterMs, bytes);
    main.SetTimer(++arrivalTimer, static_cast<int>(afterMs));
  };
  auto stopArrivals = [&] {
    for (; arrivalTimer > 900; --arrivalTimer) main.KillTimer(arrivalTimer);
  };

  int64_t start = host.NowMs();
  arrive(7, "(07hello");
  ASSERT_EQ(main.engine.SendCommand(cmd::hello), 1);
  ASSERT_TRUE(host.HasTimer(main.EngineTimers(), kReceiveTimer));
  EXPECT_EQ(host.Timer(main.EngineTimers(), kReceiveTimer)->periodMs, 50);
  RunUntilDone();
  EXPECT_EQ(host.NowMs() - start, 7);
  EXPECT_EQ(main.receiveTicks, 1) << "one tick: the one the characters brought";
  EXPECT_EQ(state.success, 1);
  EXPECT_FALSE(host.WaitCursorShown());
  stopArrivals();

  // A reply in two pieces, the second after 300 ms of silence, and characters after it.
  const std::string reply = "(07Q" + std::string(1026, 'd');
  start = host.NowMs();
  arrive(7, reply.substr(0, 500));
  arrive(307, reply.substr(500));
  arrive(400, "xyz");
  main.engine.SendCommand(cmd::pdatget, ProgramArgs(5));
  host.RunUntil([&] { return state.receivedCount == 500; });
  EXPECT_EQ(host.NowMs() - start, 7);
  EXPECT_EQ(state.countdown, 20);
  RunUntilDone();
  EXPECT_EQ(host.NowMs() - start, 307);
  EXPECT_EQ(state.success, 1);
  // The exchange is over: what comes after it wakes nothing until the next one begins.
  const int ticks = main.receiveTicks;
  host.RunFor(500);
  stopArrivals();
  EXPECT_EQ(main.receiveTicks, ticks);
  EXPECT_EQ(main.device.Pending(), 3u);
  main.port.PurgeReceive();

  start = host.NowMs();
  main.engine.SendCommand(cmd::hello);
  RunUntilDone();
  EXPECT_EQ(host.NowMs() - start, 101 * 50) << "hello still waits 100 ticks of 50 ms, and one";
  EXPECT_EQ(state.success, 0);

  // The tool's own pace keeps its tick, with the same port.
  main.engine.SetTiming(kNormalTiming);
  start = host.NowMs();
  arrive(7, "(07hello");
  main.engine.SendCommand(cmd::hello);
  RunUntilDone();
  EXPECT_EQ(host.NowMs() - start, 50);
  stopArrivals();
}

TEST_F(EngineFixture, ReplyInPiecesRestartsTheTickAndTheGapCountdown) {
  const std::string reply = "(07Q" + std::string(1026, 'd');
  // Pieces after long silences: each arrives while fewer than 20 gap ticks have passed.
  main.Arrive(3000, reply.substr(0, 300));
  main.Arrive(3990, reply.substr(300, 500));
  main.Arrive(4960, reply.substr(800, 229));
  main.Arrive(5930, reply.substr(1029));
  ASSERT_EQ(main.engine.SendCommand(cmd::pdatget, ProgramArgs(5)), 1);
  EXPECT_EQ(main.frames.back().text, "(07Q005");

  host.RunUntil([&] { return state.receivedCount == 300; });
  EXPECT_EQ(host.NowMs(), 3000);
  EXPECT_EQ(state.countdown, 20);
  // The tick was restarted: the next one comes a full period after the piece.
  ASSERT_TRUE(host.HasTimer(main.EngineTimers(), kReceiveTimer));
  EXPECT_EQ(host.Timer(main.EngineTimers(), kReceiveTimer)->dueMs, 3050);

  host.RunUntil([&] { return state.receivedCount == 1029; });
  EXPECT_EQ(state.done, 0);
  RunUntilDone();
  EXPECT_EQ(host.NowMs(), 5950);
  EXPECT_EQ(state.success, 1);
  EXPECT_EQ(state.receivedCount, 1030);
  EXPECT_EQ(Reply(), reply);
  EXPECT_EQ(main.engine.LastExchange().Check(), 0);
}

// A reply is complete once its length is in. What comes beyond it in the same read is its
// surplus; what comes after it, before the next command, is taken as stray characters, so that
// neither passes unnoticed nor stands before the next reply.
TEST_F(EngineFixture, CharactersBeyondAReplyAreCountedAndNeverReachTheNextOne) {
  const std::string reply = "(07Q" + std::string(1026, 'd');
  struct Case {
    const char* what;
    int command;
    std::string sameRead;  // what arrives in the read that completes the reply
    std::string after;     // what arrives after that read, before the next command
    std::size_t surplus;
    int stray;
  } cases[] = {
      {"a clean reply", cmd::pdatget, reply, "", 0, 0},
      {"one character more in the read", cmd::pdatget, reply + "~", "", 1, 0},
      {"one character more after it", cmd::pdatget, reply, "~", 0, 1},
      {"both", cmd::pdatget, reply + "~~", "~~~", 2, 3},
      {"an error reply to a short command, and more", cmd::plock, "(07e13~", "", 1, 0},
      {"an error reply to a long command, and more", cmd::pdatget, "(07e11~", "", 1, 0},
      {"a short good reply, and more", cmd::plock, "(07C~", "~", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t start = host.NowMs();
    main.Arrive(start + 10, c.sameRead);
    ASSERT_EQ(main.engine.SendCommand(c.command), 1);
    RunUntilDone();
    const Exchange ex = main.engine.LastExchange();
    EXPECT_TRUE(ex.Answered());
    EXPECT_EQ(ex.surplus, c.surplus);
    EXPECT_EQ(ex.Complete(), c.sameRead.substr(0, c.sameRead.size() - c.surplus));
    EXPECT_EQ(main.engine.TakeStrayCharacters(), 0) << "nothing came after it yet";
    main.device.Feed(c.after);
    EXPECT_EQ(main.engine.TakeStrayCharacters(), c.stray);
    EXPECT_EQ(main.device.Pending(), 0u);
    // The next exchange begins clean.
    main.Arrive(host.NowMs() + 10, "(07hello");
    ASSERT_EQ(main.engine.SendCommand(cmd::hello), 1);
    RunUntilDone();
    EXPECT_TRUE(main.engine.LastExchange().Good());
    EXPECT_EQ(main.engine.LastExchange().surplus, 0u);
  }
  // While an exchange runs its characters are its own.
  main.engine.SendCommand(cmd::hello);
  main.device.Feed("(07he");
  EXPECT_EQ(main.engine.TakeStrayCharacters(), 0);
  EXPECT_EQ(main.device.Pending(), 5u);
}

TEST_F(EngineFixture, ReplyStoppingShortEndsAfterTwentyOneEmptyTicks) {
  main.Arrive(0, "(07Q" + std::string(996, 'd'));
  main.engine.SendCommand(cmd::pdatget);
  RunToReceiveTick(1);
  EXPECT_EQ(state.receivedCount, 1000);
  RunToReceiveTick(21);
  EXPECT_EQ(state.done, 0);
  RunToReceiveTick(22);
  EXPECT_EQ(state.done, 1);
  EXPECT_EQ(state.success, 0);
  EXPECT_EQ(state.receivedCount, 1000);
}

TEST_F(EngineFixture, ErrorRepliesEndTheExchangeWithTheirNumber) {
  struct Case {
    int command;
    std::vector<std::string> pieces;  // one per receive tick
    int ticks;                        // tick on which the exchange ends
    int success;
    int check;  // when successful
  } cases[] = {
      {cmd::pinfget, {"(07e13"}, 1, 1, 13},
      // An error reply split after its "e" is awaited to its sixth character, also where the
      // good reply (plock: 4 characters) is shorter, so its number is read and nothing of it
      // stays queued for the next exchange.
      {cmd::pinfget, {"(07e", "11"}, 2, 1, 11},
      {cmd::plock, {"(07e13"}, 1, 1, 13},
      {cmd::plock, {"(07e", "13"}, 2, 1, 13},
      {cmd::pprtAllow, {"(07e", "1", "3"}, 3, 1, 13},
      // The rest never comes: the usual gap limit of 21 empty ticks ends it unsuccessful.
      {cmd::plock, {"(07e"}, 22, 0, 0},
      {cmd::pdatset, {"(07e00"}, 1, 1, kErrorReplyZero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command << " " << c.pieces.front());
    main.receiveTicks = 0;
    const int64_t start = host.NowMs();
    for (std::size_t i = 0; i < c.pieces.size(); ++i)
      main.Arrive(start + 1 + 50 * static_cast<int64_t>(i), c.pieces[i]);
    main.engine.SendCommand(c.command);
    RunUntilDone();
    EXPECT_EQ(main.receiveTicks, c.ticks);
    EXPECT_EQ(state.success, c.success);
    if (c.success == 1) {
      EXPECT_EQ(main.engine.LastExchange().Check(), c.check);
    }
    EXPECT_EQ(main.device.Pending(), 0u) << "nothing left for the next exchange";
    main.device.Purge(serial::PURGE_RXCLEAR);
    main.script.clear();
  }
}

TEST_F(EngineFixture, FirstReadNotStartingWithParenthesisFailsAtOnce) {
  main.Arrive(0, " (07hel");  // noise before the reply
  main.engine.SendCommand(cmd::hello);
  RunUntilDone();
  EXPECT_EQ(main.receiveTicks, 1);
  EXPECT_EQ(state.success, 0);
  EXPECT_FALSE(host.HasTimer(main.EngineTimers(), kReceiveTimer));
}

TEST_F(EngineFixture, FailedReadsCountAsEmptyTicks) {
  main.Arrive(0, "(07bye");
  main.device.Fail(MemoryDevice::Op::Read, EIO);
  main.engine.SendCommand(cmd::bye);
  RunUntilDone();
  EXPECT_EQ(main.receiveTicks, 21);
  EXPECT_EQ(state.success, 0);
}

TEST_F(EngineFixture, FailedWriteRunsOutTheCountdown) {
  main.device.Fail(MemoryDevice::Op::Write, EIO);
  ASSERT_EQ(main.engine.SendCommand(cmd::bye), 1);
  RunUntilDone();
  EXPECT_EQ(main.receiveTicks, 21);
  EXPECT_EQ(state.success, 0);
  EXPECT_TRUE(host.Messages().empty());
}

TEST_F(EngineFixture, ALineThatHasGoneEndsTheExchangeOnTheNextTick) {
  // The first half of the reply arrives, then the line goes (an adapter unplugged, the server
  // closed the connection): no wait for the rest.
  main.Arrive(0, "(07he");
  ASSERT_EQ(main.engine.SendCommand(cmd::hello), 1);
  RunToReceiveTick(1);
  EXPECT_EQ(state.done, 0);
  main.device.LoseLine(ECONNRESET);
  RunUntilDone();
  EXPECT_EQ(main.receiveTicks, 2);
  EXPECT_EQ(state.success, 0);
  EXPECT_EQ(Reply(), "(07he");
  EXPECT_FALSE(host.WaitCursorShown());
}

TEST_F(EngineFixture, OverlongReplyIsCutAtTheBufferEnd) {
  main.Arrive(0, std::string("(07Q") + std::string(1020, 'a'));
  main.Arrive(50, std::string(200, 'b'));
  main.engine.SendCommand(cmd::pdatget);
  EngineProbe::PendingCommand(main.engine) = 1234;
  RunUntilDone();
  EXPECT_EQ(state.receivedCount, 1224);
  EXPECT_EQ(state.success, 1);
  EXPECT_EQ(Reply().size(), kResponseLimit);
  EXPECT_EQ(EngineProbe::BufferAt(main.engine, kResponseLimit), 0);
  EXPECT_EQ(Reply().substr(1024), std::string(kResponseLimit - 1024, 'b'));
  // The members right after the buffer are untouched.
  EXPECT_EQ(EngineProbe::CurrentCommand(main.engine), cmd::pdatget);
  EXPECT_EQ(EngineProbe::PendingCommand(main.engine), 1234);
}

TEST_F(EngineFixture, NothingIsSentWithoutAConnectedDevice) {
  // A good exchange before: the step waiting for the refused one must not take it for its own.
  main.Arrive(0, "(07hello");
  main.engine.SendCommand(cmd::hello);
  RunUntilDone();
  ASSERT_TRUE(main.engine.LastExchange().Good());
  main.deviceId = 0;
  const std::size_t written = main.device.Written().size();
  EXPECT_EQ(main.engine.SendCommand(cmd::pdatset, DataArgs(5, "data")), 0);
  EXPECT_EQ(main.device.Written().size(), written);
  EXPECT_TRUE(host.Timers().empty());
  EXPECT_EQ(state.done, 1);
  const Exchange ended = main.engine.LastExchange();
  EXPECT_EQ(ended.command, cmd::pdatset);
  EXPECT_EQ(ended.end, ExchangeEnd::NoReply);
  EXPECT_TRUE(ended.reply.empty());
}

// How an exchange ended, as a step sees it, with the payload fields it reads.
TEST_F(EngineFixture, AnEndedExchangeSaysHowItEndedAndWhatCame) {
  const std::string info(256, 'i');
  const struct {
    int command;
    std::string reply;
    ExchangeEnd end;
    int error;
  } cases[] = {
      {cmd::hello, "(07hello", ExchangeEnd::Good, 0},
      {cmd::hello, "(07hellx", ExchangeEnd::WrongReply, 0},
      {cmd::pinfget, "(07e30", ExchangeEnd::Refused, 30},
      {cmd::pdatset, "(07e00", ExchangeEnd::Refused, kErrorReplyZero},
      {cmd::devinfget, "(07X" + info, ExchangeEnd::Good, 0},
      {cmd::devinfget, "(07Z" + info, ExchangeEnd::WrongReply, 0},
      {cmd::plockinf, "(07K", ExchangeEnd::NoReply, 0},  // cut short
      {cmd::pdatset, "(07P009", ExchangeEnd::Good, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.substr(0, 8));
    main.Arrive(host.NowMs() + 1, c.reply);
    main.engine.SendCommand(c.command);
    RunUntilDone();
    const Exchange ended = main.engine.LastExchange();
    EXPECT_EQ(ended.command, c.command);
    EXPECT_EQ(ended.end, c.end);
    EXPECT_EQ(ended.error, c.error);
    EXPECT_EQ(ended.reply, c.reply);
    if (c.command == cmd::devinfget) {
      EXPECT_EQ(ended.DeviceInformation(), info);
    }
    if (c.command == cmd::pdatset && ended.Good()) {
      EXPECT_EQ(ended.StoredProgramNumber(), 9);
    }
    main.device.Purge(serial::PURGE_RXCLEAR);
  }
}

TEST_F(EngineFixture, ParkedCommandWaitsForTheRunningExchange) {
  main.engine.SendCommand(cmd::pinfget, ProgramArgs(13));
  // A second request while the first runs is parked; a third replaces it.
  EXPECT_EQ(main.engine.SendCommand(cmd::hello), 1);
  EXPECT_EQ(main.engine.SendCommand(cmd::bye), 1);
  EXPECT_EQ(EngineProbe::PendingCommand(main.engine), cmd::bye);
  EXPECT_EQ(state.countdown, 100);
  ASSERT_EQ(main.frames.size(), 1u);

  main.Arrive(1025, "(07I" + std::string(304, 'i'));  // read by the receive tick of 1050
  main.Arrive(1120, "(07bye");
  host.RunUntil([&] { return main.frames.size() == 2; });
  EXPECT_EQ(main.frames[1].text, "(07bye");
  EXPECT_EQ(main.frames[1].atMs, 1100);  // the first tick of timer 35 after the end
  EXPECT_EQ(EngineProbe::CurrentCommand(main.engine), cmd::bye);
  EXPECT_FALSE(host.HasTimer(main.EngineTimers(), kDelayedSendTimer));
  EXPECT_EQ(state.done, 0);
  EXPECT_EQ(state.countdown, 20);  // a fresh exchange for the parked command
  RunUntilDone();
  EXPECT_EQ(state.success, 1);
  EXPECT_EQ(main.engine.LastExchange().Check(), 0);
}

TEST_F(EngineFixture, SharedCountdownReleasesTheParkedCommandBeforeTheRunningExchangeTimesOut) {
  main.engine.SendCommand(cmd::pdatget);  // 200 ticks of its own, no answer
  main.engine.SendCommand(cmd::hello);
  // Both timers lower the shared 100: three a 100 ms. It reaches 0 at 3350; the receive tick of
  // 3400 ends the silent exchange and timer 35 then writes the parked frame.
  host.RunUntil([&] { return main.frames.size() == 2; });
  EXPECT_EQ(main.frames[1].text, "(07hello");
  EXPECT_EQ(main.frames[1].atMs, 3400);
  EXPECT_EQ(main.receiveTicks, 68);
  EXPECT_EQ(EngineProbe::CurrentCommand(main.engine), cmd::hello);
  EXPECT_EQ(state.expectedLength, 8);
}

TEST_F(EngineFixture, ParkedParedtIsWrittenWithoutAwaitingAReply) {
  main.Arrive(0, "(07hello");
  main.engine.SendCommand(cmd::hello);
  CommandArgs args;
  args.Param1 = "01";
  args.Param2 = "7f";
  main.engine.SendCommand(cmd::paredt, args);
  host.RunUntil([&] { return main.frames.size() == 2; });
  EXPECT_EQ(main.frames[1].text, "(07$017f");
  EXPECT_EQ(EngineProbe::CurrentCommand(main.engine), cmd::paredt);
  // The hello exchange's outcome stays for the steps to judge; no new exchange began.
  EXPECT_EQ(state.done, 1);
  EXPECT_EQ(Reply(), "(07hello");
  EXPECT_FALSE(host.HasTimer(main.EngineTimers(), kReceiveTimer));
  EXPECT_FALSE(host.HasTimer(main.EngineTimers(), kDelayedSendTimer));
}

// Who waits for an exchange at the fast pace hears its end from the engine, once, and only of an
// exchange that ended on the line: one abandoned, or one never sent, has no end to act on.
TEST_F(EngineFixture, TheEndOfAnExchangeIsToldOnceAfterTheWaitCursorWent) {
  std::vector<std::string> heard;
  main.engine.OnExchangeEnded([&] {
    heard.push_back(std::string(main.engine.Exchanging() ? "running" : "over") +
                    (host.WaitCursorShown() ? " with cursor" : ""));
  });
  main.Arrive(0, "(07hello");
  ASSERT_EQ(main.engine.SendCommand(cmd::hello), 1);
  RunUntilDone();
  host.RunFor(200);
  EXPECT_EQ(heard, (std::vector<std::string>{"over"}));

  // Silence to the end of its countdown ends it too.
  ASSERT_EQ(main.engine.SendCommand(cmd::bye), 1);
  RunUntilDone();
  EXPECT_EQ(heard.size(), 2u);

  ASSERT_EQ(main.engine.SendCommand(cmd::hello), 1);
  host.RunFor(120);
  main.engine.AbandonExchange();
  host.RunFor(500);
  main.deviceId = 0;
  EXPECT_EQ(main.engine.SendCommand(cmd::hello), 0);
  host.RunFor(500);
  EXPECT_EQ(heard.size(), 2u) << "neither the abandoned exchange nor the unsent one ended";
}

}  // namespace
}  // namespace devlink
