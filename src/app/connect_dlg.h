// The Connect dialog (template 174): the main window's answer to "which port, which processor?"
// of the "Connect" button.
//
// The operator picks a COM port and a processor ID; OK asks the desk to connect (ops::Desk::
// Connect) and the dialog stays open while the handshake runs, showing what the desk tells of it
// as boxes of its own (the port's set-up error is the main dialog's, as it always was).
//
// Results: the dialog ends with OK when the handshake connected; then the link is open, the list
// read has begun and CurrentDeviceId names the processor. It ends with Cancel otherwise, and then
// the link is closed and CurrentDeviceId is 0, whatever went wrong: the handshake failed (its box
// has said why), or the operator cancelled during it (no message; the desk drops the running
// exchange). SavedComPort and SavedDeviceId take the choice as soon as OK is accepted, success or
// not.
#pragma once

#include <string>

#include "app/desk_answer.h"
#include "platform/win/dialog.h"
#include "res/resource.h"

namespace app {

class CBackupDlg;

namespace connect_id {
constexpr int IdList = res::IDC_CONNECT_ID_LIST;  // " ID 01" ... " ID 99", sorted, single selection
constexpr int PortCombo =
    res::IDC_CONNECT_PORT_COMBO;  // " COM 1" ... " COM 4", drop-down list, sorted
}  // namespace connect_id

class CConnectDlg : public win::CDialog, private DeskAnswer {
 public:
  // `comPort` and `deviceId` preselect the lists (1-based; 0 selects the first entry, a value
  // outside the list selects nothing).
  CConnectDlg(CBackupDlg& main, int comPort, int deviceId);
  ~CConnectDlg() override;

  win::BOOL OnInitDialog() override;
  void DoDataExchange(win::DataExchange& dx) override;
  void OnOK() override;
  void OnCancel() override;

  int comPort;   // the preselection; a list index while shown; the chosen port after OK (0: none)
  int deviceId;  // likewise for the ID
  win::Control* idList = nullptr;
  win::Control* portCombo = nullptr;
  int started = 0;  // 1 once OK was accepted

 private:
  void Connected() override;
  win::CDialog& Window() override { return *this; }
  void Ended(const ops::Outcome& outcome) override;

  CBackupDlg& main_;
};

// The failure box of a connect: the outcome's text, and under it, for a processor that stayed
// silent, what went unanswered and what to look at, which the first line leaves unsaid.
// `portLabel` is what COM `comPort` leads to ("" when not known); `lineFailure` why the line is
// gone, if it is.
std::string ConnectFailureText(const ops::Outcome& outcome, int comPort, int deviceId,
                               const std::string& portLabel, const std::string& lineFailure);

}  // namespace app
