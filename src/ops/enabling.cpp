/*
 * Decides in two steps what the user can press: EnablingStateOf gathers the facts from the desk
 * and window, and ComputeEnabling turns them into flags.
 */
#include "ops/enabling.h"

#include "ops/desk.h"

namespace ops {

Enabling ComputeEnabling(const EnablingState& s) {
  Enabling e;
  e.deviceList = !s.deviceListHeld;
  e.pcList = !s.pcListHeld;
  // The lists are set before this return, so a run holds back just the list it fills.
  if (s.busy) return e;  // every button but "Exit" out of reach
  // A deviceSideRead left from an earlier connection counts for nothing while CurrentDeviceId is
  // 0.
  const bool read = s.connected && s.deviceSideRead;
  e.connect = !s.connected && !s.linkDialogOpen;
  e.disconnect = read && !s.linkDialogOpen;
  e.backUpAll = read;
  e.saveProgramFile = read && s.offerSaveProgram;
  e.restoreAll = read && s.pcLoaded && s.pcComplete;
  e.storeOne = read && s.offerStoreOne;
  e.fileOpen = true;
  e.fileSaveAs = s.pcLoaded;
  return e;
}

EnablingState EnablingStateOf(const Desk& desk, bool linkDialogOpen, SingleOffer offer) {
  const Context& ctx = desk.ctx;
  EnablingState s;
  s.busy = ctx.guard.Busy();
  s.connected = ctx.state.CurrentDeviceId != 0;
  s.deviceSideRead = ctx.seq.deviceSideRead;
  s.linkDialogOpen = linkDialogOpen;
  s.pcLoaded = ctx.state.pc.loaded;
  s.pcComplete = ctx.state.pc.Complete();
  // One offer sets both flags, so at most one single-program button is enabled.
  s.offerSaveProgram = offer == SingleOffer::SaveProgramFile;
  s.offerStoreOne = offer == SingleOffer::StoreOne;
  s.deviceListHeld = desk.FillsDeviceList();
  s.pcListHeld = desk.FillsPcList();
  return s;
}

}  // namespace ops
