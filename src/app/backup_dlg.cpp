#include "app/backup_dlg.h"

#include <algorithm>
#include <utility>

#include "app/about_dlg.h"
#include "app/render.h"
#include "app/settings.h"
#include "ops/enabling.h"
#include "ops/link_session.h"
#include "ops/texts.h"
#include "platform/profile/file.h"
#include "res/templates.h"

namespace app {

CBackupDlg::CBackupDlg(win::Host& host, ProcessState& processState, MainDialogServices svc)
    : win::CDialog(host, res::MainDialogTemplate()),
      state(processState),
      services(std::move(svc)),
      steps(host, nullptr,
            [this](int) {
              if (!HasEnded()) ApplyEnabling();
            }),
      port(services.device, services.portPath),
      engine(
          steps, [&host](bool on) { host.SetWaitCursor(on); }, port, state.CurrentDeviceId),
      // The boxes of a question are the main dialog's, or those of the dialog that waits for the
      // call that asks.
      windowQuestions(
          [this]() -> win::CDialog& { return answer != nullptr ? answer->Window() : *this; },
          state),
      windowEvents(*this),
      mainEvents(*this),
      ctx{steps,
          *this,
          state,
          *this,
          guard,
          port,
          engine,
          services.questions != nullptr ? *services.questions : windowQuestions,
          mainEvents,
          &services.fileCalls,
          [&host](bool on) { host.SetWaitCursor(on); }},
      desk(ctx) {
  // A server on the network may take seconds to answer, or never answer: the window repaints
  // and its Cancel works meanwhile.
  port.SetOpenInBackground(true);
  canClose = 0;
  // A new main dialog starts with nothing on either side but what the process read before.
  state.pc.loaded = false;
  state.pc.completeness = data::Completeness::Complete;
  state.device.deviceInfo.Clear();
  state.pc.deviceInfo.Clear();
  state.LastBackupPath.clear();
  state.LastOpenPath.clear();
  state.LastProgramPath.clear();

  using D = CBackupDlg;
  On<D>(idc::Exit, win::BN_CLICKED, &D::OnExit);
  On<D>(idc::DeviceInfoBox, win::EN_CHANGE, &D::OnConnectedInfoChanged);
  On<D>(idc::PcInfoBox, win::EN_CHANGE, &D::OnOriginalInfoChanged);
  On<D>(idc::Connect, win::BN_CLICKED, &D::OnConnect);
  On<D>(idc::Disconnect, win::BN_CLICKED, &D::OnDisconnect);
  On<D>(idc::BackUpAll, win::BN_CLICKED, &D::OnBackUpAll);
  On<D>(idc::SaveProgramFile, win::BN_CLICKED, &D::OnSaveProgramFile);
  On<D>(idc::FileOpen, win::BN_CLICKED, &D::OnFileOpen);
  On<D>(idc::FileSaveAs, win::BN_CLICKED, &D::OnFileSaveAs);
  On<D>(idc::RestoreAll, win::BN_CLICKED, &D::OnRestoreAll);
  On<D>(idc::StoreOne, win::BN_CLICKED, &D::OnStoreOne);
  On<D>(idc::DeviceList, win::LBN_SETFOCUS, &D::OnDeviceListFocus);
  On<D>(idc::PcList, win::LBN_SETFOCUS, &D::OnPcListFocus);
  On<D>(idc::PcList, win::LBN_DBLCLK, &D::OnPcListDoubleClick);
  On<D>(idc::Stop, win::BN_CLICKED, &D::OnStop);
}

CBackupDlg::~CBackupDlg() {
  if (state.MainDialog == this) state.MainDialog = nullptr;
}

void CBackupDlg::DoDataExchange(win::DataExchange& dx) {
  win::CDialog::DoDataExchange(dx);
  dx.Control(idc::DeviceInfoBox, deviceInfoBox);
  dx.Control(idc::Connect, connectButton);
  dx.Control(idc::BackupDir, backupDirEdit);
  dx.Control(idc::BackupName, backupNameEdit);
  dx.Control(idc::DeviceList, deviceList);
  dx.Control(idc::RestoreAll, restoreAllButton);
  dx.Control(idc::FileSaveAs, fileSaveAsButton);
  dx.Control(idc::PcInfoBox, pcInfoBox);
  dx.Control(idc::PcList, pcList);
  dx.Control(idc::BackUpAll, backUpAllButton);
  dx.Control(idc::StoreOne, storeOneButton);
  dx.Control(idc::SaveProgramFile, saveProgramFileButton);
  dx.Control(idc::ComPort, comPortEdit);
  dx.Control(idc::DeviceId, deviceIdEdit);
  dx.Control(idc::Disconnect, disconnectButton);
  // Not bound, but guarded like the other buttons that start something.
  fileOpenButton = &Item(idc::FileOpen);
}

win::BOOL CBackupDlg::OnInitDialog() {
  win::CDialog::OnInitDialog();

  // The About item replaces Size and Maximize, which a fixed-size dialog has no use for.
  const std::string aboutText = res::LoadString(101);
  if (win::SystemMenu* menu = GetSystemMenu(); menu != nullptr && !aboutText.empty()) {
    menu->AppendSeparator();
    menu->AppendItem(kAboutCommand, aboutText);
    menu->DeleteByPosition(4);
    menu->DeleteByPosition(2);
  }

  SetIcon(mainIcon, true);
  SetIcon(mainIcon, false);
  state.MainDialog = this;

  // Display-only boxes: the program writes them, the user cannot.
  for (win::Control* edit : {comPortEdit, deviceIdEdit, backupNameEdit, backupDirEdit}) {
    edit->ModifyStyle(0, win::WS_DISABLED);
  }

  LoadSettings();
  engine.SetTiming(state.FastExchange == 1 ? devlink::kFastTiming : devlink::kNormalTiming);
  state.CurrentDeviceId = 0;
  for (data::ProgramDataBlock& block : state.pc.blocks) block.Clear();
  state.device.panelLock.Clear();
  state.pc.panelLock.Clear();
  sequenceRunning = 0;

  // A sequence's start takes the buttons out of reach at once; its end shows what the state
  // then gives, and takes the progress away.
  guard.OnBegin([this] {
    ApplyEnabling();
    readPrograms.clear();
    writtenPrograms.clear();
    Item(idc::Stop).ShowWindow(true);
  });
  guard.OnEnd([this] {
    ApplyEnabling();
    HideProgress();
    Item(idc::Stop).ShowWindow(false);
  });
  ApplyEnabling();
  return win::TRUE;
}

void CBackupDlg::ApplyEnabling() {
  const ops::Enabling e = ops::ComputeEnabling(ops::EnablingStateOf(desk, linkDialogOpen, offer));
  const std::pair<win::Control*, bool> shown[] = {
      {connectButton, e.connect},       {disconnectButton, e.disconnect},
      {backUpAllButton, e.backUpAll},   {saveProgramFileButton, e.saveProgramFile},
      {restoreAllButton, e.restoreAll}, {storeOneButton, e.storeOne},
      {fileOpenButton, e.fileOpen},     {fileSaveAsButton, e.fileSaveAs},
      {deviceList, e.deviceList},       {pcList, e.pcList}};
  for (const auto& [control, enabled] : shown) {
    if (control->IsWindowEnabled() != enabled) control->EnableWindow(enabled);
  }
}

// Every event of the main dialog ends with its controls showing what the state gives.
void CBackupDlg::OnCommand(int id, int code) {
  win::CDialog::OnCommand(id, code);
  if (!HasEnded()) ApplyEnabling();
}

bool CBackupDlg::OnShortcut(unsigned virtualKey, bool ctrl) {
  auto press = [this](int id) {
    const win::Control& button = Item(id);
    if (button.CanTakeInput()) OnCommand(id, win::BN_CLICKED);
    return true;
  };
  if (ctrl && virtualKey == 'O') return press(idc::FileOpen);
  if (ctrl && virtualKey == 'S') return press(idc::FileSaveAs);
  if (ctrl && virtualKey == 'Q') return press(idc::Exit);
  if (ctrl) return false;
  if (virtualKey == win::VK_F1) {
    OnSysCommand(kAboutCommand, 0);
    return true;
  }
  if (virtualKey == win::VK_F2 && GetFocus() == pcList) {
    OnCommand(idc::PcList, win::LBN_DBLCLK);
    return true;
  }
  return false;
}

// --- closing ---

void CBackupDlg::OnExit() { OnClose(); }

void CBackupDlg::OnClose() {
  // Also between the steps of a sequence that has not set its busy flag yet (a list read waiting
  // for its first tick): a goodbye would otherwise race the sequence's first command.
  if (sequenceRunning == 1 || guard.Busy()) return;
  if (state.CurrentDeviceId != 0) {
    if (RunDisconnectDialog() != win::IDOK) return;
    comPortEdit->SetWindowText(" ");
    deviceIdEdit->SetWindowText(" ");
    deviceInfoBox->SetWindowText(" ");
    canClose = 1;
    offer = ops::SingleOffer::None;
  } else {
    canClose = 1;
  }
  win::CDialog::OnClose();
}

void CBackupDlg::OnCancel() {
  if (canClose != 1) return;
  SaveSettings();
  EndDialog(win::IDCANCEL);
}

void CBackupDlg::OnSysCommand(unsigned command, long param) {
  if ((command & 0xFFF0) == kAboutCommand) {
    CAboutDlg about(host());
    about.DoModal();
    return;
  }
  win::CDialog::OnSysCommand(command, param);
}

// --- settings ---

void CBackupDlg::LoadSettings() {
  const profile::File file(state.profilePath);
  const std::string folder = services.currentFolder ? services.currentFolder() : CurrentFolder();
  app::LoadSettings(file, state, folder);
}

void CBackupDlg::SaveSettings() {
  profile::File file(state.profilePath);
  app::SaveSettings(file, state);
}

// --- program lists and information boxes ---

// --- what the operations do to the controls ---

void CBackupDlg::ClearLines(ops::Side side) { List(side).ResetContent(); }
void CBackupDlg::SelectAllLines(ops::Side side, bool on) { List(side).SetSel(-1, on); }
int CBackupDlg::ChooseFirstSelected(ops::Side side) {
  const std::vector<int> lines = List(side).GetSelItems();
  List(side).SetSel(-1, false);
  if (lines.empty()) return -1;
  List(side).SetSel(lines.front(), true);
  return lines.front();
}
void CBackupDlg::FocusList(ops::Side side) { List(side).SetFocus(); }
void CBackupDlg::FocusBackUpAll() { backUpAllButton->SetFocus(); }

void CBackupDlg::ShowConnection(int comPort, int deviceId) {
  comPortEdit->SetWindowText(ops::FormatNumber(ops::kComPortFormat, comPort));
  deviceIdEdit->SetWindowText(ops::FormatNumber(ops::kDeviceIdFormat, deviceId));
}

void CBackupDlg::ShowNoConnection() {
  for (win::Control* edit : {comPortEdit, deviceIdEdit, deviceInfoBox}) edit->SetWindowText(" ");
  // The offer of a single transfer goes with the connection.
  offer = ops::SingleOffer::None;
}

void CBackupDlg::ForgetBackupFileName() {
  backupDirEdit->SetWindowText("");
  backupNameEdit->SetWindowText("");
}

void CBackupDlg::ShowBackupFileName(const std::string& folder, const std::string& name) {
  backupNameEdit->SetWindowText(name);
  backupDirEdit->SetWindowText(folder);
}

void CBackupDlg::RenderDeviceLine(int index) {
  RenderProgramLine(*deviceList, state.device.table, index);
}

void CBackupDlg::RenderPcLine(int index) { RenderProgramLine(*pcList, state.pc.table, index); }

void CBackupDlg::RenderDeviceInfoBox() {
  RenderInfoBox(*deviceInfoBox, state.device.panelLock, state.device.deviceInfo);
}

void CBackupDlg::RenderPcInfoBox() {
  RenderInfoBox(*pcInfoBox, state.pc.panelLock, state.pc.deviceInfo);
}

// Typing into a box is undone at once: the boxes only ever show the stored data.
void CBackupDlg::OnConnectedInfoChanged() { RenderDeviceInfoBox(); }
void CBackupDlg::OnOriginalInfoChanged() { RenderPcInfoBox(); }

// The two lists are alternative sources for the buttons between them: the one that last had the
// focus decides which transfer of a single program is offered.
void CBackupDlg::OnDeviceListFocus() {
  pcList->SetSel(-1, false);
  if (state.CurrentDeviceId != 0) offer = ops::SingleOffer::SaveProgramFile;
}

void CBackupDlg::OnPcListFocus() {
  deviceList->SetSel(-1, false);
  if (pcList->GetCount() > 0 && state.CurrentDeviceId != 0) offer = ops::SingleOffer::StoreOne;
}

// --- progress of a run ---

void CBackupDlg::ShowProgress(int done, int total, const std::string& text) {
  win::Control& bar = Item(idc::Progress);
  bar.SetRange(total);
  bar.SetPos(done);
  if (!bar.IsWindowVisible() || done < paceFrom.done) paceFrom = {done, host().NowMs()};
  bar.SetWindowText(text.empty() ? std::to_string(done) + " / " + std::to_string(total) +
                                       TimeLeft(done, total)
                                 : text);
  if (!bar.IsWindowVisible()) bar.ShowWindow(true);
}

// " · about 12 s left", from the pace of the run so far; nothing until two programs have shown
// a pace, or once nothing is left.
std::string CBackupDlg::TimeLeft(int done, int total) const {
  const int since = done - paceFrom.done;
  if (since < 2 || done >= total) return "";
  const int64_t perProgram = (host().NowMs() - paceFrom.ms) / since;
  const int64_t seconds = (perProgram * (total - done) + 999) / 1000;
  const std::string left = seconds >= 90 ? std::to_string((seconds + 30) / 60) + " min"
                                         : std::to_string(std::max<int64_t>(seconds, 1)) + " s";
  return " \xB7 about " + left + " left";
}

void CBackupDlg::HideProgress() {
  win::Control& bar = Item(idc::Progress);
  bar.ShowWindow(false);
  bar.SetPos(0);
  bar.SetWindowText("");
}

}  // namespace app
