// CBackupDlg: the main window, "KXR-D700 Data Back Up Tool" (template 102), run modally from start
// to exit.
//
// What it owns, for one run: the link (port, engine with its command table, argument texts,
// receive state and response buffer), the 51 program data blocks, the two device-information
// texts, and the sequence state that the device operations in ops/ share (SequenceState below).
// What outlives the run is in the ProcessState handed in.
//
// The left half ("In KXR-D700") shows the connected processor, the right half ("In PC") what the
// PC holds; the transfer buttons stand between them. Every control event is routed to one handler
// (see the constructor); the device operations plug their step handlers into engine.steps and are
// reached from the button handlers in backup_dlg_ops.cpp.
//
// Closing: "Exit", the close box, Alt+F4 and the window menu's Close all become OnClose, which
// drops the request while a sequence runs, runs the Disconnect dialog first when connected, and
// only then lets OnCancel end the dialog (saving the settings, once). Esc and Enter alone never end
// it: OK is hidden and disabled, and OnCancel refuses until a close request was cleared.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "app/process_state.h"
#include "data/backup_file.h"
#include "data/file_write.h"
#include "data/program_data.h"
#include "link/engine.h"
#include "link/serial_port.h"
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
}  // namespace idc

// The window-menu command of "&About D700BK...".
constexpr unsigned kAboutCommand = 0x0010;
constexpr int kMainIcon = res::IDR_MAINFRAME;

// The state the device operations share. Every field is an int flag or cursor, as the
// operations were written against.
struct SequenceState {
  int currentProgram = 0;   // the program number a sequence works on
  int sequenceRunning = 0;  // 1 while a step chain runs: the close request is refused
  std::array<int, data::kProgramCount> selectedPrograms{};  // -1 = no entry
  int selectedCount = 0;
  int backUpAllMode = 0;  // 1 while a run started by "Back up (all) >>"
  int pcDataLoaded = 0;   // 1 once a backup file was opened; stays 1
  int selectionCursor = 0;
  int restoreCursor = 0;
  int overwriteChoice = 0;  // 0 none, 1 overwrite, -1 overwrite all, 2 skip, 99 cancel
  int deleteChoice = 0;     // 0 not asked, 1 delete, -1 keep
  int allProgramsDone = 0;
  int panelLockDone = 0;
  int storeTarget = 0;  // the slot the Store dialog last stored into
};

// What the application hands the main dialog besides the host and the process state.
struct MainDialogServices {
  serial::Device& device;                      // the line to the processor
  devlink::CSerialPort::PortPath portPath;     // COM number → device path
  std::function<std::string()> currentFolder;  // default of the remembered paths; empty: getcwd
  data::FileCalls fileCalls;                   // how saves reach the disk; empty: the real calls
};

class CBackupDlg : public win::CDialog, public SequenceState {
 public:
  CBackupDlg(win::Host& host, ProcessState& state, MainDialogServices services);
  ~CBackupDlg() override;

  // --- framework ---
  win::BOOL OnInitDialog() override;
  void DoDataExchange(win::DataExchange& dx) override;
  void OnCancel() override;
  void OnClose() override;
  void OnTimer(int id) override;
  void OnSysCommand(unsigned command, long param) override;

  // --- shell ---
  void OnExit();
  void OnConnectedInfoChanged();
  void OnOriginalInfoChanged();
  void EnableBackupButtons(bool enable);
  void EnableRestoreButtons(bool enable);
  void LoadSettings();
  void SaveSettings();

  // --- program lists and boxes ---
  void RenderDeviceLine(int index);
  void RenderPcLine(int index);
  void RenderDeviceInfoBox();
  void RenderPcInfoBox();
  void OnDeviceListFocus();
  void OnPcListFocus();

  // --- files ---
  void OnFileOpen();
  int OpenBackupFile();
  int ReadBackupFile(const std::string& path);
  void OnFileSaveAs();
  int WriteBackupFile();
  int AskBackupFileToOpen(std::string& path);
  int AskBackupFileToSave(std::string& path, std::string& name);
  void WriteProgramFile();
  int AskProgramFileToSave(std::string& path, std::string& name);

  // --- device operations (backup_dlg_ops.cpp) ---
  void OnConnect();
  void OnDisconnect();
  void OnBackUpAll();
  void OnSaveProgramFile();
  void OnRestoreAll();
  void OnStoreOne();
  void OnPcListDoubleClick();
  // Runs the Disconnect dialog modally; IDOK when it ended with OK.
  int RunDisconnectDialog();

  ProcessState& state;
  MainDialogServices services;

  // Link.
  devlink::CSerialPort port;
  devlink::Engine engine;

  // Data.
  data::ProgramDataBlocks blocks{};
  data::DeviceInfoText DeviceInfoText;
  data::DeviceInfoText PcDeviceInfoText;

  // Shell.
  int canClose = 0;
  int mainIcon = kMainIcon;

  // Bound controls.
  win::Control* connectButton = nullptr;
  win::Control* disconnectButton = nullptr;
  win::Control* backUpAllButton = nullptr;
  win::Control* saveProgramFileButton = nullptr;
  win::Control* restoreAllButton = nullptr;
  win::Control* storeOneButton = nullptr;
  win::Control* fileSaveAsButton = nullptr;
  win::Control* comPortEdit = nullptr;
  win::Control* deviceIdEdit = nullptr;
  win::Control* deviceInfoBox = nullptr;
  win::Control* backupDirEdit = nullptr;
  win::Control* backupNameEdit = nullptr;
  win::Control* pcInfoBox = nullptr;
  win::Control* deviceList = nullptr;
  win::Control* pcList = nullptr;

  // The PC side as the backup-file reader and writer see it.
  data::PcSide PcSideView();

 private:
  // Registers the device operations' step handlers with engine.steps (backup_dlg_ops.cpp).
  void RegisterSteps();
  // "%s\n\nThis file already exists. ..." when `path` exists; true when the save may go on.
  bool ConfirmReplace(const std::string& path);
  void ReportNotWritten(const std::string& path);
};

}  // namespace app
