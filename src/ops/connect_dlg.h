// Connecting: the "Connect" button of the main dialog and the Connect dialog (template 174).
//
// The operator picks a COM port and a processor ID; OK opens the link and runs a three-step
// handshake on the dialog's own timers while the dialog stays open:
//   50 → 100  hello      the processor must echo the frame exactly
//   51 → 101  devinfget  256 characters of device information into the device side
//   52 → 102  plockinf   one character of panel-lock state into the device side
// A send tick (50, 51, 52) writes the command; a wait tick (100, 101, 102) acts only once the
// main dialog's engine reports the exchange over (its timers keep running under this modal
// dialog). Every acting tick stops its own timer first.
//
// Results: the dialog ends with OK when all three steps succeeded; then the link is open and
// CurrentDeviceId names the processor. It ends with Cancel otherwise, and then the link is closed
// and CurrentDeviceId is 0, whatever went wrong:
//  - the port would not open (the port has shown its own box): "Cannot connect KXR-D700(ID=%d)";
//  - no ID was chosen, no complete or no exact reply: "Cannot connect KXR-D700(ID=%d)";
//  - the device information came back as an error or another reply: "Error Code KXR-D700(ID=%d)";
//  - the operator cancelled during the handshake: no message; the running exchange is dropped.
// SavedComPort and SavedDeviceId take the choice as soon as OK is accepted, success or not.
#pragma once

#include "ops/context.h"
#include "platform/win/dialog.h"
#include "res/resource.h"

namespace ops {

namespace connect_id {
constexpr int IdList = res::IDC_CONNECT_ID_LIST;  // " ID 01" ... " ID 99", sorted, single selection
constexpr int PortCombo =
    res::IDC_CONNECT_PORT_COMBO;  // " COM 1" ... " COM 4", drop-down list, sorted
}  // namespace connect_id

// The handshake timers of the Connect dialog.
namespace connect_timer {
constexpr int SendHello = 50, WaitHello = 100;
constexpr int SendDeviceInfo = 51, WaitDeviceInfo = 101;
constexpr int SendPanelLock = 52, WaitPanelLock = 102;
}  // namespace connect_timer

class CConnectDlg : public win::CDialog {
 public:
  // `comPort` and `deviceId` preselect the lists (1-based; 0 selects the first entry, a value
  // outside the list selects nothing).
  CConnectDlg(Context& context, int comPort, int deviceId);

  win::BOOL OnInitDialog() override;
  void DoDataExchange(win::DataExchange& dx) override;
  void OnOK() override;
  void OnCancel() override;
  void OnTimer(int id) override;

  // Opens the link on CurrentComPort and starts the handshake: 1. When the port cannot be opened:
  // the message is shown, CurrentDeviceId is 0 and the result is 0.
  int BeginHandshake();

  int comPort;   // the preselection; a list index while shown; the chosen port after OK (0: none)
  int deviceId;  // likewise for the ID
  Context& ctx;
  win::Control* idList = nullptr;
  win::Control* portCombo = nullptr;
  int started = 0;  // 1 once OK was accepted

 private:
  // The handshake failed: message (with CurrentDeviceId), link closed, not connected, Cancel.
  void Fail(const char* format);
  bool ExchangeRunning() const;
};

class ProgramList;

// The "Connect" button: runs the Connect dialog; when it succeeded, shows port, ID and device
// information and starts reading the program list with `list`. Does nothing while connected or
// while a sequence runs.
void OnConnect(Context& ctx, ProgramList& list);

}  // namespace ops
