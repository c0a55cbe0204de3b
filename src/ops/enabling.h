// Which of the main dialog's buttons and lists can be used: one function of the state, applied
// after every event.
//
// The rules, from the state of the run rather than from the events that led there:
//  - "Exit" always; nothing else while a sequence holds the guard (a second sequence, a File-Open
//    or a disconnect in the middle of a run would mix two chains over one PC side and one line).
//  - "Connect" while no processor is connected, "Disconnect" once the processor's list is read;
//    neither while the Connect or Disconnect dialog is up (the button that opened it is pressed).
//  - "Back up (all) >>" once the processor's list is read; "<< Restore (all)  " then too, when the
//    PC side holds a backup and that backup is whole.
//  - "> Save as *.kxd" and "<<   Store (1)" once the list is read, for the list that last gained
//    the focus while connected (list 1010 only when it holds lines): the offer goes with the
//    connection.
//  - "File-Open" always; "File-Save as" once the PC side holds a backup (a file read, a back-up
//    done); a PC side that is not whole is refused when it is pressed, with the reason.
//  - A list is out of reach while a sequence fills it: list 1004 during the list read and a
//    restore's program loop, list 1010 during a download.
#pragma once

namespace ops {

class Desk;

// What the enabling depends on.
struct EnablingState {
  bool busy = false;              // a sequence holds the guard
  bool connected = false;         // CurrentDeviceId is not 0
  bool deviceSideRead = false;    // the list read of this connection has completed
  bool linkDialogOpen = false;    // the Connect or Disconnect dialog is up
  bool pcLoaded = false;          // the PC side holds a backup
  bool pcComplete = true;         // ... and it is whole
  bool offerSaveProgram = false;  // list 1004 last gained the focus while connected
  bool offerStoreOne = false;     // list 1010, holding lines, last gained the focus while connected
  bool deviceListHeld = false;    // a sequence fills list 1004
  bool pcListHeld = false;        // a sequence fills list 1010
};

// The enabled state of each button and list.
struct Enabling {
  bool connect = false, disconnect = false, exit = true;
  bool backUpAll = false, saveProgramFile = false, restoreAll = false, storeOne = false;
  bool fileOpen = false, fileSaveAs = false;
  bool deviceList = true, pcList = true;
  bool operator==(const Enabling&) const = default;
};

Enabling ComputeEnabling(const EnablingState& s);

// Which transfer of a single program the buttons between the lists offer: the one of the list that
// last gained the focus while connected.
enum class SingleOffer { None, SaveProgramFile, StoreOne };

// The state as the desk's operations hold it (which run goes on and what it fills, the connection,
// the PC side) with the window's own view state: whether its Connect or Disconnect dialog is up,
// and its offer.
EnablingState EnablingStateOf(const Desk& desk, bool linkDialogOpen, SingleOffer offer);

}  // namespace ops
