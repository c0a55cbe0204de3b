// A session at the desk, written the way the application's scenario tests are: a main window
// with a timer-driven exchange, a sub-dialog whose own timers carry a handshake, and a person who
// answers what comes up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/dialog.h"
#include "support/test_host.h"

namespace {

using testing_support::TestHost;
using namespace win;

constexpr int kMainId = 102, kConnectId = 174;

DialogTemplate ConnectTemplate() {
  DialogTemplate t;
  t.id = kConnectId;
  t.caption = "Connect";
  t.controls = {
      {IDOK, ControlKind::PushButton, "OK", 7, 85, 58, 14,
       WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
      {IDCANCEL, ControlKind::PushButton, "Cancel", 77, 85, 58, 14, WS_VISIBLE | WS_TABSTOP},
      {1248, ControlKind::ComboBox, "", 70, 15, 65, 56,
       WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_SORT},
  };
  return t;
}

// Three handshake ticks on its own timer 50, while the main window's timer 20 keeps ticking.
class Connect : public CDialog {
 public:
  explicit Connect(Host& host) : CDialog(host, ConnectTemplate()) {}
  int port = 0;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    for (int n = 1; n <= 4; ++n) Item(1248).AddString(" COM " + std::to_string(n));
    Item(1248).SetCurSel(0);
    return TRUE;
  }
  void OnOK() override {
    port = Item(1248).GetCurSel() + 1;
    SetTimer(50, 60);
  }
  void OnTimer(int id) override {
    if (id == 50 && ++ticks == 3) {
      KillTimer(50);
      EndDialog(IDOK);
    }
  }
  int ticks = 0;
};

DialogTemplate MainTemplate() {
  DialogTemplate t;
  t.id = kMainId;
  t.caption = "KXR-D700 Data Back Up Tool";
  t.style |= WS_MINIMIZEBOX;
  t.controls = {
      {1001, ControlKind::PushButton, "Connect", 12, 15, 53, 14, WS_VISIBLE | WS_TABSTOP},
      {1014, ControlKind::Edit, "", 70, 44, 52, 12, WS_VISIBLE | WS_DISABLED},
      {IDCANCEL, ControlKind::PushButton, "Cancel", 147, 58, 50, 14, 0},
  };
  return t;
}

class Main : public CDialog {
 public:
  explicit Main(Host& host) : CDialog(host, MainTemplate()) {
    On(1001, BN_CLICKED, &Main::OnConnect);
  }
  std::vector<int64_t> engineTicks;
  void OnConnect() {
    Connect dlg(host());
    if (dlg.DoModal() != IDOK) return;
    Item(1014).SetWindowText(" COM " + std::to_string(dlg.port));
    SetTimer(20, 50);
  }
  void OnTimer(int id) override {
    if (id != 20) return;
    engineTicks.push_back(host().NowMs());
    if (engineTicks.size() == 4) {
      KillTimer(20);
      MessageBox("Reading the list\n\n  Completed.", MB_ICONINFORMATION);
    }
  }
  void OnCancel() override {}  // only the close path may end it
};

TEST(Scenario, ConnectOnCom2ThenTheListIsRead) {
  TestHost host;
  Main main(host);
  host.Open(main);

  host.OnDialog(kConnectId,
                [](CDialog& d) {
                  d.Item(1248).UserChoose(1);  // " COM 2"
                  d.Item(IDOK).UserClick();
                })
      .After(800);
  host.OnMessage("Completed", IDOK).After(300);

  main.UserPressEscape();  // does nothing: the main window ends only by its close path
  main.Item(1001).UserClick();
  host.RunScript();

  EXPECT_TRUE(host.IsOpen(main));
  EXPECT_EQ(main.Item(1014).GetWindowText(), " COM 2");
  EXPECT_EQ(host.DialogsOpened(), (std::vector<int>{kMainId, kConnectId}));
  // OK at 800, three handshake ticks, then the list is read on ticks of 50 ms.
  EXPECT_EQ(main.engineTicks, (std::vector<int64_t>{1030, 1080, 1130, 1180}));
  EXPECT_EQ(host.LastMessage().shownAtMs, 1180);
  EXPECT_EQ(host.NowMs(), 1480);
}

}  // namespace
