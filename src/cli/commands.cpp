#include "cli/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/session.h"
#include "data/program_data.h"
#include "ops/download.h"
#include "ops/link_session.h"
#include "ops/restore.h"
#include "ops/scan.h"
#include "ops/store_dlg.h"
#include "platform/serial/network_device.h"
#include "res/resource.h"

namespace cli {

namespace {

namespace idc = app::idc;
using ops::FormatNumber;

// The first failure of a run is what its status says.
int Then(int status, int next) { return status != kDone ? status : next; }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsWritableFolder(const std::string& folder) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Checked before the processor is asked for anything: a save that cannot happen would otherwise
// be found out only at the end of a download of all 51 programs.
std::optional<std::string> CannotWrite(const std::string& path) {
  const std::string folder = FolderOf(path);
  if (!IsWritableFolder(folder)) return folder + ": not a folder this user may write into";
  return std::nullopt;
}

// The status of a step that did not get as far as it should: that of the box that said why, or
// kFailed when no box said anything.
int FailedStep(const Session& s, std::size_t mark) {
  const Status status = s.Outcome(mark);
  return status == kDone ? kFailed : status;
}

// Ends a command that was connected: the goodbye, whose failure counts when nothing else failed.
int Finish(Session& s, int status) {
  const bool acknowledged = s.Disconnect();
  return Then(status, acknowledged ? kDone : kFailed);
}

// --- scan ---

std::vector<int> IdsToScan(const Options& o) {
  if (!o.ids.empty()) return o.ids;
  std::vector<int> all;
  for (int id = 1; id <= 99; ++id) all.push_back(id);
  return all;
}

struct ScanResult {
  int status = kDone;
  std::vector<ops::ScanFound> found;
};

ScanResult ScanLine(Session& s, const Options& o) {
  ScanResult result;
  const std::size_t mark = s.Mark();
  ops::CScanDlg dialog(s.main().ctx, s.target().comPort, IdsToScan(o),
                       o.waitMs > 0 ? o.waitMs : ops::kScanReplyWaitMs);
  int ended = win::IDCANCEL;
  s.Follow(
      "Scanning",
      [&dialog]() -> std::pair<int, int> {
        return {dialog.scan.Asked(), dialog.scan.Count()};
      },
      [&] { ended = dialog.DoModal(); });
  s.WaitUntilIdle("the line to be free after the scan");
  if (ended != win::IDOK) {
    // The port has said why it would not open.
    result.status = FailedStep(s, mark);
    s.Say("no scan: the line " + s.target().Describe() + " could not be opened");
    return result;
  }
  result.found = dialog.scan.Found();
  if (result.found.empty()) {
    result.status = kFailed;
    s.Say("no KXR-D700 answered on " + s.target().Describe());
  }
  return result;
}

std::string ScanLineText(const ops::ScanFound& f) {
  return FormatNumber("ID %02d  ", f.id) +
         (f.deviceInfoRead ? ops::DeviceInfoFirstLine(f.deviceInfo)
                           : std::string("(answers hello, but gave no device information)"));
}

// Where a command's results go: standard output, or a line's share of it.
using Output = std::function<void(const std::string& line)>;

void ToStandardOutput(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int Scan(const Options& o, const LineTarget& target, Progress& progress, const Output& out) {
  Session s(target, progress);
  const ScanResult result = ScanLine(s, o);
  for (const ops::ScanFound& f : result.found) out(ScanLineText(f));
  return result.status;
}

// --- list ---

int List(const LineTarget& target, int id, Progress& progress) {
  Session s(target, progress);
  const std::size_t mark = s.Mark();
  if (!s.Connect(id)) return FailedStep(s, mark);
  for (const std::string& line : s.main().Item(idc::DeviceList).Lines()) {
    std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
  return Finish(s, kDone);
}

// --- backup ---

// Connected to `id`: "Back up (all) >>" into `path`, then the goodbye.
int BackUp(Session& s, int id, const std::string& path) {
  const std::size_t mark = s.Mark();
  if (!s.Connect(id)) return FailedStep(s, mark);
  app::CBackupDlg& main = s.main();
  win::Control& button = main.Item(idc::BackUpAll);
  if (!button.IsWindowEnabled()) {
    s.Say("\"Back up (all) >>\" is not offered");
    return Finish(s, kFailed);
  }
  s.host().SetFileAnswer(path);
  const std::size_t start = s.Mark();
  s.PressAndWait(
      button, FormatNumber("Backing up ID %02d", id),
      FromStart([&main] { return main.guard.Busy() && main.backUpAllMode == 1; },
                [&main] { return std::pair(main.selectionCursor, main.selectedCount); }));
  s.host().SetFileAnswer(std::nullopt);
  int status = s.Outcome(start);
  if (status == kDone && !s.Shown(start, path + "\n\n  Completed.")) {
    s.Say(FormatNumber("the back-up of ID %02d ended without its file", id));
    status = kFailed;
  }
  return Finish(s, status);
}

int BackUpOne(const Options& o, const LineTarget& target, int id, Progress& progress) {
  const std::string& path = o.operands[0];
  if (auto problem = CannotWrite(path)) {
    std::fprintf(stderr, "d700bk-cli: %s\n", problem->c_str());
    return kUsage;
  }
  Session s(target, progress);
  return BackUp(s, id, path);
}

// Every processor that answers on the line into DIR/<prefix>ID-nn.kxb.
int BackUpAllIds(const Options& o, const LineTarget& target, Progress& progress,
                 const std::string& prefix) {
  std::string folder = o.operands[0];
  if (!IsWritableFolder(folder)) {
    std::fprintf(stderr, "d700bk-cli: %s: not a folder this user may write into\n", folder.c_str());
    return kUsage;
  }
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  Session s(target, progress);
  const ScanResult scan = ScanLine(s, o);
  int status = scan.status;
  int backedUp = 0;
  for (const ops::ScanFound& f : scan.found) {
    s.Say("found " + ScanLineText(f));
    const std::string path = folder + "/" + prefix + FormatNumber("ID-%02d.kxb", f.id);
    // One processor that fails does not keep the others from being backed up.
    const int one = BackUp(s, f.id, path);
    if (one == kDone) ++backedUp;
    status = Then(status, one);
  }
  if (!scan.found.empty()) {
    s.Say(std::to_string(backedUp) + " of " + std::to_string(scan.found.size()) +
          " processors backed up into " + folder);
  }
  return status;
}

// --- save-program ---

int SaveProgram(const Options& o, const LineTarget& target, int id, Progress& progress) {
  int program = 0;
  ParseNumber(o.operands[0], 2, 50, program);
  const std::string& path = o.operands[1];
  if (auto problem = CannotWrite(path)) {
    std::fprintf(stderr, "d700bk-cli: %s\n", problem->c_str());
    return kUsage;
  }
  Session s(target, progress);
  const std::size_t mark = s.Mark();
  if (!s.Connect(id)) return FailedStep(s, mark);
  app::CBackupDlg& main = s.main();
  // As at the desk: the line in the processor's list, then "> Save as *.kxd".
  main.Item(idc::DeviceList).UserClickLine(program);
  win::Control& button = main.Item(idc::SaveProgramFile);
  if (!button.IsWindowEnabled()) {
    s.Say("\"> Save as *.kxd\" is not offered");
    return Finish(s, kFailed);
  }
  s.host().SetFileAnswer(path);
  const std::size_t start = s.Mark();
  s.PressAndWait(button);
  s.host().SetFileAnswer(std::nullopt);
  int status = s.Outcome(start);
  if (status == kDone && !s.Shown(start, path + "\n\n  Completed.")) {
    if (s.Shown(start, ops::kSelectDataNotInformation)) {
      s.Say(FormatNumber("program %02d is not used on the processor", program));
    } else {
      s.Say(FormatNumber("program %02d was not saved", program));
    }
    status = kFailed;
  }
  return Finish(s, status);
}

// --- restore ---

int Restore(const Options& o, const LineTarget& target, int id, Progress& progress) {
  const std::string& path = o.operands[0];
  Session s(target, progress);
  const std::size_t mark = s.Mark();
  if (!s.OpenBackupFile(path)) return FailedStep(s, mark);
  if (!s.Connect(id)) return FailedStep(s, mark);
  app::CBackupDlg& main = s.main();
  win::Control& button = main.Item(idc::RestoreAll);
  if (!button.IsWindowEnabled()) {
    s.Say("\"<< Restore (all)\" is not offered");
    return Finish(s, kFailed);
  }

  Answers& answers = s.answers();
  answers.deleteFree = o.deleteFree;
  answers.protectedPrograms = o.protectedPrograms;

  const std::size_t start = s.Mark();
  s.PressAndWait(button, FormatNumber("Restoring into ID %02d", id),
                 FromStart([&main] { return main.guard.Busy(); },
                           [&main] { return std::pair(main.restoreCursor, main.selectedCount); }));
  int status = s.Outcome(start);
  if (status == kDone && !s.Shown(start, ops::kRestoringCompleted)) {
    if (answers.stoppedAt >= 0) {
      s.Say(FormatNumber("the restore stopped at protected program %02d (--protected=stop)",
                         answers.stoppedAt));
    } else {
      s.Say("the restore did not complete");
    }
    status = kFailed;
  }
  return Finish(s, status);
}

// --- store ---

int Store(const Options& o, const LineTarget& target, int id, Progress& progress) {
  const std::string& path = o.operands[0];
  int program = 0;
  ParseNumber(o.operands[1], 0, 50, program);
  const bool asNew = o.operands[2] == "new";
  int slot = 0;  // the line of the slot list: "New" is line 0, slot n line n
  if (!asNew) ParseNumber(o.operands[2], 1, 50, slot);

  Session s(target, progress);
  const std::size_t mark = s.Mark();
  if (!s.OpenBackupFile(path)) return FailedStep(s, mark);
  app::CBackupDlg& main = s.main();
  if (!s.state().pc.Used(program)) {
    s.Say(FormatNumber("program %02d is not in ", program) + path);
    return kUsage;
  }
  if (!s.Connect(id)) return FailedStep(s, mark);
  // As at the desk: the program's line in the PC list, then "<<   Store (1)".
  main.Item(idc::PcList).UserClickLine(program);
  win::Control& button = main.Item(idc::StoreOne);
  if (!button.IsWindowEnabled()) {
    s.Say("\"<<   Store (1)\" is not offered");
    return Finish(s, kFailed);
  }

  s.host().AnswerMessages(ops::kReplaceQuestion, o.replace ? win::IDOK : win::IDCANCEL);
  bool declined = false;
  s.host().OnDialog(res::IDD_STORE, [&s, &declined, slot](win::CDialog& d) {
    auto* store = dynamic_cast<ops::CStoreDlg*>(&d);
    if (store == nullptr) {
      d.UserPressEscape();
      return true;
    }
    // While a slot read is on the line, the boxes do not show the slot yet: a person waits.
    if (store->exchangeBusy == 1) return false;
    if (store->slotList->GetCurSel() != slot) {
      store->slotList->UserClickLine(slot);
      if (store->exchangeBusy == 1) return false;
    }
    s.Say(d.GetWindowText() + ": program " + store->sourceNumber->GetWindowText() + " " +
          store->sourceName->GetWindowText() + " into " +
          (slot == 0 ? std::string("a new slot") : FormatNumber("slot %02d", slot)) +
          ", which holds: " + store->targetName->GetWindowText());
    d.Item(win::IDOK).UserClick();  // "Store Exec"
    if (d.HasEnded() || store->exchangeBusy == 1) return true;
    // The replace question was answered Cancel: nothing is stored, and the dialog is left.
    declined = true;
    d.Item(win::IDCANCEL).UserClick();
    return true;
  });

  const std::size_t start = s.Mark();
  s.PressAndWait(button);
  int status = s.Outcome(start);
  if (status == kDone && !s.Shown(start, "Program store OK!", true)) {
    if (declined) {
      s.Say(FormatNumber("slot %02d holds a program: --replace replaces it", slot));
    } else {
      s.Say("nothing was stored");
    }
    status = kFailed;
  }
  return Finish(s, status);
}

// --- several lines at once ---

// A name for the line that `port` leads to, fit for a file name and telling the lines apart:
// COM1, ttyUSB0 (a device path's file name), rfc2217_rack1_4001.
std::string LineName(const std::string& port) {
  std::string name;
  if (std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    name = "COM" + port;
  } else {
    const std::size_t slash = port.rfind('/');
    name =
        serial::IsNetworkPath(port) || slash == std::string::npos ? port : port.substr(slash + 1);
  }
  std::string safe;
  for (char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-';
    if (plain) {
      safe += c;
    } else if (safe.empty() || safe.back() != '_') {
      safe += '_';
    }
  }
  return safe.empty() || safe == "." || safe == ".." ? "line" : safe;
}

struct LineRun {
  std::string port;  // as given
  std::string name;  // LineName, made unique among the lines
  LineTarget target;
  int status = kFailed;
  std::vector<std::string> out;
};

// scan or backup --all-ids on every --port at once, each line in a thread of its own with its own
// session (host, main dialog, device): the processors of one line are still asked one after the
// other, as they share it. What a line prints begins with its name; the results come out in the
// order of the ports once every line is done, and the status is that of the first line that
// failed.
int RunOnEveryLine(const Options& o) {
  std::vector<LineRun> runs(o.ports.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    LineRun& run = runs[i];
    run.port = o.ports[i];
    run.name = LineName(run.port);
    for (int n = 2; std::any_of(runs.begin(), runs.begin() + static_cast<long>(i),
                                [&](const LineRun& r) { return r.name == run.name; });
         ++n) {
      run.name = LineName(run.port) + "-" + std::to_string(n);
    }
    int id = 1;
    std::string error;
    if (!ResolveLine(o, run.port, run.target, id, error)) {
      std::fprintf(stderr, "d700bk-cli: %s\n", error.c_str());
      return kUsage;
    }
  }
  if (o.command == "backup" && !IsWritableFolder(o.operands[0])) {
    std::fprintf(stderr, "d700bk-cli: %s: not a folder this user may write into\n",
                 o.operands[0].c_str());
    return kUsage;
  }

  std::vector<std::thread> workers;
  for (LineRun& run : runs) {
    workers.emplace_back([&o, &run] {
      Progress progress(false, "[" + run.name + "] ");
      try {
        run.status = o.command == "scan"
                         ? Scan(o, run.target, progress,
                                [&run](const std::string& line) { run.out.push_back(line); })
                         : BackUpAllIds(o, run.target, progress, run.name + "_");
      } catch (const headless::Stuck& stuck) {
        progress.Print(std::string("d700bk-cli: ") + stuck.what());
        run.status = kFailed;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  int status = kDone;
  Progress summary(false);
  for (const LineRun& run : runs) {
    for (const std::string& line : run.out) ToStandardOutput(run.port + "  " + line);
    summary.Print("d700bk-cli: " + run.port + (run.status == kDone ? ": done" : ": failed") +
                  (o.command == "backup" ? " (files " + run.name + "_ID-nn.kxb)" : ""));
    status = Then(status, run.status);
  }
  return status;
}

}  // namespace

int RunCommand(const Options& o, Progress& progress) {
  if (o.command == "show") return RunShow(o);
  if (o.command == "diff") return RunDiff(o);
  if (o.ports.size() > 1) return RunOnEveryLine(o);
  LineTarget target;
  int id = 1;
  std::string error;
  const std::optional<std::string> port =
      o.ports.empty() ? std::nullopt : std::optional<std::string>(o.ports[0]);
  if (!ResolveLine(o, port, target, id, error)) {
    std::fprintf(stderr, "d700bk-cli: %s\n", error.c_str());
    return kUsage;
  }
  if (o.command == "scan") return Scan(o, target, progress, ToStandardOutput);
  if (o.command == "list") return List(target, id, progress);
  if (o.command == "backup") {
    return o.allIds ? BackUpAllIds(o, target, progress, "") : BackUpOne(o, target, id, progress);
  }
  if (o.command == "save-program") return SaveProgram(o, target, id, progress);
  if (o.command == "restore") return Restore(o, target, id, progress);
  if (o.command == "store") return Store(o, target, id, progress);
  std::fprintf(stderr, "d700bk-cli: unknown command %s\n", o.command.c_str());
  return kUsage;
}

}  // namespace cli
