// Connecting: the "Connect" button of the main dialog and the Connect dialog (template 174).
//
// The operator picks a COM port and a processor ID; OK opens the link and runs the handshake
// (ops/handshake.h), on the handshake's own timers, while the dialog stays open, with the failure
// box shown by the handshake as a box of this dialog.
//
// Results: the dialog ends with OK when the handshake connected; then the link is open and
// CurrentDeviceId names the processor. It ends with Cancel otherwise, and then the link is closed
// and CurrentDeviceId is 0, whatever went wrong: the handshake failed (it has shown why), or the
// operator cancelled during it (no message; the running exchange is dropped).
// SavedComPort and SavedDeviceId take the choice as soon as OK is accepted, success or not.
#pragma once

#include "ops/context.h"
#include "ops/handshake.h"
#include "platform/win/dialog.h"
#include "res/resource.h"

namespace ops {

namespace connect_id {
constexpr int IdList = res::IDC_CONNECT_ID_LIST;  // " ID 01" ... " ID 99", sorted, single selection
constexpr int PortCombo =
    res::IDC_CONNECT_PORT_COMBO;  // " COM 1" ... " COM 4", drop-down list, sorted
}  // namespace connect_id

// The steps of the Connect dialog's handshake.
namespace connect_timer = handshake_timer;

class CConnectDlg : public win::CDialog {
 public:
  // `comPort` and `deviceId` preselect the lists (1-based; 0 selects the first entry, a value
  // outside the list selects nothing).
  CConnectDlg(Context& context, int comPort, int deviceId);

  win::BOOL OnInitDialog() override;
  void DoDataExchange(win::DataExchange& dx) override;
  void OnOK() override;
  void OnCancel() override;

  int comPort;   // the preselection; a list index while shown; the chosen port after OK (0: none)
  int deviceId;  // likewise for the ID
  Context& ctx;
  win::Control* idList = nullptr;
  win::Control* portCombo = nullptr;
  int started = 0;  // 1 once OK was accepted

  Context handshakeCtx;  // the main dialog's, with this dialog for the handshake's box
  Handshake handshake;   // ends the dialog when it ends
};

class ProgramList;

// The "Connect" button: runs the Connect dialog; when it succeeded, shows port, ID and device
// information and starts reading the program list with `list`. Does nothing while connected or
// while a sequence runs.
void OnConnect(Context& ctx, ProgramList& list);

}  // namespace ops
