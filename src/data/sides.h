// The two sides the main window shows, as models that own what they hold.
//
// The device side is what the tool has read from the connected processor: one record per slot, the
// panel-lock state and the device information. The PC side is a backup: read from a backup file,
// or downloaded by a back-up. Besides the records it holds each program's raw data (the blocks the
// files and a restore send) and how complete it is. A PC side read from a file that ends before its
// device information, or left by a back-up that stopped half way, is incomplete by its own state:
// a slot it lacks only looks free, and a restore or a backup file made from it would lose the
// program the processor holds there, so neither is made from it until a whole backup replaces it.
//
// Record i, block i and list line i all describe slot i.
#pragma once

#include "data/program_data.h"

namespace data {

enum class Completeness {
  Complete,       // every slot is what the backup says: a free slot is free
  CutOffFile,     // read from a file that ends before its device information
  BackUpStopped,  // left by a back-up that stopped half way
};

struct DeviceSide {
  ProgramTable table{};
  PanelLock panelLock;  // "E" not locked, "D" locked, empty: not read
  DeviceInfoText deviceInfo;

  // Whether the processor holds a program in `slot` (0 to 50), as last read.
  bool Used(int slot) const { return table[slot].notUsed == 0; }
};

struct PcSide {
  ProgramTable table{};
  ProgramDataBlocks blocks{};
  PanelLock panelLock;
  DeviceInfoText deviceInfo;
  Completeness completeness = Completeness::Complete;
  // A backup is on the PC side (a file was opened, a back-up finished): restorable while
  // connected, when complete.
  bool loaded = false;

  bool Used(int slot) const { return table[slot].notUsed == 0; }
  bool Complete() const { return completeness == Completeness::Complete; }
};

}  // namespace data
