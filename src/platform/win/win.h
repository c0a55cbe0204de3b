// Constants of the window layer.
//
// The layer models the small part of a dialog framework that the tool relies on: dialogs built from
// templates, controls with their notifications, window timers, message boxes and file dialogs.
// Names and values follow the framework the tool was first written for, so handlers read the same;
// the numeric values of styles are our own and mean nothing outside this layer.
#pragma once

#include <cstdint>

namespace win {

using BOOL = int;
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Command IDs of the standard buttons and results of DoModal / MessageBox.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Virtual keys of the keys a dialog may take as its own shortcuts; a letter is its capital.
constexpr unsigned VK_F1 = 0x70;
constexpr unsigned VK_F2 = 0x71;

// Result of list and combo operations that were refused.
constexpr int LB_ERR = -1;
constexpr int CB_ERR = -1;

// Notification codes sent to the owning dialog's OnCommand(id, code).
constexpr int BN_CLICKED = 0;
constexpr int EN_CHANGE = 0x0300;
constexpr int LBN_SELCHANGE = 1;
constexpr int LBN_DBLCLK = 2;
constexpr int LBN_SETFOCUS = 4;
constexpr int CBN_SELCHANGE = 1;

// Window-menu commands (OnSysCommand).
constexpr unsigned SC_SIZE = 0xF000;
constexpr unsigned SC_MOVE = 0xF010;
constexpr unsigned SC_MINIMIZE = 0xF020;
constexpr unsigned SC_MAXIMIZE = 0xF030;
constexpr unsigned SC_CLOSE = 0xF060;
constexpr unsigned SC_RESTORE = 0xF120;

// Message box types: one button set, one icon, one default button, or'ed together.
constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_OKCANCEL = 0x0001;
constexpr unsigned MB_ICONERROR = 0x0010;  // also MB_ICONSTOP
constexpr unsigned MB_ICONSTOP = MB_ICONERROR;
constexpr unsigned MB_ICONQUESTION = 0x0020;
constexpr unsigned MB_ICONWARNING = 0x0030;  // also MB_ICONEXCLAMATION
constexpr unsigned MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr unsigned MB_ICONINFORMATION = 0x0040;
constexpr unsigned MB_DEFBUTTON1 = 0x0000;
constexpr unsigned MB_DEFBUTTON2 = 0x0100;
constexpr unsigned MB_TYPEMASK = 0x000F;
constexpr unsigned MB_ICONMASK = 0x00F0;
constexpr unsigned MB_DEFMASK = 0x0F00;
// Our own: the text names a file (it contains a path), so it is in the file system's encoding,
// not in the processor's 8-bit characters as every other text is.
constexpr unsigned MB_PATHTEXT = 0x10000;

// Window and control styles (our own bit values).
enum Style : uint32_t {
  WS_DISABLED = 1u << 0,
  WS_VISIBLE = 1u << 1,  // set on every control unless the template hides it
  WS_TABSTOP = 1u << 2,
  WS_GROUP = 1u << 3,
  WS_VSCROLL = 1u << 4,
  WS_BORDER = 1u << 5,
  BS_DEFPUSHBUTTON = 1u << 6,
  BS_AUTORADIOBUTTON = 1u << 7,
  ES_MULTILINE = 1u << 8,
  ES_AUTOHSCROLL = 1u << 9,
  ES_AUTOVSCROLL = 1u << 10,
  ES_READONLY = 1u << 11,
  ES_WANTRETURN = 1u << 12,
  LBS_NOTIFY = 1u << 13,
  LBS_SORT = 1u << 14,
  LBS_EXTENDEDSEL = 1u << 15,
  LBS_DISABLENOSCROLL = 1u << 16,  // vertical scroll bar always shown
  LBS_NOINTEGRALHEIGHT = 1u << 17,
  CBS_DROPDOWNLIST = 1u << 18,
  CBS_SORT = 1u << 19,
  SS_NOPREFIX = 1u << 20,
  SS_ETCHEDHORZ = 1u << 21,
  SS_CENTER = 1u << 22,
  SS_SUNKEN = 1u << 23,
  // Our own: the edit shows a path or a file name, in the file system's encoding; every other
  // text is in the processor's 8-bit characters.
  ES_PATHTEXT = 1u << 24,
};

// Dialog styles (DialogTemplate::style).
enum DialogStyle : uint32_t {
  DS_MODALFRAME = 1u << 0,
  WS_CAPTION = 1u << 1,
  WS_SYSMENU = 1u << 2,  // the window has a window menu and a close box
  WS_MINIMIZEBOX = 1u << 3,
  WS_MAXIMIZEBOX = 1u << 4,
  WS_EX_APPWINDOW = 1u << 5,  // shown in the task bar
  WS_POPUP = 1u << 6,
};

// Options of the common file dialogs.
constexpr unsigned OFN_HIDEREADONLY = 0x0004;
constexpr unsigned OFN_OVERWRITEPROMPT = 0x0002;
constexpr unsigned OFN_NONETWORKBUTTON = 0x00020000;
constexpr unsigned OFN_LONGNAMES = 0x00200000;

}  // namespace win
