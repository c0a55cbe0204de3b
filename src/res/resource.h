// Resource IDs: dialog templates, their controls, strings and icons.
//
// Control IDs are shared between dialogs (1001 is "Connect" in the main dialog and "skip" in the
// Over Write information dialog), as the resources of the tool always numbered them; each constant
// names the dialog it belongs to.
#pragma once

namespace res {

// Dialog templates.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_MAIN = 102;
constexpr int IDD_OVERWRITE = 130;
constexpr int IDD_PROGRAM_INFO = 134;
constexpr int IDD_CONNECT = 174;
constexpr int IDD_DISCONNECT = 175;
constexpr int IDD_STORE = 1046;

// Strings.
constexpr int IDS_ABOUTBOX = 101;

// Icons.
constexpr int IDR_MAINFRAME = 128;
constexpr int IDI_READ_ONLY = 132;
constexpr int IDI_ARROW_DOWN = 520;

// Standard buttons.
constexpr int IDC_OK = 1;
constexpr int IDC_CANCEL = 2;
constexpr int IDC_STATIC = -1;

// Main dialog (102).
constexpr int IDC_CONNECT = 1001;
constexpr int IDC_EXIT = 1006;
constexpr int IDC_BACKUP_ALL = 1011;
constexpr int IDC_SAVE_PROGRAM_FILE = 1013;
constexpr int IDC_RESTORE_ALL = 1005;
constexpr int IDC_STORE_ONE = 1012;
constexpr int IDC_FILE_OPEN = 1007;
constexpr int IDC_FILE_SAVE_AS = 1008;
constexpr int IDC_COM_PORT = 1014;
constexpr int IDC_DEVICE_ID = 1015;
constexpr int IDC_DEVICE_INFO = 1000;
constexpr int IDC_BACKUP_DIR = 1002;
constexpr int IDC_BACKUP_NAME = 1003;
constexpr int IDC_PC_INFO = 1009;
constexpr int IDC_ETCHED_LINE = 1016;
constexpr int IDC_DEVICE_LIST = 1004;
constexpr int IDC_PC_LIST = 1010;
constexpr int IDC_DISCONNECT = 1017;
// Not in the tool's own resources: the bar that shows how far a run with the processor has got.
constexpr int IDC_PROGRESS = 1018;
// Not in the tool's own resources either: "Stop", shown beside the bar while such a run goes on.
constexpr int IDC_STOP = 1019;

// Connect dialog (174).
constexpr int IDC_CONNECT_UNUSED_LIST = 1245;
constexpr int IDC_CONNECT_ID_LIST = 1246;
constexpr int IDC_CONNECT_PORT_COMBO = 1248;

// Over Write information dialog (130).
constexpr int IDC_OVERWRITE_ALL = 1005;
constexpr int IDC_OVERWRITE_SKIP = 1001;
constexpr int IDC_OVERWRITE_NUMBER = 1011;
constexpr int IDC_OVERWRITE_NAME = 1012;

// Store (1) dialog (1046).
constexpr int IDC_STORE_SOURCE_NUMBER = 1388;
constexpr int IDC_STORE_SOURCE_NAME = 1389;
constexpr int IDC_STORE_SOURCE_INFO = 1390;
constexpr int IDC_STORE_SLOT_LIST = 1391;
constexpr int IDC_STORE_TARGET_NAME = 1393;
constexpr int IDC_STORE_TARGET_INFO = 1394;

// Program Information Edit dialog (134).
constexpr int IDC_PROGRAM_NAME = 1000;
constexpr int IDC_RECALL_LOCK_CLEAR = 1021;
constexpr int IDC_RECALL_LOCK_SET = 1020;
constexpr int IDC_PROTECTION_CLEAR = 1023;
constexpr int IDC_PROTECTION_SET = 1022;

}  // namespace res
