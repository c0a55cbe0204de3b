// CBackupDlg: the main window, "KXR-D700 Data Back Up Tool" (template 102), run modally from start
// to exit.
//
// What it owns, for one run: the link (port and engine) and the sequence state that the device
// operations in ops/ share (ops::SequenceState). What outlives the run is in the ProcessState
// handed in, the two sides among it (data/sides.h): the dialog renders its lines and boxes from
// them.
//
// The left half ("In KXR-D700") shows the connected processor, the right half ("In PC") what the
// PC holds; the transfer buttons stand between them. Every control event is routed to one handler
// (see the constructor). The device operations live in ops/: the dialog hands them a Context of
// the parts they drive and starts them from its button handlers (backup_dlg_ops.cpp); the engine
// and the operations keep their own timers, on the dialog's scheduler, after each of whose ticks
// the dialog shows its enabling.
//
// Enabling: the guarded buttons (the four transfer buttons, "Connect", "Disconnect", "File-Open",
// "File-Save as") are switched through `guard` only, so that no sequence runs beside another and
// the state after a run is the one the run's events gave.
//
// Closing: "Exit", the close box, Alt+F4 and the window menu's Close all become OnClose, which
// drops the request while a sequence runs, runs the Disconnect dialog first when connected, and
// only then lets OnCancel end the dialog (saving the settings, once). Esc and Enter alone never end
// it: OK is hidden and disabled, and OnCancel refuses until a close request was cleared.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "app/desk_answer.h"
#include "app/process_state.h"
#include "app/window_questions.h"
#include "data/backup_file.h"
#include "data/file_write.h"
#include "data/program_data.h"
#include "link/engine.h"
#include "link/serial_port.h"
#include "ops/context.h"
#include "ops/desk.h"
#include "ops/download.h"
#include "ops/enabling.h"
#include "ops/program_list.h"
#include "ops/restore.h"
#include "ops/sequence_guard.h"
#include "platform/sched/observed.h"
#include "platform/serial/device.h"
#include "platform/win/dialog.h"
#include "res/resource.h"

namespace app {

// Control IDs of the main dialog, under the names its handlers use; the numbers are the
// resources' own.
namespace idc {
constexpr int Connect = res::IDC_CONNECT;
constexpr int Disconnect = res::IDC_DISCONNECT;
constexpr int Exit = res::IDC_EXIT;
constexpr int BackUpAll = res::IDC_BACKUP_ALL;
constexpr int SaveProgramFile = res::IDC_SAVE_PROGRAM_FILE;  // "> Save as *.kxd"
constexpr int RestoreAll = res::IDC_RESTORE_ALL;
constexpr int StoreOne = res::IDC_STORE_ONE;
constexpr int FileOpen = res::IDC_FILE_OPEN;
constexpr int FileSaveAs = res::IDC_FILE_SAVE_AS;
constexpr int ComPort = res::IDC_COM_PORT;
constexpr int DeviceId = res::IDC_DEVICE_ID;
constexpr int DeviceInfoBox = res::IDC_DEVICE_INFO;  // "Connected KXR-D700"
constexpr int BackupDir = res::IDC_BACKUP_DIR;       // "Dir."
constexpr int BackupName = res::IDC_BACKUP_NAME;     // "Name"
constexpr int PcInfoBox = res::IDC_PC_INFO;          // "Original KXR-D700"
constexpr int DeviceList = res::IDC_DEVICE_LIST;
constexpr int PcList = res::IDC_PC_LIST;
constexpr int Progress = res::IDC_PROGRESS;
constexpr int Stop = res::IDC_STOP;
}  // namespace idc

// The window-menu command of "&About D700BK...".
constexpr unsigned kAboutCommand = 0x0010;
constexpr int kMainIcon = res::IDR_MAINFRAME;

using ops::SequenceState;

// What the application hands the main dialog besides the host and the process state.
struct MainDialogServices {
  serial::Device& device;                      // the line to the processor
  devlink::CSerialPort::PortPath portPath;     // COM number → device path
  std::function<std::string()> currentFolder;  // default of the remembered paths; empty: getcwd
  data::FileCalls fileCalls;                   // how saves reach the disk; empty: the real calls
  // COM number → a short name of the device it opens ("ttyUSB0"), "" for none; empty: the port
  // list shows the numbers alone.
  std::function<std::string(int)> portLabel = {};
  // Who answers what the runs ask; none: the main dialog asks with its boxes and dialogs.
  ops::Questions* questions = nullptr;
};

// The main dialog's bound controls, set by its DoDataExchange.
struct MainControls {
  win::Control* connectButton = nullptr;
  win::Control* disconnectButton = nullptr;
  win::Control* backUpAllButton = nullptr;
  win::Control* saveProgramFileButton = nullptr;
  win::Control* restoreAllButton = nullptr;
  win::Control* storeOneButton = nullptr;
  win::Control* fileOpenButton = nullptr;
  win::Control* fileSaveAsButton = nullptr;
  win::Control* comPortEdit = nullptr;
  win::Control* deviceIdEdit = nullptr;
  win::Control* deviceInfoBox = nullptr;
  win::Control* backupDirEdit = nullptr;
  win::Control* backupNameEdit = nullptr;
  win::Control* pcInfoBox = nullptr;
  win::Control* deviceList = nullptr;
  win::Control* pcList = nullptr;
};

class CBackupDlg;

// How the main dialog hears of its runs: the outcome's box, as every window client shows it, and
// what the window itself must do about it (a line that has gone leaves it not connected).
class MainEvents final : public ops::Events {
 public:
  explicit MainEvents(CBackupDlg& dialog) : dialog_(dialog) {}
  void Ended(const ops::Outcome& outcome) override;
  void Program(const ops::ProgramEvent& event) override;
  void Connected() override;
  void SlotRead(const ops::SlotReading& reading) override;

 private:
  CBackupDlg& dialog_;
};

class CBackupDlg : public win::CDialog,
                   public ops::SequenceState,
                   public MainControls,
                   public ops::MainWindow {
 public:
  CBackupDlg(win::Host& host, ProcessState& state, MainDialogServices services);
  ~CBackupDlg() override;

  // --- framework ---
  win::BOOL OnInitDialog() override;
  void DoDataExchange(win::DataExchange& dx) override;
  void OnCancel() override;
  void OnClose() override;
  void OnSysCommand(unsigned command, long param) override;
  void OnCommand(int id, int code) override;
  // Ctrl+O "File-Open", Ctrl+S "File-Save as", Ctrl+Q "Exit", F1 the About box, F2 on a line of
  // the PC list its edit dialog; a button's key does nothing while the button is out of reach.
  bool OnShortcut(unsigned virtualKey, bool ctrl) override;
  // A backup file (.kxb) dropped on the window opens as File-Open opens the file it is given;
  // nothing while a run goes on or "File-Open" is out of reach.
  bool TakesDroppedFiles() const override { return true; }
  bool AcceptsFile(const std::string& path) const override;
  void OnDropFiles(const std::vector<std::string>& paths) override;

  // --- shell ---
  void OnExit();
  void OnConnectedInfoChanged();
  void OnOriginalInfoChanged();
  // Shows what ComputeEnabling gives for the state now: after every event and at every start and
  // end of a sequence, and where a dialog must show the new state first.
  void ApplyEnabling();
  void LoadSettings();
  void SaveSettings();

  // --- program lists and boxes ---
  void ClearLines(ops::Side side) override;
  void SelectAllLines(ops::Side side, bool on) override;
  // The program of the first selected line of `side`, which alone stays selected so the list
  // shows what the run works on; -1 (and no line selected) when none was.
  int ChooseFirstSelected(ops::Side side);
  void FocusList(ops::Side side) override;
  void ShowConnection(int comPort, int deviceId) override;
  void ShowNoConnection() override;
  void ForgetBackupFileName() override;
  void ShowBackupFileName(const std::string& folder, const std::string& name) override;
  void FocusBackUpAll() override;
  win::Control& List(ops::Side side) { return side == ops::Side::Device ? *deviceList : *pcList; }
  void RenderDeviceLine(int index) override;
  void RenderPcLine(int index) override;
  void RenderDeviceInfoBox() override;
  void RenderPcInfoBox() override;
  void OnDeviceListFocus();
  void OnPcListFocus();

  // --- files ---
  void OnFileOpen();
  // File-Open once its file is chosen (and the file named on the command line): the same checks,
  // messages and enabling. Nothing while a sequence runs.
  void OpenBackupFile(const std::string& path);
  int LoadBackupFile(const std::string& path);
  int ReadBackupFile(const std::string& path);
  void OnFileSaveAs();
  int AskBackupFileToOpen(std::string& path);
  // What COM `comPort` leads to, for the Connect dialog's port list ("ttyUSB0", "(no device)");
  // empty when the machine's ports are not known.
  std::string PortLabel(int comPort);
  // The progress bar (ID 1018): `text`, or "done / total" when it is empty.
  void ShowProgress(int done, int total, const std::string& text) override;
  void HideProgress();
  // Where the pace of the run on the bar is measured from.
  struct PacePoint {
    int done = 0;
    int64_t ms = 0;
  };
  PacePoint paceFrom;
  std::string TimeLeft(int done, int total) const;
  // "Stop": the desk's stop of the run that goes on. What was done is shown once it has ended.
  void OnStop();

  // --- device operations (backup_dlg_ops.cpp) ---
  void OnConnect();
  void OnDisconnect();
  void OnBackUpAll();
  void OnSaveProgramFile();
  void OnRestoreAll();
  void OnStoreOne();
  void OnPcListDoubleClick();
  // Runs the Disconnect dialog of the close path modally; IDOK when it ended with OK.
  int RunDisconnectDialog();
  // The line has gone under a run (an adapter unplugged, a network line closed by its server):
  // the window shows what a confirmed disconnect leaves, so that "Connect" can follow.
  void LineGone();

  ProcessState& state;
  MainDialogServices services;

  // Link. Its timers, and the operations', tick through `steps`: the enabling is shown after each.
  sched::Observed steps;
  devlink::CSerialPort port;
  devlink::Engine engine;

  // Shell.
  int canClose = 0;
  int mainIcon = kMainIcon;

  // The window's own view state, which the enabling depends on besides the runs.
  bool linkDialogOpen = false;  // the Connect or Disconnect dialog is up
  ops::SingleOffer offer = ops::SingleOffer::None;

  // The operations and what they see of this dialog: the desk, whose questions and events the
  // dialog answers with its boxes and dialogs.
  ops::SequenceGuard guard;
  WindowQuestions windowQuestions;
  WindowEvents windowEvents;
  MainEvents mainEvents;
  ops::Context ctx;
  ops::Desk desk;
  ops::ProgramList& programList = desk.programList;
  ops::Download& download = desk.download;
  ops::Restore& restore = desk.restore;
  // The dialog that waits for what the desk tells of the call it asked for; none: the window
  // shows it itself.
  DeskAnswer* answer = nullptr;
  // Where the last "<<   Store (1)" stored: the slots list 1004 read again after it.
  ops::StoredInto lastStore;

  // What a stop asked for with "Stop" was stopping, until its run has ended.
  enum class Stopping { Nothing, ListRead, Download, Restore, Other };
  Stopping stopping = Stopping::Nothing;
  // The programs the run that goes on has read and written, for what a stop shows.
  std::vector<int> readPrograms, writtenPrograms;
  // What the window says below a run's own text where that leaves the cause unsaid: where a list
  // read stopped and why.
  ops::Outcome SaidWhy(ops::Outcome outcome) const;
  std::string NotWritten() const;
  // The box after a run ended by "Stop" at program `at` (-1: none): where it stopped and what it
  // had done.
  void ShowStopped(int at);

 private:
  void ReportNotRead(const std::string& path, const std::string& why);
};

}  // namespace app
