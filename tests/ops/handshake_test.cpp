// The connect handshake on its own: run on a plain window that owns the link and ticks it, with no
// main dialog and no Connect dialog, against the simulated processor in virtual time.
#include "ops/handshake.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "link/engine.h"
#include "link/serial_port.h"
#include "ops/context.h"
#include "platform/win/dialog.h"
#include "sim/model.h"
#include "sim/processor.h"
#include "sim/sim_device.h"
#include "support/test_host.h"
#include "tests/ops/recording_view.h"

namespace {

using ops::HandshakeEnd;
using ops::HandshakeOutcome;
using testing_support::TestHost;

constexpr int kPlainWindow = 9201;

win::DialogTemplate PlainTemplate() {
  win::DialogTemplate t;
  t.id = kPlainWindow;
  t.caption = "plain";
  return t;
}

// A handshake asks nothing, and what it tells goes to its end callback.
class Unasked final : public ops::Questions, public ops::Events {
 public:
  bool ConfirmBackUpAll() override { return false; }
  bool ConfirmRestore() override { return false; }
  bool ConfirmDelete() override { return false; }
  int AskOverwrite(int, const std::string&) override { return ops::choice::kCancel; }
  int AskDeleteProtected(int, const std::string&) override { return ops::choice::kCancel; }
  bool ConfirmReplaceSlot(int, const std::string&) override { return false; }
  std::optional<FileChoice> FileToSave(FileKind) override { return std::nullopt; }
  bool ConfirmReplaceFile(const std::string&) override { return false; }
  void Ended(const ops::Outcome&) override {}
};

// Whether the plain window shows a failure's message in a box of its own, as a window client does.
enum class Boxes { Shown, None };

// A bare window with the link: it owns the port and the engine (which sends to the state's
// CurrentDeviceId); the engine and the handshake keep their own time.
class PlainWindow : public win::CDialog {
 public:
  PlainWindow(TestHost& host, sim::Processor& processor, Boxes boxes)
      : win::CDialog(host, PlainTemplate()),
        device(processor, [&host] { return host.NowMs(); }),
        port(device, [](int n) { return "/dev/sim-com" + std::to_string(n); }),
        engine(
            host, [&host](bool on) { host.SetWaitCursor(on); }, port, state.CurrentDeviceId),
        ctx{host,
            main,
            state,
            seq,
            guard,
            port,
            engine,
            unasked,
            unasked,
            nullptr,
            [&host](bool on) { host.SetWaitCursor(on); }},
        handshake(ctx, [this, boxes](const HandshakeOutcome& outcome) {
          ends.push_back(outcome);
          openAtEnd.push_back(device.IsOpen());
          if (boxes == Boxes::Shown && !outcome.message.empty()) {
            MessageBox(outcome.message, win::MB_OK | win::MB_ICONWARNING);
          }
        }) {}

  ops::ProcessState state;
  ops::SequenceState seq;
  ops::SequenceGuard guard;
  testing_support::RecordingView main{state};  // nothing of a handshake shows there
  sim::SimDevice device;
  devlink::CSerialPort port;
  devlink::Engine engine;
  Unasked unasked;
  ops::Context ctx;
  ops::Handshake handshake;
  std::vector<HandshakeOutcome> ends;  // what the end callback was given
  std::vector<bool> openAtEnd;         // ... and whether the line was open then
};

class PlainWindowHandshake : public ::testing::Test {
 protected:
  PlainWindow& Open(Boxes boxes = Boxes::Shown) {
    window = std::make_unique<PlainWindow>(host, processor, boxes);
    host.Open(*window);
    return *window;
  }
  void RunToTheEnd() {
    host.RunUntil([this] { return !window->handshake.Running(); }, "the handshake's end");
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    for (const sim::FrameRecord& r : processor.log()) out.push_back(r.command);
    return out;
  }
  void ExpectNotConnected(const PlainWindow& w) {
    EXPECT_EQ(w.state.CurrentDeviceId, 0);
    EXPECT_FALSE(w.device.IsOpen());
    EXPECT_FALSE(w.engine.Exchanging());
    EXPECT_TRUE(host.Timers().empty()) << "nothing of the handshake ticks on";
  }

  TestHost host;
  sim::Processor processor{sim::DemoModel(7)};
  std::unique_ptr<PlainWindow> window;
};

TEST_F(PlainWindowHandshake, AGoodHandshakeFillsTheDeviceSideAndNamesTheProcessor) {
  processor.model().panelLock = 'D';
  processor.model().deviceInfo = sim::Pad("Rack 7", sim::kDeviceInfoLength);
  PlainWindow& w = Open();
  ASSERT_TRUE(w.handshake.Start(3, 7));
  EXPECT_TRUE(w.handshake.Running());
  RunToTheEnd();

  ASSERT_EQ(w.ends.size(), 1u);
  EXPECT_EQ(w.ends[0].end, HandshakeEnd::Connected);
  EXPECT_EQ(w.handshake.Outcome().end, HandshakeEnd::Connected);
  EXPECT_EQ(w.ends[0].message, "");
  EXPECT_EQ(Commands(), (std::vector<std::string>{"hello", "devinfget", "plockinf"}));
  EXPECT_EQ(processor.log()[0].frame, "(07hello");
  EXPECT_EQ(w.device.openedPaths(), (std::vector<std::string>{"/dev/sim-com3"}));
  EXPECT_TRUE(w.device.IsOpen());
  EXPECT_EQ(w.state.CurrentDeviceId, 7);
  EXPECT_EQ(w.state.CurrentComPort, 3);
  EXPECT_EQ(w.state.device.deviceInfo.Text(), sim::Pad("Rack 7", sim::kDeviceInfoLength));
  EXPECT_EQ(w.state.device.panelLock.bytes[0], 'D');
  EXPECT_EQ(w.state.SavedComPort, 0) << "the remembered choice is the caller's";
  EXPECT_EQ(w.state.SavedDeviceId, 0);
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_TRUE(host.Timers().empty());
}

// Each way the exchanges fail, with its text, which the caller shows.
struct Failure {
  const char* name;
  void (*arrange)(sim::Faults&);
  std::string message;
  std::vector<std::string> commands;
  int silentSeconds;  // how long the processor was waited for in vain; 0: it answered
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

const Failure kFailures[] = {
    {"SilentProcessor",
     [](sim::Faults& f) { f.silentFromFrame = 1; },
     "Cannot connect KXR-D700(ID=7)",
     {"hello"},
     5},
    {"DeviceInformationError",
     [](sim::Faults& f) {
       f.errorCommand = "devinfget";
       f.errorNumber = 3;
     },
     "Error Code KXR-D700(ID=7)",
     {"hello", "devinfget"},
     0},
    {"PanelLockUnanswered",
     [](sim::Faults& f) { f.silentFromFrame = 3; },
     "Cannot connect KXR-D700(ID=7)",
     {"hello", "devinfget", "plockinf"},
     1},
};

class PlainWindowHandshakeFailure : public PlainWindowHandshake,
                                    public ::testing::WithParamInterface<Failure> {};

// The failure is told while the line is still open, so that its window's box comes before the
// line closes; the link is closed once the box is answered.
TEST_P(PlainWindowHandshakeFailure, EndsFailedWithTheTextShownInABoxOfItsWindow) {
  GetParam().arrange(processor.faults());
  PlainWindow& w = Open();
  host.OnAnyMessage(win::IDOK);
  ASSERT_TRUE(w.handshake.Start(1, 7));
  RunToTheEnd();

  ASSERT_EQ(w.ends.size(), 1u);
  EXPECT_EQ(w.ends[0].end, HandshakeEnd::Failed);
  EXPECT_EQ(w.ends[0].message, GetParam().message);
  EXPECT_EQ(w.ends[0].silentSeconds, GetParam().silentSeconds);
  EXPECT_TRUE(w.openAtEnd[0]);
  // The box says the outcome's text as its first line; a second line may say why.
  ASSERT_EQ(host.MessageTexts().size(), 1u);
  const std::string box = host.MessageTexts()[0];
  EXPECT_EQ(box.substr(0, box.find('\n')), GetParam().message);
  EXPECT_EQ(host.LastMessage().icon, win::MB_ICONWARNING);
  EXPECT_EQ(host.LastMessage().buttons, win::MB_OK);
  EXPECT_EQ(host.LastMessage().ownerTemplateId, kPlainWindow);
  EXPECT_EQ(Commands(), GetParam().commands);
  ExpectNotConnected(w);
}

TEST_P(PlainWindowHandshakeFailure, ShowsNoBoxOfItsOwnAndLeavesTheTextToTheCaller) {
  GetParam().arrange(processor.faults());
  PlainWindow& w = Open(Boxes::None);
  ASSERT_TRUE(w.handshake.Start(1, 7));
  RunToTheEnd();

  ASSERT_EQ(w.ends.size(), 1u);
  EXPECT_EQ(w.ends[0].end, HandshakeEnd::Failed);
  EXPECT_EQ(w.ends[0].message, GetParam().message);
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_EQ(Commands(), GetParam().commands);
  ExpectNotConnected(w);
}

INSTANTIATE_TEST_SUITE_P(Handshake, PlainWindowHandshakeFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<Failure>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PlainWindowHandshake, APortThatWillNotOpenEndsItWithinStart) {
  PlainWindow& w = Open(Boxes::None);
  w.device.FailOpen(ENOENT);
  EXPECT_FALSE(w.handshake.Start(2, 7));

  ASSERT_EQ(w.ends.size(), 1u);
  EXPECT_EQ(w.ends[0].end, HandshakeEnd::Failed);
  EXPECT_EQ(w.ends[0].message, "Cannot connect KXR-D700(ID=7)");
  // Why the port would not open is the caller's to show, in the port's own words.
  EXPECT_EQ(w.ends[0].portError, "CreatFile0: Communicate Error!\n\n" +
                                     devlink::CSerialPort::FailureReason(ENOENT, "/dev/sim-com2"));
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_TRUE(processor.log().empty());
  EXPECT_EQ(w.state.CurrentComPort, 2);
  ExpectNotConnected(w);
}

TEST_F(PlainWindowHandshake, AbandonDropsTheExchangeAndTheLinkAndItStartsAgain) {
  processor.faults().silentFromFrame = 2;  // devinfget stays unanswered
  PlainWindow& w = Open();
  ASSERT_TRUE(w.handshake.Start(1, 7));
  host.RunUntil([this] { return processor.log().size() == 2; }, "devinfget sent");
  host.RunFor(1000);
  ASSERT_TRUE(w.engine.Exchanging());
  w.handshake.Abandon();

  ASSERT_EQ(w.ends.size(), 1u);
  EXPECT_EQ(w.ends[0].end, HandshakeEnd::Cancelled);
  EXPECT_EQ(w.ends[0].message, "");
  EXPECT_TRUE(host.Messages().empty());
  ExpectNotConnected(w);
  w.handshake.Abandon();  // nothing runs: nothing happens
  EXPECT_EQ(w.ends.size(), 1u);

  processor.faults() = {};
  processor.ClearLog();
  ASSERT_TRUE(w.handshake.Start(1, 7));
  EXPECT_FALSE(w.handshake.Start(2, 9)) << "one handshake at a time";
  RunToTheEnd();
  ASSERT_EQ(w.ends.size(), 2u);
  EXPECT_EQ(w.ends[1].end, HandshakeEnd::Connected);
  EXPECT_EQ(Commands(), (std::vector<std::string>{"hello", "devinfget", "plockinf"}));
  EXPECT_EQ(w.state.CurrentDeviceId, 7);
}

}  // namespace
