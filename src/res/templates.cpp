/*
 * Builds the tool's dialogs as plain data. Small helpers turn one line of ID, text, position and
 * style into a ControlTemplate, Dialog fills in the frame and font, and a Build function per
 * dialog puts the two together. The public accessors each keep the finished result in a local
 * static, and FindTemplate leads from an ID to those same objects. ControlTip and LoadString
 * answer from fixed texts and build nothing. Because control IDs repeat from dialog to dialog, a
 * control is identified by dialog and ID together.
 */
#include "res/templates.h"

#include <utility>

namespace res {
namespace {

using win::ControlKind;
using win::ControlTemplate;
using win::DialogTemplate;
using namespace win;  // style constants

// Styles every control of a kind carries in the resources.
constexpr uint32_t kButton = WS_VISIBLE | WS_TABSTOP;
constexpr uint32_t kDefButton = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr uint32_t kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// Spelled out instead of added to kEdit, because ES_AUTOHSCROLL has to stay out: in a Windows
// multi-line edit its absence is what makes long lines wrap.
constexpr uint32_t kMultiEdit =
    WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL;
constexpr uint32_t kStatic = WS_VISIBLE;
constexpr uint32_t kRadio = WS_VISIBLE | BS_AUTORADIOBUTTON;
// WS_GROUP opens a group that lasts until the next control with WS_GROUP, in list order. Used for
// the second button of a pair as well, it would split the pair, and both buttons could be on at
// once.
constexpr uint32_t kRadioFirst = WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP;
// LBS_EXTENDEDSEL allows several programs to be selected, so a handler can't count on a single
// one. LBS_SORT is left out, so rows keep the order in which they were added.
constexpr uint32_t kMainList = WS_VISIBLE | LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_DISABLENOSCROLL |
                               LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP | WS_BORDER;

// The control helpers all end here. The text comes by value and is moved on at each step, so a
// literal becomes a std::string once and is not copied again on the way. The style is stored as
// given, with nothing added: a caller that leaves out WS_VISIBLE gets a hidden control.
ControlTemplate C(int id, ControlKind kind, std::string text, int x, int y, int cx, int cy,
                  uint32_t style, int iconId = 0) {
  ControlTemplate c;
  c.id = id;
  c.kind = kind;
  c.text = std::move(text);
  c.x = x;
  c.y = y;
  c.cx = cx;
  c.cy = cy;
  c.style = style;
  c.iconId = iconId;
  return c;
}

// A style passed here replaces kButton and does not add to it. WS_TABSTOP alone, as for "Stop" in
// the main dialog, therefore makes a button that starts out hidden.
ControlTemplate Button(int id, std::string text, int x, int y, int cx, int cy,
                       uint32_t style = kButton) {
  return C(id, ControlKind::PushButton, std::move(text), x, y, cx, cy, style);
}
ControlTemplate Static(int id, std::string text, int x, int y, int cx, int cy,
                       uint32_t style = kStatic) {
  return C(id, ControlKind::StaticText, std::move(text), x, y, cx, cy, style);
}
ControlTemplate Group(std::string text, int x, int y, int cx, int cy) {
  return C(IDC_STATIC, ControlKind::GroupBox, std::move(text), x, y, cx, cy, kStatic);
}
ControlTemplate Edit(int id, int x, int y, int cx, int cy, uint32_t style = kEdit) {
  return C(id, ControlKind::Edit, "", x, y, cx, cy, style);
}
ControlTemplate List(int id, int x, int y, int cx, int cy, uint32_t style) {
  return C(id, ControlKind::ListBox, "", x, y, cx, cy, style);
}
// Icon controls take the size of their icon; 20 × 20 is what the resources note for it.
ControlTemplate IconAt(int iconId, int x, int y) {
  return C(IDC_STATIC, ControlKind::Icon, "", x, y, 20, 20, kStatic, iconId);
}

// The letters before the names of the two program lists.
constexpr char kListTip[] =
    "L: the recall lock is set.  P: protected, the processor keeps it from being overwritten.";

// Sets what the dialogs have in common and leaves the controls to the caller. In Windows, dialog
// units are derived from the dialog's font, so another font or size here would rescale every
// layout at once.
DialogTemplate Dialog(int id, std::string caption, int cx, int cy) {
  DialogTemplate t;
  t.id = id;
  t.caption = std::move(caption);
  t.cx = cx;
  t.cy = cy;
  t.fontName = "Arial";
  t.fontPointSize = 8;
  t.style = DS_MODALFRAME | WS_CAPTION | WS_SYSMENU | WS_POPUP;
  return t;
}

DialogTemplate BuildMain() {
  DialogTemplate t = Dialog(IDD_MAIN, "KXR-D700 Data Back Up Tool", 344, 239);
  // Replaces the style from Dialog as a whole, so the common bits are repeated; left out of this
  // line, they would be lost.
  t.style = DS_MODALFRAME | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_EX_APPWINDOW | WS_POPUP;
  t.iconId = IDR_MAINFRAME;
  // Three columns fill the width of 344: the processor's group from 4 to 136, the transfer buttons
  // from 139 to 204 and the PC group from 208 to 340. List order is not reading order:
  // "Disconnect" is drawn beside "Connect" but comes after both lists, so Tab reaches it late.
  t.controls = {
      Button(IDC_CONNECT, "Connect", 12, 15, 53, 14),
      Button(IDC_EXIT, "Exit", 151, 9, 40, 14),
      Button(IDC_BACKUP_ALL, "Back up (all) >>", 139, 141, 65, 15),
      Button(IDC_SAVE_PROGRAM_FILE, "> Save as *.kxd", 139, 163, 65, 15),
      Button(IDC_RESTORE_ALL, "<< Restore (all)  ", 139, 193, 65, 15),
      Button(IDC_STORE_ONE, "<<   Store (1)", 139, 214, 65, 15),
      Button(IDC_FILE_OPEN, "File-Open", 217, 15, 53, 14),
      Button(IDC_FILE_SAVE_AS, "File-Save as", 278, 15, 53, 14),
      Group("In KXR-D700", 4, 4, 132, 231),
      Static(IDC_STATIC, "Connection", 13, 34, 66, 8),
      Static(IDC_STATIC, "COM Port", 19, 46, 43, 8),
      Edit(IDC_COM_PORT, 70, 44, 52, 12),
      Static(IDC_STATIC, "KXR-D700 ID", 19, 61, 44, 8),
      Edit(IDC_DEVICE_ID, 70, 60, 52, 12),
      Static(IDC_STATIC, "Connected KXR-D700", 13, 81, 101, 8),
      Edit(IDC_DEVICE_INFO, 10, 90, 120, 30, kMultiEdit),
      Static(IDC_STATIC, "Program List", 13, 127, 105, 8),
      Group("In PC", 208, 4, 132, 231),
      Static(IDC_STATIC, "Back up file", 218, 34, 66, 8),
      Static(IDC_STATIC, "Dir.", 220, 46, 16, 8),
      Edit(IDC_BACKUP_DIR, 245, 44, 87, 12, kEdit | ES_PATHTEXT),
      Static(IDC_STATIC, "Name", 220, 61, 18, 8),
      Edit(IDC_BACKUP_NAME, 245, 60, 87, 12, kEdit | ES_PATHTEXT),
      Static(IDC_STATIC, "Original KXR-D700", 217, 80, 105, 8),
      Edit(IDC_PC_INFO, 214, 90, 120, 30, kMultiEdit),
      Static(IDC_STATIC, "Program List", 217, 126, 105, 8),
      // OK and Cancel exist so that Enter and Esc have somewhere to go, but neither is shown:
      // the main dialog ends only through its close path.
      Button(IDC_OK, "OK", 147, 44, 50, 14, WS_TABSTOP | WS_DISABLED),
      Button(IDC_CANCEL, "Cancel", 147, 58, 50, 14, WS_TABSTOP),
      C(IDC_ETCHED_LINE, ControlKind::EtchedLine, "", 0, 0, 343, 1, SS_ETCHEDHORZ),
      List(IDC_DEVICE_LIST, 10, 136, 120, 94, kMainList),
      List(IDC_PC_LIST, 214, 136, 120, 94, kMainList),
      Button(IDC_DISCONNECT, "Disconnect", 73, 15, 53, 14),
      // Shown only while a run with the processor goes on, in the free part of the middle column
      // above the transfer buttons. Last, so the tab order of the others stays as it was; never a
      // tab stop.
      C(IDC_PROGRESS, ControlKind::ProgressBar, "", 139, 84, 65, 12, 0),
      // Below the bar, while the same runs go on; a tab stop then, after every other one.
      Button(IDC_STOP, "Stop", 139, 100, 65, 14, WS_TABSTOP),
  };
  return t;
}

DialogTemplate BuildAbout() {
  DialogTemplate t = Dialog(IDD_ABOUTBOX, "About KXR-D700 Data Back Up Tool", 238, 55);
  t.controls = {
      IconAt(IDR_MAINFRAME, 11, 17),
      Static(IDC_STATIC, "KXR-D700 Data Back Up Tool Version 1.10", 40, 10, 142, 8,
             kStatic | SS_NOPREFIX),
      Static(IDC_STATIC, "Backs up and restores the programs of a KXR-D700\nover its RS-232 port.",
             40, 25, 185, 17, kStatic | SS_NOPREFIX),
      Button(IDC_OK, "OK", 189, 7, 42, 14, kDefButton | WS_GROUP),
  };
  return t;
}

// The first list has no WS_VISIBLE, so it starts out hidden. The visible ID list lacks
// LBS_EXTENDEDSEL, so one ID at a time can be chosen, and it sorts, so a row's position need not
// be the order of adding. The combo's height of 56 would reach from 15 to 71, across the ID list
// at 38; in Windows that figure includes the opened drop-down part, so the closed box leaves the
// list free.
DialogTemplate BuildConnect() {
  DialogTemplate t = Dialog(IDD_CONNECT, "Connect", 142, 106);
  t.controls = {
      Button(IDC_OK, "OK", 7, 85, 58, 14, kDefButton),
      Button(IDC_CANCEL, "Cancel", 77, 85, 58, 14),
      Static(IDC_STATIC, "COM Port", 8, 17, 53, 8),
      Static(IDC_STATIC, "KXR-D700  ID", 7, 53, 53, 8),
      List(IDC_CONNECT_UNUSED_LIST, 115, 0, 25, 10,
           LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_TABSTOP | WS_BORDER),
      List(IDC_CONNECT_ID_LIST, 70, 38, 65, 38,
           WS_VISIBLE | LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP |
               WS_BORDER),
      C(IDC_CONNECT_PORT_COMBO, ControlKind::ComboBox, "", 70, 15, 65, 56,
        WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP),
  };
  return t;
}

DialogTemplate BuildDisconnect() {
  DialogTemplate t = Dialog(IDD_DISCONNECT, "Disconnect", 185, 51);
  t.controls = {
      Button(IDC_OK, "OK", 43, 30, 59, 14, kDefButton),
      Button(IDC_CANCEL, "Cancel", 119, 30, 59, 14),
      Static(IDC_STATIC, "Are you sure you want to disconnect?", 22, 10, 144, 8),
  };
  return t;
}

// The four buttons are 58 wide and start 72 apart, at 7, 79, 151 and 223; the last ends at 281,
// which leaves a margin of 7 on the right too. IDs 1005, 1011 and 1012 are transfer buttons in the
// main dialog, so an ID alone does not tell which control is meant.
DialogTemplate BuildOverwrite() {
  DialogTemplate t = Dialog(IDD_OVERWRITE, "Over Write information", 288, 78);
  t.controls = {
      Button(IDC_OK, "overwrite", 7, 57, 58, 14, kDefButton),
      Button(IDC_OVERWRITE_ALL, "overwrite all", 79, 57, 58, 14),
      Button(IDC_OVERWRITE_SKIP, "skip", 151, 57, 58, 14),
      Button(IDC_CANCEL, "cancel", 223, 57, 58, 14),
      Static(IDC_STATIC, "This data is read only. You want overwrite?", 55, 11, 178, 10),
      Static(IDC_OVERWRITE_NUMBER, "Overwrite data No.     [ 00 ]", 78, 28, 121, 8),
      Static(IDC_OVERWRITE_NAME, "Overwrite data Name [                    ]", 78, 38, 177, 8),
      IconAt(IDI_READ_ONLY, 16, 18),
  };
  return t;
}

// The lower group repeats the upper one 150 units down: labels at 15 and 45 become 165 and 195,
// edits at 25 and 55 become 175 and 205, so move both when the layout changes. ES_WANTRETURN keeps
// Enter inside the information boxes; in Windows it would otherwise go to the default button,
// "Store Exec".
DialogTemplate BuildStore() {
  DialogTemplate t = Dialog(IDD_STORE, "Store (1)", 267, 288);
  // The labels' widths are not part of the layout as the tool describes it; these fit their
  // texts and stop short of the next control.
  t.controls = {
      Group("Current Program", 5, 5, 255, 100),
      Static(IDC_STATIC, "Original Number", 15, 15, 55, 8),
      Edit(IDC_STORE_SOURCE_NUMBER, 15, 25, 55, 14),
      Static(IDC_STATIC, "Name", 80, 15, 40, 8),
      Edit(IDC_STORE_SOURCE_NAME, 80, 25, 170, 14),
      Static(IDC_STATIC, "Infomation", 15, 45, 50, 8),
      Edit(IDC_STORE_SOURCE_INFO, 15, 55, 235, 40, kMultiEdit | ES_WANTRETURN),
      IconAt(IDI_ARROW_DOWN, 125, 110),
      Static(IDC_STATIC, "Program Select", 65, 125, 52, 8),
      List(IDC_STORE_SLOT_LIST, 120, 125, 55, 30,
           WS_VISIBLE | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP | WS_BORDER),
      Group("Selected Program", 5, 155, 255, 100),
      Static(IDC_STATIC, "Name", 15, 165, 40, 8),
      Edit(IDC_STORE_TARGET_NAME, 15, 175, 165, 14),
      Static(IDC_STATIC, "Infomation", 15, 195, 50, 8),
      Edit(IDC_STORE_TARGET_INFO, 15, 205, 235, 40, kMultiEdit | ES_WANTRETURN),
      Button(IDC_OK, "Store Exec", 125, 265, 60, 15, kDefButton),
      Button(IDC_CANCEL, "Exit", 195, 265, 60, 14),
  };
  return t;
}

// List order decides which radio buttons belong together, so each Set must stay behind its own
// Clear. The texts are the same in both pairs; only the IDs tell them apart.
DialogTemplate BuildProgramInfo() {
  DialogTemplate t = Dialog(IDD_PROGRAM_INFO, "Program Information Edit", 233, 58);
  t.controls = {
      Button(IDC_OK, "OK", 176, 7, 50, 14, kDefButton),
      Button(IDC_CANCEL, "Cancel", 176, 26, 50, 14),
      Static(IDC_STATIC, "Program Name", 7, 7, 50, 12),
      Edit(IDC_PROGRAM_NAME, 61, 7, 94, 12),
      Static(IDC_STATIC, "Recall Lock", 7, 25, 43, 10),
      C(IDC_RECALL_LOCK_CLEAR, ControlKind::RadioButton, "Clear", 61, 25, 33, 10, kRadioFirst),
      C(IDC_RECALL_LOCK_SET, ControlKind::RadioButton, "Set", 103, 25, 27, 10, kRadio),
      // A group start here closes the recall-lock group before the protection buttons.
      Static(IDC_STATIC, "Protection", 7, 41, 43, 10, kStatic | WS_GROUP),
      C(IDC_PROTECTION_CLEAR, ControlKind::RadioButton, "Clear", 61, 41, 33, 10, kRadioFirst),
      C(IDC_PROTECTION_SET, ControlKind::RadioButton, "Set", 103, 41, 27, 10, kRadio),
  };
  return t;
}

}  // namespace

// C++ runs the initialiser of a local static once, even when several threads make the first call
// together; the others wait for it.
const DialogTemplate& MainDialogTemplate() {
  static const DialogTemplate t = BuildMain();
  return t;
}
const DialogTemplate& AboutDialogTemplate() {
  static const DialogTemplate t = BuildAbout();
  return t;
}
const DialogTemplate& ConnectDialogTemplate() {
  static const DialogTemplate t = BuildConnect();
  return t;
}
const DialogTemplate& DisconnectDialogTemplate() {
  static const DialogTemplate t = BuildDisconnect();
  return t;
}
const DialogTemplate& OverwriteDialogTemplate() {
  static const DialogTemplate t = BuildOverwrite();
  return t;
}
const DialogTemplate& StoreDialogTemplate() {
  static const DialogTemplate t = BuildStore();
  return t;
}
const DialogTemplate& ProgramInfoDialogTemplate() {
  static const DialogTemplate t = BuildProgramInfo();
  return t;
}

// Goes through the accessors, so the pointer is to the very object they return, and no template is
// built except the one asked for. A new dialog needs a case here too, or a lookup by ID will not
// find it.
const DialogTemplate* FindTemplate(int id) {
  switch (id) {
    case IDD_MAIN:
      return &MainDialogTemplate();
    case IDD_ABOUTBOX:
      return &AboutDialogTemplate();
    case IDD_CONNECT:
      return &ConnectDialogTemplate();
    case IDD_DISCONNECT:
      return &DisconnectDialogTemplate();
    case IDD_OVERWRITE:
      return &OverwriteDialogTemplate();
    case IDD_STORE:
      return &StoreDialogTemplate();
    case IDD_PROGRAM_INFO:
      return &ProgramInfoDialogTemplate();
    default:
      return nullptr;
  }
}

const char* ControlTip(int dialogId, int controlId) {
  if (dialogId == IDD_MAIN && (controlId == IDC_DEVICE_LIST || controlId == IDC_PC_LIST)) {
    return kListTip;
  }
  // The dialog has to be tested too: 1000 is the name box here but the device information box in
  // the main dialog, which would otherwise show this tip.
  if (dialogId == IDD_PROGRAM_INFO && controlId == IDC_PROGRAM_NAME) {
    return "Up to 21 characters: letters, digits, blanks and signs, but not ( or ~, and no "
           "accented letters.";
  }
  return nullptr;
}

std::string LoadString(int id) {
  if (id == IDS_ABOUTBOX) return "&About D700BK...";
  return {};
}

}  // namespace res
