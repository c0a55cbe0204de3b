// The main dialog's enabling as one function of the state: a row per situation of a run, with every
// control's expected state.
#include "ops/enabling.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using ops::Enabling;
using ops::EnablingState;

// The controls a row names as enabled; every other button is disabled, both lists enabled.
struct On {
  // Designated initializers must follow declaration order, so reordering these members can stop
  // the rows below from compiling.
  bool connect = false, disconnect = false, backUpAll = false, saveProgramFile = false;
  bool restoreAll = false, storeOne = false, fileOpen = false, fileSaveAs = false;
  bool deviceList = true, pcList = true;
};

// Copies by name, so the member order of ops::Enabling does not matter. Exit has no counterpart in
// On, and the test checks it directly. A new control needs a member in On, a line here and a
// comparison in the test, or no row checks it.
Enabling Expected(const On& on) {
  Enabling e;
  e.connect = on.connect;
  e.disconnect = on.disconnect;
  e.backUpAll = on.backUpAll;
  e.saveProgramFile = on.saveProgramFile;
  e.restoreAll = on.restoreAll;
  e.storeOne = on.storeOne;
  e.fileOpen = on.fileOpen;
  e.fileSaveAs = on.fileSaveAs;
  e.deviceList = on.deviceList;
  e.pcList = on.pcList;
  return e;
}

struct Row {
  const char* name;
  EnablingState state;
  On on;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in a
// failure instead of a dump of its bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// A connected processor whose list has been read.
EnablingState Read() {
  EnablingState s;
  s.connected = true;
  s.deviceSideRead = true;
  return s;
}
// Takes the state by value, so change edits a copy and the result can stand inside a row. A plain
// function pointer accepts just lambdas without captures.
EnablingState With(EnablingState s, void (*change)(EnablingState&)) {
  change(s);
  return s;
}

const Row kRows[] = {
    {"AtStart", {}, {.connect = true, .fileOpen = true}},
    {"ConnectDialogUp",
     With({}, [](EnablingState& s) { s.linkDialogOpen = true; }),
     {.fileOpen = true}},
    {"HandshakeDoneListNotYetRead",
     With({}, [](EnablingState& s) { s.connected = true; }),
     {.fileOpen = true}},
    {"ListReadRunning",
     With({},
          [](EnablingState& s) {
            s.connected = true;
            s.busy = true;
            // The held flag, not busy, is what disables the list: BackUpRunning is busy as well,
            // yet expects deviceList to stay enabled.
            s.deviceListHeld = true;
          }),
     {.deviceList = false}},
    {"ListRead", Read(), {.disconnect = true, .backUpAll = true, .fileOpen = true}},
    {"ListReadWithABackupLoaded",
     With(Read(), [](EnablingState& s) { s.pcLoaded = true; }),
     {.disconnect = true,
      .backUpAll = true,
      .restoreAll = true,
      .fileOpen = true,
      .fileSaveAs = true}},
    // A cut-off file or a stopped back-up: saved on request only to say why not, never restored.
    {"ListReadWithAnIncompleteBackup",
     With(Read(),
          [](EnablingState& s) {
            s.pcLoaded = true;
            // The one difference from the row before: restoreAll drops out while fileSaveAs stays.
            s.pcComplete = false;
          }),
     {.disconnect = true, .backUpAll = true, .fileOpen = true, .fileSaveAs = true}},
    {"DeviceListFocusedLast",
     With(Read(), [](EnablingState& s) { s.offerSaveProgram = true; }),
     {.disconnect = true, .backUpAll = true, .saveProgramFile = true, .fileOpen = true}},
    {"PcListFocusedLast",
     With(Read(),
          [](EnablingState& s) {
            s.offerStoreOne = true;
            s.pcLoaded = true;
            // An incomplete backup blocks restoreAll but not storeOne, so a single program can
            // still be stored from it.
            s.pcComplete = false;
          }),
     {.disconnect = true,
      .backUpAll = true,
      .storeOne = true,
      .fileOpen = true,
      .fileSaveAs = true}},
    {"DisconnectDialogUp",
     With(Read(), [](EnablingState& s) { s.linkDialogOpen = true; }),
     {.backUpAll = true, .fileOpen = true}},
    {"NotConnectedWithABackupLoaded",
     With({},
          [](EnablingState& s) {
            s.pcLoaded = true;
            s.offerSaveProgram = true;  // left from no connection: nothing to offer it to
          }),
     {.connect = true, .fileOpen = true, .fileSaveAs = true}},
    // Whatever the state, a sequence holding the guard leaves nothing to press but "Exit".
    {"BackUpRunning",
     With(Read(),
          [](EnablingState& s) {
            s.busy = true;
            s.pcLoaded = true;
            // Without busy, these flags would enable restoreAll, fileSaveAs and saveProgramFile,
            // as earlier rows show, so this row proves that busy overrides them.
            s.offerSaveProgram = true;
            s.pcListHeld = true;
          }),
     {.pcList = false}},
    {"RestoreRunning",
     With(Read(),
          [](EnablingState& s) {
            s.busy = true;
            s.pcLoaded = true;
            // A restore holds the device list and a back-up the PC list; the other list stays
            // enabled in each case.
            s.deviceListHeld = true;
          }),
     {.deviceList = false}},
};

class EnablingTable : public ::testing::TestWithParam<Row> {};

TEST_P(EnablingTable, EveryControlFollowsFromTheState) {
  const Row& row = GetParam();
  const Enabling got = ops::ComputeEnabling(row.state);
  const Enabling want = Expected(row.on);
  // EXPECT rather than ASSERT lets one run report every control that is wrong for the row, not
  // just the first.
  EXPECT_EQ(got.connect, want.connect);
  EXPECT_EQ(got.disconnect, want.disconnect);
  EXPECT_TRUE(got.exit) << "Exit is always there";
  EXPECT_EQ(got.backUpAll, want.backUpAll);
  EXPECT_EQ(got.saveProgramFile, want.saveProgramFile);
  EXPECT_EQ(got.restoreAll, want.restoreAll);
  EXPECT_EQ(got.storeOne, want.storeOne);
  EXPECT_EQ(got.fileOpen, want.fileOpen);
  EXPECT_EQ(got.fileSaveAs, want.fileSaveAs);
  EXPECT_EQ(got.deviceList, want.deviceList);
  EXPECT_EQ(got.pcList, want.pcList);
}

// Row names become part of the test names, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Rules, EnablingTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
