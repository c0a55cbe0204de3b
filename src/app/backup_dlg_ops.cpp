// The device operations as the main dialog reaches them: the button handlers that start them, the
// Disconnect dialog of the close path. The operations themselves live in ops/.
#include <ctime>

#include "app/backup_dlg.h"
#include "app/connect_dlg.h"
#include "app/disconnect_dlg.h"
#include "app/program_info_dlg.h"
#include "app/snapshot.h"
#include "app/store_dlg.h"
#include "ops/link_session.h"
#include "ops/program_list.h"
#include "platform/serial/com_port_path.h"

namespace app {

std::string CBackupDlg::PortLabel(int comPort) {
  if (!services.portLabel) return "";
  const std::string label = services.portLabel(comPort);
  return label.empty() ? "(no device)" : label;
}

int CBackupDlg::RunDisconnectDialog() {
  // The window goes once the goodbye is said: its device side stays as it was until then.
  CDisconnectDlg dlg(*this, ops::Desk::ViewAfter::AsItWas);
  return dlg.DoModal();
}

void CBackupDlg::LineGone() {
  // A handshake or list read that lost the line has dropped it already.
  if (state.CurrentDeviceId == 0) return;
  ops::DropLink(ctx);
  ops::ShowDisconnected(ctx);
  ClearLines(ops::Side::Device);
  ApplyEnabling();
}

void MainEvents::Ended(const ops::Outcome& outcome) {
  // A call refused because another runs tells nothing of the one that runs.
  if (outcome.refusal == ops::Refusal::Busy) return;
  // The window behind the box already shows the link dropped, as the box's "connect again" says.
  if (outcome.end == ops::End::LineLost) dialog_.LineGone();
  if (DeskAnswer* answer = dialog_.answer; answer != nullptr) return answer->Ended(outcome);
  if (outcome.end == ops::End::Cancelled && dialog_.stopping != CBackupDlg::Stopping::Nothing) {
    return dialog_.ShowStopped(outcome.program);
  }
  dialog_.stopping = CBackupDlg::Stopping::Nothing;
  dialog_.windowEvents.Ended(dialog_.SaidWhy(outcome));
}

void MainEvents::Connected() {
  if (dialog_.answer != nullptr) dialog_.answer->Connected();
}

void MainEvents::SlotRead(const ops::SlotReading& reading) {
  if (dialog_.answer != nullptr) dialog_.answer->SlotRead(reading);
}

void MainEvents::Program(const ops::ProgramEvent& event) {
  using Kind = ops::ProgramEvent::Kind;
  if (event.kind == Kind::Read) dialog_.readPrograms.push_back(event.program);
  if (event.kind == Kind::Written) dialog_.writtenPrograms.push_back(event.program);
  dialog_.windowEvents.Program(event);
}

void CBackupDlg::OnStop() {
  if (!guard.Busy() || stopping != Stopping::Nothing) return;
  // Which run it is decides what the window shows after it: a list read runs before the device
  // side is read, a restore holds the device list, a download the PC list.
  if (!deviceSideRead) {
    stopping = Stopping::ListRead;
  } else if (desk.FillsDeviceList()) {
    stopping = Stopping::Restore;
  } else if (desk.FillsPcList() || download.BackingUp()) {
    stopping = Stopping::Download;
  } else {
    stopping = Stopping::Other;
  }
  desk.Stop();
}

namespace {
// "02, 03, 07"; with `asRange`, programs read in order as "00 to 05".
std::string ProgramNumbers(const std::vector<int>& programs, bool asRange = false) {
  if (asRange && programs.size() > 2 &&
      programs.back() - programs.front() + 1 == static_cast<int>(programs.size())) {
    return ops::FormatNumber("%02d", programs.front()) + " to " +
           ops::FormatNumber("%02d", programs.back());
  }
  std::string text;
  for (int p : programs) text += (text.empty() ? "" : ", ") + ops::FormatNumber("%02d", p);
  return text;
}

// The line of a restore's box that says what the processor now holds of the file.
std::string WrittenToTheProcessor(const std::vector<int>& written) {
  if (written.empty()) return "\nNo program was written to the processor.";
  return "\nWritten to the processor: " + ProgramNumbers(written) + ".";
}
}  // namespace

void CBackupDlg::ShowStopped(int at) {
  const Stopping what = stopping;
  stopping = Stopping::Nothing;
  // Where the run was is said by what it had done: the program it would have gone on with was
  // not touched.
  std::string text = "Stopped.";
  switch (what) {
    case Stopping::ListRead:
      // A connection whose list was not read offers nothing but a disconnect that cannot be
      // pressed: it ends as a failed list read ends.
      LineGone();
      text += "\nThe program list was not read to its end";
      if (at >= 0) text += ops::FormatNumber(" (stopped before program %02d)", at);
      text += ", and the link is closed: connect again to read it.";
      break;
    case Stopping::Download:
      text += ops::FormatNumber("\n%d programs were read from the processor",
                                static_cast<int>(readPrograms.size()));
      if (!readPrograms.empty()) text += " (" + ProgramNumbers(readPrograms, true) + ")";
      text += "; no file was written.";
      break;
    case Stopping::Restore:
      text += WrittenToTheProcessor(writtenPrograms);
      text += NotWritten();
      break;
    case Stopping::Other:
    case Stopping::Nothing:
      break;
  }
  MessageBox(text, win::MB_OK | win::MB_ICONINFORMATION);
}

std::string CBackupDlg::NotWritten() const {
  std::string text;
  int from = restore.NotRestored().fromProgram;
  if (const int cut = restore.CutShort(); cut >= 0 && cut == from) {
    // Its command went out and no answer came: the processor may have done it.
    text += ops::FormatNumber("\nProgram %02d was being ", cut) +
            (restore.CutShortWasDelete() ? "deleted" : "written") +
            " when the stop came: it may or may not have been.";
    ++from;
  }
  if (from >= 0 && from < data::kProgramCount) {
    text += from == data::kProgramCount - 1
                ? std::string("\nNot reached: program 50.")
                : ops::FormatNumber("\nNot reached: programs %02d to 50.", from);
  }
  return text;
}

ops::Outcome CBackupDlg::SaidWhy(ops::Outcome outcome) const {
  using ops::Step;
  if (outcome.text.empty() || outcome.end == ops::End::Done) return outcome;
  if (outcome.step == Step::ListRead && outcome.program >= 0) {
    // Under the first line, which says only that the connection failed: where the list read
    // stopped, and why.
    const int p = outcome.program;
    const std::string why = outcome.deviceError != 0            ? "the processor refused its read."
                            : outcome.end == ops::End::LineLost ? "the line has gone."
                                                                : "no usable answer came.";
    const std::string line =
        ops::FormatNumber("\nThe program list stopped at program %02d", p) +
        (p == 0 ? std::string(" (none read): ") : ops::FormatNumber(" (%d of 51 read): ", p)) + why;
    const std::size_t end = outcome.text.find('\n');
    outcome.text.insert(end == std::string::npos ? outcome.text.size() : end, line);
  }
  const bool programStep = outcome.step == Step::ProtectionOff || outcome.step == Step::Write ||
                           outcome.step == Step::RecallLock || outcome.step == Step::ReRead ||
                           outcome.step == Step::Delete;
  if (programStep && outcome.end != ops::End::Cancelled) {
    // A restore that failed part way: what the processor now holds of the file, and what not.
    const int from = restore.NotRestored().fromProgram;
    if (from >= 0 && from < data::kProgramCount) {
      outcome.text += WrittenToTheProcessor(writtenPrograms);
      outcome.text += from == data::kProgramCount - 1
                          ? std::string("\nNot restored: program 50.")
                          : ops::FormatNumber("\nNot restored: programs %02d to 50.", from);
    }
  }
  return outcome;
}

void CBackupDlg::OnConnect() {
  if (state.CurrentDeviceId != 0 || desk.Busy()) return;
  CConnectDlg dlg(*this, state.SavedComPort, state.SavedDeviceId);
  linkDialogOpen = true;
  ApplyEnabling();
  dlg.DoModal();
  linkDialogOpen = false;
}

void CBackupDlg::OnDisconnect() {
  if (state.CurrentDeviceId == 0 || desk.Busy()) return;
  CDisconnectDlg dlg(*this, ops::Desk::ViewAfter::Emptied);
  linkDialogOpen = true;
  ApplyEnabling();
  dlg.DoModal();
  linkDialogOpen = false;
}

void CBackupDlg::OnBackUpAll() {
  if (!desk.Busy()) desk.BackUpAll();
}

void CBackupDlg::OnSaveProgramFile() {
  // Choosing the program would change the selection of a run in progress.
  if (desk.Busy()) return;
  // Only the first selected line stays selected: the list shows the program that is saved.
  const int program = ChooseFirstSelected(ops::Side::Device);
  if (program < 0) return;
  desk.SaveProgram(program);
}

void CBackupDlg::OnRestoreAll() {
  if (desk.Busy() || !restore.Offered()) return;
  if (state.RestoreSnapshot != 1) {
    desk.RestoreAll();
    return;
  }
  // Snapshot=1: what the processor holds is backed up first, so that the restore can be undone.
  const std::string folder = SnapshotFolder();
  std::string why;
  if (!MakeFoldersFor(folder + "/", why)) {
    MessageBox(std::string(ops::kSnapshotFailed) + "\n\n" + why, win::MB_OK | win::MB_ICONWARNING);
    return;
  }
  const std::string path =
      FreeSnapshotPath(folder, serial::LineName(std::to_string(state.CurrentComPort)),
                       state.CurrentDeviceId, std::time(nullptr));
  if (auto problem = CannotWriteSnapshot(path)) {
    MessageBox(std::string(ops::kSnapshotFailed) + "\n\n" + *problem,
               win::MB_OK | win::MB_ICONWARNING);
    return;
  }
  desk.RestoreAll(path);
}

void CBackupDlg::OnStoreOne() {
  if (desk.Busy() || state.CurrentDeviceId == 0) return;
  // The program is the PC list's first selected line, the only one left selected.
  const int program = ChooseFirstSelected(ops::Side::Pc);
  if (program < 0) return;
  // A program not in use is refused with its box; else the session holds the guard until the
  // dialog has ended.
  if (!desk.BeginStore(program)) return;
  {
    CStoreDlg dlg(*this, program);
    dlg.DoModal();
  }
  lastStore = desk.Stored();
}

void CBackupDlg::OnPcListDoubleClick() {
  if (desk.Busy()) return;
  const int n = pcList->GetCaretIndex();
  if (n < 0 || n >= pcList->GetCount() || n >= data::kProgramCount) return;
  if (state.pc.table[n].notUsed != 0) return;
  CProgramInfoDlg dlg(host(), state, n);
  if (dlg.DoModal() != win::IDOK) return;
  desk.Edit(n, dlg.edit);
}

}  // namespace app
