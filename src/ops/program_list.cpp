#include "ops/program_list.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "app/backup_dlg.h"
#include "data/program_data.h"
#include "link/command_set.h"
#include "ops/link_session.h"

namespace ops {

namespace {

constexpr int kLastProgram = data::kProgramCount - 1;

void RequestSlot(app::CBackupDlg& main, int replyTimer) {
  main.engine.args.ProgramNo = FormatNumber("%03d", main.currentProgram);
  main.engine.SendCommand(devlink::cmd::pinfget);
  main.SetTimer(replyTimer, kStepPeriodMs);
}

// Record and line of slot currentProgram from the reply the engine holds.
void TakeReply(app::CBackupDlg& main) {
  const devlink::Engine& engine = main.engine;
  // Everything received counts, zero bytes included: a name padded with zeros must not hide the
  // information text that stands behind it.
  const std::size_t received =
      static_cast<std::size_t>(std::max(engine.receiveState.receivedCount, 0));
  const std::string_view reply(engine.responseBuffer.data(),
                               std::min(received, devlink::kResponseLimit));
  data::ParseProgramReply(reply, engine.commandTable, main.state.DeviceProgramTable,
                          main.currentProgram);
  main.RenderDeviceLine(main.currentProgram);
}

void EndRead(app::CBackupDlg& main) {
  main.sequenceRunning = 0;
  main.deviceList->EnableWindow(true);
  main.host().SetWaitCursor(false);
  main.EnableBackupButtons(true);
  main.connectButton->EnableWindow(false);
  main.disconnectButton->EnableWindow(true);
  main.backUpAllButton->SetFocus();
  if (main.pcDataLoaded == 1) main.EnableRestoreButtons(true);
}

void FailRead(app::CBackupDlg& main) {
  main.sequenceRunning = 0;
  main.connectButton->EnableWindow(true);
  main.disconnectButton->EnableWindow(false);
  // The reply tick showed the wait cursor; nothing would take it away again.
  main.host().SetWaitCursor(false);
  const int id = main.state.CurrentDeviceId;
  DropLink(main);
  main.MessageBox(FormatNumber(kCannotConnect, id), win::MB_OK | win::MB_ICONWARNING);
}

}  // namespace

int StartProgramListRead(app::CBackupDlg& main) {
  main.currentProgram = 0;
  main.sequenceRunning = 0;
  main.port.PurgeReceive();
  main.deviceList->EnableWindow(false);
  main.deviceList->ResetContent();
  main.SetTimer(list_timer::Request, kStepPeriodMs);
  return 1;
}

int ProgramListStep(app::CBackupDlg& main, int id) {
  if (id == list_timer::Request) {
    main.host().SetWaitCursor(true);
    main.sequenceRunning = 1;
    main.KillTimer(id);
    if (main.currentProgram > kLastProgram) {
      EndRead(main);
    } else {
      RequestSlot(main, list_timer::Reply);
    }
  } else if (id == list_timer::Reply) {
    main.host().SetWaitCursor(true);
    if (main.engine.receiveState.done != 1) return 1;
    main.KillTimer(id);
    if (main.engine.receiveState.success == 1) {
      TakeReply(main);
      ++main.currentProgram;
      // Whoever cleared the flag meanwhile has stopped the read.
      if (main.sequenceRunning == 1) main.SetTimer(list_timer::Request, kStepPeriodMs);
    } else {
      FailRead(main);
    }
  }
  return 1;
}

int ProgramRefreshStep(app::CBackupDlg& main, int id) {
  if (id == list_timer::RefreshRequest) {
    main.host().SetWaitCursor(true);
    main.KillTimer(id);
    if (main.currentProgram > kLastProgram) {
      main.host().SetWaitCursor(false);
      return 1;
    }
    RequestSlot(main, list_timer::RefreshReply);
  } else if (id == list_timer::RefreshReply) {
    main.host().SetWaitCursor(true);
    if (main.engine.receiveState.done != 1) return 1;
    main.KillTimer(id);
    // One slot is the whole chain: nothing follows that would take the wait cursor away.
    main.host().SetWaitCursor(false);
    if (main.engine.receiveState.success == 1) {
      TakeReply(main);
      main.deviceList->SetFocus();
    }
  }
  return 1;
}

}  // namespace ops
