// Connecting and disconnecting at the desk: the Connect dialog and its handshake against the
// simulated processor, what the main window shows afterwards, and the ways back to "not connected".
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/backup_dlg.h"
#include "platform/profile/file.h"
#include "res/resource.h"
#include "tests/ops/ops_fixture.h"

namespace {

using testing_support::OpsTest;
namespace idc = app::idc;

// Lists the commands of a list read, slots 0 to count - 1 with two digits: 51 gives pinfget 00 up
// to pinfget 50, so the last frame of a full connect is pinfget 50.
std::vector<std::string> ListRead(int count) {
  std::vector<std::string> frames;
  for (int i = 0; i < count; ++i) {
    char f[32];
    std::snprintf(f, sizeof f, "pinfget %02d", i);
    frames.push_back(f);
  }
  return frames;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The commands a connect sends, in this order, before the list read. Frames() gives bare commands,
// while processor.log() keeps the prefix with the ID, as in (05hello.
const std::vector<std::string> kHandshake = {"hello", "devinfget", "plockinf"};

class ConnectTest : public OpsTest {
 protected:
  // Open() must have run before. -1 leaves the dialog's preselected port and 0 picks the first ID,
  // so the device ID becomes 1. A failed ASSERT here only leaves this helper; the calling test
  // goes on.
  void ConnectFully() {
    AnswerConnect(-1, 0);
    PressConnect();
    ASSERT_EQ(state.CurrentDeviceId, 1);
    ASSERT_EQ(Item(idc::DeviceList).GetCount(), 51);
  }
  // Looks at the state, the port, the buttons and the wait cursor together, since each could be
  // left behind on its own. The list and the text boxes are not checked here, so tests that care
  // look at them themselves.
  void ExpectNotConnected() {
    EXPECT_EQ(state.CurrentDeviceId, 0);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_TRUE(Item(idc::Connect).IsWindowEnabled());
    EXPECT_FALSE(Item(idc::Disconnect).IsWindowEnabled());
    EXPECT_FALSE(Item(idc::BackUpAll).IsWindowEnabled());
    EXPECT_FALSE(host.WaitCursorShown());
  }
};

TEST_F(ConnectTest, ConnectsReadsAll51SlotsAndOffersTheBackUp) {
  processor.model() = sim::DemoModel(5);
  app::CBackupDlg& d = Open();
  // Port 3 and ID 5 must be set before the dialog opens, because it takes its preselection from
  // them; the -1 answers then accept it.
  state.SavedComPort = 3;
  state.SavedDeviceId = 5;
  AnswerConnect(-1, -1);  // the preselection is the choice

  // Clicked directly and run only up to slot 20, so the buttons can be checked in the middle of
  // the read. RunUntilIdle below plays the rest.
  Item(idc::Connect).UserClick();
  host.RunUntil([&] { return d.programList.At() == 20; });
  EXPECT_FALSE(Item(idc::Connect).IsWindowEnabled()) << "both stay disabled during the read";
  EXPECT_FALSE(Item(idc::Disconnect).IsWindowEnabled());
  EXPECT_FALSE(Item(idc::DeviceList).IsWindowEnabled());
  EXPECT_EQ(d.sequenceRunning, 1);
  RunUntilIdle();

  // 3 handshake commands and 51 reads make 54 frames, with nothing sent twice.
  EXPECT_EQ(Frames(), Concat(kHandshake, ListRead(51)));
  EXPECT_EQ(processor.log()[0].frame, "(05hello");
  EXPECT_EQ(device.openedPaths(), (std::vector<std::string>{"/dev/sim-com3"}));
  EXPECT_EQ(Item(idc::DeviceList).Lines(), ExpectedLines(51));
  EXPECT_TRUE(Item(idc::DeviceList).IsWindowEnabled());
  EXPECT_EQ(Item(idc::ComPort).GetWindowText(), " COM 3");
  EXPECT_EQ(Item(idc::DeviceId).GetWindowText(), " ID 05");
  EXPECT_EQ(Item(idc::DeviceInfoBox).GetWindowText(),
            "Panel Lock = No\r\n" + processor.model().deviceInfo);

  EXPECT_TRUE(Item(idc::BackUpAll).IsWindowEnabled());
  EXPECT_EQ(d.GetFocus(), &Item(idc::BackUpAll));
  EXPECT_FALSE(Item(idc::Connect).IsWindowEnabled());
  EXPECT_TRUE(Item(idc::Disconnect).IsWindowEnabled());
  EXPECT_FALSE(Item(idc::RestoreAll).IsWindowEnabled()) << "no backup file was opened";

  EXPECT_EQ(state.CurrentDeviceId, 5);
  EXPECT_EQ(state.CurrentComPort, 3);
  EXPECT_EQ(d.sequenceRunning, 0);
  EXPECT_FALSE(host.WaitCursorShown());
  EXPECT_TRUE(host.Messages().empty());
}

TEST_F(ConnectTest, RestoreIsOfferedAtTheEndOfTheReadWhenABackupFileWasOpened) {
  Open();
  // Set by hand in place of opening a backup file. It has to be there before the read ends, for
  // that is when the button is decided.
  state.pc.loaded = true;
  ConnectFully();
  EXPECT_TRUE(Item(idc::RestoreAll).IsWindowEnabled());
}

TEST_F(ConnectTest, ThePanelLockAndTheDeviceInformationShowInTheBox) {
  // 'D' is a value that shows as Yes. The device information is padded to its fixed length, and
  // the box shows it with the padding, so the expected text is padded too.
  processor.model().panelLock = 'D';
  processor.model().deviceInfo = sim::Pad("Rack 7", sim::kDeviceInfoLength);
  Open();
  ConnectFully();
  EXPECT_EQ(Item(idc::DeviceInfoBox).GetWindowText(),
            "Panel Lock = Yes\r\n" + sim::Pad("Rack 7", sim::kDeviceInfoLength));
}

TEST_F(ConnectTest, TheDialogPreselectsTheRememberedChoice) {
  struct Case {
    int savedPort, savedId, portSel, idSel;
  };
  // An entry's index is its number less one: port 3 and ID 12 give 2 and 11. A saved 0 selects the
  // first entry, while numbers off the list, such as port 9, ID 150 or ID -4, select nothing,
  // which is -1.
  const Case cases[] = {
      {3, 12, 2, 11}, {0, 0, 0, 0}, {1, 150, 0, -1}, {2, -4, 1, -1}, {9, 99, -1, 98}};
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.savedPort) + "/" + std::to_string(c.savedId));
    state.SavedComPort = c.savedPort;
    state.SavedDeviceId = c.savedId;
    std::vector<std::string> ports, ids;
    // -2 is neither an index nor the -1 of no selection, so the checks fail if the dialog never
    // ran.
    int portSel = -2, idSel = -2;
    host.OnDialog(kConnectDialog, [&](win::CDialog& dlg) {
      ports = dlg.Item(1248).Lines();
      ids = dlg.Item(1246).Lines();
      portSel = dlg.Item(1248).GetCurSel();
      idSel = dlg.Item(1246).GetCurSel();
      dlg.Item(win::IDCANCEL).UserClick();
    });
    PressConnect();
    EXPECT_EQ(portSel, c.portSel);
    EXPECT_EQ(idSel, c.idSel);
    EXPECT_EQ(ports, (std::vector<std::string>{" COM 1", " COM 2", " COM 3", " COM 4"}));
    ASSERT_EQ(ids.size(), 99u);
    EXPECT_EQ(ids[0], " ID 01");
    EXPECT_EQ(ids[11], " ID 12");
    EXPECT_EQ(ids[98], " ID 99");
    EXPECT_TRUE(Item(idc::Connect).IsWindowEnabled());
    EXPECT_FALSE(Item(idc::Disconnect).IsWindowEnabled());
  }
  EXPECT_TRUE(device.openedPaths().empty());
  EXPECT_EQ(state.SavedComPort, 9) << "Cancel before OK remembers nothing";
}

TEST_F(ConnectTest, OkWithoutAPortOpensComOneAndShowsComZero) {
  Open();
  state.SavedComPort = 9;  // selects no entry
  // -1 leaves the port without a selection. It is then taken as 0: shown as COM 0 and remembered
  // as 0, while the port opens COM 1 for a number outside 1 to 4.
  AnswerConnect(-1, 0);
  PressConnect();
  EXPECT_EQ(device.openedPaths(), (std::vector<std::string>{"/dev/sim-com1"}));
  EXPECT_EQ(Item(idc::ComPort).GetWindowText(), " COM 0");
  EXPECT_EQ(state.SavedComPort, 0);
  EXPECT_EQ(Item(idc::DeviceList).GetCount(), 51);
}

// The port's set-up error is a warning of the main dialog, under the Connect dialog, shown before
// the handshake's own text.
TEST_F(ConnectTest, APortThatWillNotOpenShowsItsErrorAsAWarningOfTheMainDialog) {
  Open();
  device.FailOpen(EBUSY);
  AnswerConnect(1, 0);  // COM 2, ID 01
  // One answer for each expected message: first the port's own error, then the handshake's.
  host.OnAnyMessage(win::IDOK);
  host.OnAnyMessage(win::IDOK);
  PressConnect();

  ASSERT_EQ(host.Messages().size(), 2u);
  const testing_support::MessageRecord& port = host.Messages()[0];
  EXPECT_EQ(port.text, "CreatFile0: Communicate Error!\n\n" +
                           devlink::CSerialPort::FailureReason(EBUSY, "/dev/sim-com2"));
  EXPECT_EQ(port.caption, "Communicate Set up Error!");
  EXPECT_EQ(port.type, win::MB_OK | win::MB_ICONWARNING);
  EXPECT_EQ(port.ownerTemplateId, res::IDD_MAIN);
  EXPECT_EQ(host.Messages()[1].text, "Cannot connect KXR-D700(ID=1)");
  EXPECT_TRUE(Frames().empty());
  ExpectNotConnected();
}

// Each way a handshake fails, with what the operator is told; afterwards the tool is not
// connected, remembers what was tried, and connects at once when the processor is back.
struct HandshakeFailure {
  const char* name;
  // Runs after the window is open and the ID is set to 1, so a case can still replace what the
  // test prepared, as NoIdChosen does with 150.
  std::function<void(sim::Processor&, sim::SimDevice&, app::ProcessState&)> arrange;
  // In the order shown. The test queues one OK for each entry.
  std::vector<std::string> messages;
  std::vector<std::string> frames;
  int64_t waitMs;  // from the last frame to the message, about; 0: not looked at
  // The ID expected to be remembered after the failure; 0 when no ID was chosen.
  int triedId = 1;
};

// Googletest calls this to print the parameter; without it, a failure would show the struct as raw
// bytes.
void PrintTo(const HandshakeFailure& c, std::ostream* os) { *os << c.name; }

class HandshakeFailureTest : public ConnectTest,
                             public ::testing::WithParamInterface<HandshakeFailure> {};

// Each case runs a whole round: a failing connect, a second connect with the fault gone, then Exit
// and a look at the profile file.
TEST_P(HandshakeFailureTest, EndsNotConnectedWithItsMessage) {
  const HandshakeFailure& c = GetParam();
  app::CBackupDlg& d = Open();
  state.SavedDeviceId = 1;
  c.arrange(processor, device, state);
  AnswerConnect(1, -1).After(1000);  // COM 2
  for (size_t i = 0; i < c.messages.size(); ++i) host.OnAnyMessage(win::IDOK);
  PressConnect();

  EXPECT_EQ(host.MessageTexts(), c.messages);
  const testing_support::MessageRecord last = host.LastMessage();
  EXPECT_EQ(last.icon, win::MB_ICONWARNING);
  EXPECT_EQ(last.buttons, win::MB_OK);
  EXPECT_EQ(last.caption, "d700bk");
  if (c.waitMs > 0) {
    // The log keeps microseconds, the messages milliseconds. With waitMs 5000, the warning must
    // come 5000 to 5200 ms after the last frame in the log.
    const int64_t waited = last.shownAtMs - processor.log().back().atUs / 1000;
    EXPECT_GE(waited, c.waitMs);
    EXPECT_LE(waited, c.waitMs + 200);
  }
  EXPECT_EQ(Frames(), c.frames);
  ExpectNotConnected();
  EXPECT_EQ(Item(idc::DeviceList).GetCount(), 0);
  EXPECT_EQ(state.SavedComPort, 2);
  EXPECT_EQ(state.SavedDeviceId, c.triedId);

  // The processor is back: "Connect" works at once.
  processor.faults() = {};
  // 0 lifts the open error. Both kinds of fault are cleared because a case may have used either.
  device.FailOpen(0);
  processor.ClearLog();
  // The port is left as remembered and the ID is picked, so each case now connects to ID 1 on COM
  // 2, whatever failed before.
  AnswerConnect(-1, 0);
  PressConnect();
  EXPECT_EQ(state.CurrentDeviceId, 1);
  EXPECT_EQ(Item(idc::DeviceList).Lines(), ExpectedLines(51));
  EXPECT_EQ(host.Messages().size(), c.messages.size());

  // What was tried last is what the next run preselects.
  host.OnDialog(kDisconnectDialog, [](win::CDialog& dlg) { dlg.Item(win::IDOK).UserClick(); });
  Item(idc::Exit).UserClick();
  host.RunScript();
  ASSERT_TRUE(d.HasEnded());
  // Read after the window has ended. The default "-" would show a missing key. The ID is 1 in each
  // case, even where the failed try left 0, because the second connect chose it.
  const profile::File file(state.profilePath);
  EXPECT_EQ(file.GetProfileString("LAST_COMPORT", "LastComPort", "-"), "2");
  EXPECT_EQ(file.GetProfileString("LAST_IDNo", "LastIDNo", "-"), "1");
}

const std::string kCannot1 = "Cannot connect KXR-D700(ID=1)";
// The same with the second line of a processor that did not answer within `seconds`.
std::string Unanswered(int seconds) {
  return kCannot1 + "\nNo answer from ID 01 on COM 2 within " + std::to_string(seconds) +
         " s: check the ID, the power and the cable.";
}

// The cases go along the handshake, from the port to the panel lock. Silence ends in the warning
// with the time limit, while a wrong or error answer ends in a text without it. The lambda at the
// end makes each case's name part of the test name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Connect, HandshakeFailureTest,
    ::testing::Values(
        HandshakeFailure{
            "PortWillNotOpen",
            [](sim::Processor&, sim::SimDevice& dev, app::ProcessState&) { dev.FailOpen(ENOENT); },
            {"CreatFile0: Communicate Error!\n\n" +
                 devlink::CSerialPort::FailureReason(ENOENT, "/dev/sim-com2"),
             kCannot1},
            {},
            0},
        HandshakeFailure{
            "NoIdChosen",
            [](sim::Processor&, sim::SimDevice&, app::ProcessState& s) { s.SavedDeviceId = 150; },
            {"Cannot connect KXR-D700(ID=0)"},
            {},
            0,
            0},
        HandshakeFailure{"HelloUnanswered",
                         [](sim::Processor& p, sim::SimDevice&, app::ProcessState&) {
                           // Frames count from 1, so 1 silences hello, 2 devinfget and 3 plockinf.
                           // Their limits are 5, 10 and 1 seconds.
                           p.faults().silentFromFrame = 1;
                         },
                         {Unanswered(5)},
                         {"hello"},
                         5000},
        HandshakeFailure{"HelloAnsweredWithAnError",
                         [](sim::Processor& p, sim::SimDevice&, app::ProcessState&) {
                           p.faults().errorCommand = "hello";
                           p.faults().errorNumber = 3;
                         },
                         {kCannot1},
                         {"hello"},
                         0},
        HandshakeFailure{"HelloNotEchoed",
                         [](sim::Processor& p, sim::SimDevice&, app::ProcessState&) {
                           // An answer that does not echo the command counts as a failed hello,
                           // not as silence, so the message has no line about a time limit.
                           p.faults().garbage = "x";
                           p.faults().garbageCommand = "hello";
                         },
                         {kCannot1},
                         {"hello"},
                         0},
        HandshakeFailure{"DeviceInformationUnanswered",
                         [](sim::Processor& p, sim::SimDevice&, app::ProcessState&) {
                           p.faults().silentFromFrame = 2;
                         },
                         {Unanswered(10)},
                         {"hello", "devinfget"},
                         10000},
        HandshakeFailure{"DeviceInformationAnsweredWithAnError",
                         [](sim::Processor& p, sim::SimDevice&, app::ProcessState&) {
                           p.faults().errorCommand = "devinfget";
                           p.faults().errorNumber = 3;
                         },
                         {"Error Code KXR-D700(ID=1)"},
                         {"hello", "devinfget"},
                         0},
        HandshakeFailure{"PanelLockUnanswered",
                         [](sim::Processor& p, sim::SimDevice&, app::ProcessState&) {
                           p.faults().silentFromFrame = 3;
                         },
                         {Unanswered(1)},
                         kHandshake,
                         1000}),
    [](const ::testing::TestParamInfo<HandshakeFailure>& info) { return info.param.name; });

TEST_F(ConnectTest, ThePanelLockFailureKeepsTheNewDeviceInformation) {
  processor.faults().silentFromFrame = 3;
  Open();
  AnswerConnect(-1, 0);
  host.OnMessage("Cannot connect", win::IDOK);
  PressConnect();
  // devinfget was answered before plockinf fell silent. Its text stays stored although the connect
  // failed, and the panel lock is left empty.
  EXPECT_EQ(state.device.deviceInfo.Text(), processor.model().deviceInfo);
  EXPECT_TRUE(state.device.panelLock.Empty());
}

TEST_F(ConnectTest, CancelDuringTheHandshakeStopsItAndConnectWorksAgain) {
  processor.faults().silentFromFrame = 2;  // devinfget stays unanswered
  app::CBackupDlg& d = Open();
  host.OnDialog(kConnectDialog, [](win::CDialog& dlg) {
    dlg.Item(win::IDOK).UserClick();
    dlg.Item(win::IDOK).UserClick();  // a second OK changes nothing
  });
  // The second script for the same dialog presses Cancel while devinfget is still waiting, before
  // its 10 second limit, so no message appears.
  host.OnDialog(kConnectDialog, [](win::CDialog& dlg) { dlg.Item(win::IDCANCEL).UserClick(); })
      .After(1000);
  PressConnect();

  EXPECT_EQ(Frames(), (std::vector<std::string>{"hello", "devinfget"}));
  EXPECT_TRUE(host.Messages().empty());
  ExpectNotConnected();
  EXPECT_EQ(d.engine.Exchanging(), false);
  EXPECT_TRUE(host.Timers().empty()) << "nothing of the handshake ticks on";

  processor.faults() = {};
  processor.ClearLog();
  AnswerConnect(-1, -1);
  PressConnect();
  EXPECT_EQ(Frames(), Concat(kHandshake, ListRead(51)));
  EXPECT_EQ(state.CurrentDeviceId, 1);
}

TEST_F(ConnectTest, DisconnectEmptiesTheDeviceSideAndConnectOffersTheLastChoice) {
  Open();
  AnswerConnect(2, 0);  // COM 3
  PressConnect();
  // A copy, to show later that disconnecting empties the list on the screen but leaves this record
  // in memory as it was.
  const data::ProgramRecord kept = state.device.table[9];

  host.OnDialog(kDisconnectDialog, [](win::CDialog& dlg) { dlg.Item(win::IDCANCEL).UserClick(); });
  Item(idc::Disconnect).UserClick();
  RunUntilIdle();
  EXPECT_EQ(state.CurrentDeviceId, 1) << "Cancel keeps the connection";
  EXPECT_FALSE(Item(idc::Connect).IsWindowEnabled());
  EXPECT_TRUE(Item(idc::Disconnect).IsWindowEnabled());
  EXPECT_EQ(Frames().back(), "pinfget 50");

  host.OnDialog(kDisconnectDialog, [](win::CDialog& dlg) { dlg.Item(win::IDOK).UserClick(); });
  Item(idc::Disconnect).UserClick();
  RunUntilIdle();
  EXPECT_EQ(Frames().back(), "bye");
  ExpectNotConnected();
  // The boxes are reset to a single blank, not to an empty text.
  for (int id : {idc::ComPort, idc::DeviceId, idc::DeviceInfoBox}) {
    EXPECT_EQ(Item(id).GetWindowText(), " ") << id;
  }
  EXPECT_EQ(Item(idc::DeviceList).GetCount(), 0);
  EXPECT_FALSE(Item(idc::RestoreAll).IsWindowEnabled());
  EXPECT_EQ(std::memcmp(&state.device.table[9], &kept, sizeof kept), 0);
  EXPECT_TRUE(host.Messages().empty());

  int portSel = -2, idSel = -2;
  host.OnDialog(kConnectDialog, [&](win::CDialog& dlg) {
    portSel = dlg.Item(1248).GetCurSel();
    idSel = dlg.Item(1246).GetCurSel();
    dlg.Item(win::IDOK).UserClick();
  });
  PressConnect();
  // Index 2 is COM 3 and index 0 is ID 01, the choice made before the disconnect.
  EXPECT_EQ(portSel, 2);
  EXPECT_EQ(idSel, 0);
  EXPECT_EQ(state.CurrentDeviceId, 1);
  EXPECT_EQ(Item(idc::ComPort).GetWindowText(), " COM 3");
}

// Exit while connected: the Disconnect dialog decides.
TEST_F(ConnectTest, ExitWhileConnectedAndCancelKeepsTheWindowAndTheConnection) {
  app::CBackupDlg& d = Open();
  ConnectFully();
  host.OnDialog(kDisconnectDialog, [](win::CDialog& dlg) { dlg.Item(win::IDCANCEL).UserClick(); });
  Item(idc::Exit).UserClick();
  // Cancel must stop the exit as well as the disconnect: window, port and ID all stay.
  EXPECT_TRUE(host.IsOpen(d));
  EXPECT_EQ(state.CurrentDeviceId, 1);
  EXPECT_TRUE(device.IsOpen());
  EXPECT_EQ(Frames().back(), "pinfget 50");
}

TEST_F(ConnectTest, ExitWhileConnectedAndOkSaysGoodbyeThenEnds) {
  app::CBackupDlg& d = Open();
  ConnectFully();
  host.OnDialog(kDisconnectDialog, [](win::CDialog& dlg) { dlg.Item(win::IDOK).UserClick(); });
  Item(idc::Exit).UserClick();
  host.RunUntil([&] { return d.HasEnded(); });
  EXPECT_EQ(Frames().back(), "bye");
  EXPECT_EQ(processor.log().back().frame, "(01bye");
  EXPECT_EQ(state.CurrentDeviceId, 0);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_TRUE(host.Messages().empty());
}

TEST_F(ConnectTest, AnUnansweredGoodbyeIsReportedAndStillEndsTheConnection) {
  app::CBackupDlg& d = Open();
  ConnectFully();
  // Silent from the next frame on. After a full connect the log holds 3 + 51 = 54 frames, so the
  // 55th, the goodbye, is the first without an answer.
  processor.faults().silentFromFrame = static_cast<int>(processor.log().size()) + 1;
  int64_t okAt = 0;
  host.OnDialog(kDisconnectDialog, [&](win::CDialog& dlg) {
    okAt = host.NowMs();
    dlg.Item(win::IDOK).UserClick();
    dlg.UserPressEscape();  // ignored once the goodbye is under way
    dlg.Item(win::IDCANCEL).UserClick();
  });
  host.OnMessage("Disconnect Not Completed", win::IDOK);
  Item(idc::Exit).UserClick();
  host.RunUntil([&] { return d.HasEnded(); });

  EXPECT_EQ(host.MessageTexts(),
            (std::vector<std::string>{"Disconnect Not Completed\nThe processor did not answer the "
                                      "goodbye; the link is closed anyway."}));
  EXPECT_EQ(host.LastMessage().icon, win::MB_ICONWARNING);
  EXPECT_EQ(host.LastMessage().ownerTemplateId, kDisconnectDialog);
  const int64_t waited = host.LastMessage().shownAtMs - okAt;
  // Timed from the OK click: the goodbye gets 1 second, with up to 300 ms allowed for the steps
  // around it.
  EXPECT_GE(waited, 1000);
  EXPECT_LE(waited, 1300);
  EXPECT_EQ(Frames().back(), "bye");
  EXPECT_EQ(state.CurrentDeviceId, 0);
  EXPECT_FALSE(device.IsOpen());
}

TEST_F(ConnectTest, AfterAnUnansweredGoodbyeConnectWorksAgain) {
  Open();
  ConnectFully();
  processor.faults().silentFromFrame = static_cast<int>(processor.log().size()) + 1;
  host.OnDialog(kDisconnectDialog, [](win::CDialog& dlg) { dlg.Item(win::IDOK).UserClick(); });
  host.OnMessage("Disconnect Not Completed", win::IDOK);
  Item(idc::Disconnect).UserClick();
  RunUntilIdle();
  ExpectNotConnected();

  // Without this the processor would stay silent to the new hello too, since the silence has no
  // end.
  processor.faults() = {};
  ConnectFully();
  EXPECT_TRUE(Item(idc::Disconnect).IsWindowEnabled());
}

TEST_F(ConnectTest, ThePortListShowsWhatEachNumberOpens) {
  // Only COM 1 has a label; the ports without one are listed as (no device).
  portLabel = [](int n) { return n == 1 ? std::string("ttyUSB0") : std::string(); };
  Open();
  std::vector<std::string> ports;
  host.OnDialog(kConnectDialog, [&](win::CDialog& dlg) {
    ports = dlg.Item(1248).Lines();
    dlg.Item(1248).UserChoose(0);
    dlg.Item(1246).UserClickLine(0);
    dlg.Item(win::IDOK).UserClick();
  });
  PressConnect();
  EXPECT_EQ(ports, (std::vector<std::string>{" COM 1  ttyUSB0", " COM 2  (no device)",
                                             " COM 3  (no device)", " COM 4  (no device)"}));
  // The choice is still the number: COM 1 opened its path and is remembered.
  EXPECT_EQ(device.openedPaths().back(), "/dev/sim-com1");
  EXPECT_EQ(state.SavedComPort, 1);
  EXPECT_EQ(Item(idc::ComPort).GetWindowText(), " COM 1");
}

}  // namespace
