#include "cli/commands.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/snapshot.h"
#include "cli/backup_operand.h"
#include "cli/compare_out.h"
#include "cli/json.h"
#include "cli/out.h"
#include "cli/session.h"
#include "cli/signals.h"
#include "cli/targets.h"
#include "data/program_data.h"
#include "ops/link_session.h"
#include "ops/restore.h"
#include "ops/restore_plan.h"
#include "ops/scan.h"
#include "ops/texts.h"
#include "platform/serial/com_port_path.h"
#include "platform/serial/network_device.h"

namespace cli {

namespace {

using ops::FormatNumber;
using serial::LineName;

// The first failure of a run is what its status says.
int Then(int status, int next) { return status != kDone ? status : next; }

// "00, 02-14, 20": program numbers, ascending, runs joined.
std::string Programs(std::vector<int> numbers) {
  std::sort(numbers.begin(), numbers.end());
  std::string out;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += FormatNumber("%02d", numbers[i]);
    if (j > i) out += FormatNumber("-%02d", numbers[j]);
    i = j + 1;
  }
  return out.empty() ? "none" : out;
}

std::vector<int> ProgramsWith(const std::vector<ops::ProgramEvent>& events,
                              ops::ProgramEvent::Kind kind) {
  std::vector<int> out;
  for (const ops::ProgramEvent& e : events) {
    if (e.kind == kind) out.push_back(e.program);
  }
  return out;
}

// A step of a restore that failed, as its summary names it.
std::string FailedStep(const ops::Failure& f) {
  using ops::Step;
  switch (f.step) {
    case Step::ProtectionOff:
      return FormatNumber("the protection of program %02d could not be lifted", f.program);
    case Step::Write:
      return FormatNumber("program %02d could not be written", f.program);
    case Step::RecallLock:
      return FormatNumber("the recall lock of program %02d could not be set", f.program);
    case Step::ReRead:
      return FormatNumber("program %02d could not be read back after it was restored", f.program);
    case Step::DeviceInfo:
      return "the device information could not be set";
    case Step::PanelLock:
      return "the panel lock could not be set";
    case Step::CurrentData:
      return "the current program could not be written";
    default:
      return "the restore failed";
  }
}

// A text of the window's boxes on one line.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// `word` for a shell: quoted unless it is made of characters a shell takes as they are.
std::string ForShell(const std::string& word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("_./:=@%+-,").find(c) != std::string_view::npos;
  });
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// "programs 12-50, the device information, the panel lock and the current program": what a
// restore did not put on the processor.
std::string WhatWasNotRestored(const ops::Unrestored& left) {
  std::vector<std::string> parts;
  if (left.fromProgram >= 0) {
    std::vector<int> programs;
    for (int p = left.fromProgram; p < data::kProgramCount; ++p) programs.push_back(p);
    parts.push_back((programs.size() == 1 ? "program " : "programs ") + Programs(programs));
  }
  if (left.deviceInfo) parts.emplace_back("the device information");
  if (left.panelLock) parts.emplace_back("the panel lock");
  if (left.currentProgram) parts.emplace_back("the current program");
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    out += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  }
  const bool one =
      parts.size() == 1 && (left.fromProgram < 0 || left.fromProgram == data::kProgramCount - 1);
  return out + (one ? " was not restored" : " were not restored");
}

// What a restore did, from its program events and its outcome: the counts, then every program
// and step that failed, with the processor's reason.
void SayWhatTheRestoreDid(Session& s, const ops::Outcome& done) {
  using Kind = ops::ProgramEvent::Kind;
  const std::vector<ops::ProgramEvent>& events = s.events().programs;
  auto count = [&events](Kind kind) { return std::to_string(ProgramsWith(events, kind).size()); };
  s.Note("restore: " + count(Kind::Written) + " programs written, " + count(Kind::Skipped) +
         " skipped as protected, " + count(Kind::Deleted) + " deleted, " + count(Kind::Kept) +
         " left as they were");
  for (const ops::Failure& f : done.failures) s.Say(FailedStep(f) + ": " + OneLine(f.text));
  for (const ops::ProgramEvent& e : events) {
    if (e.kind == Kind::DeleteRefused) {
      s.Say(FormatNumber("program %02d could not be deleted: ", e.program) + e.why);
    } else if (e.kind == Kind::ProtectionNotBack) {
      s.Say(FormatNumber("the protection of program %02d could not be put back on", e.program));
    }
  }
}

// What a restore that ended part way did not restore, and the command line that undoes what it
// did from its snapshot, when it made one.
void SayWhatTheRestoreLeft(Session& s, const ops::Outcome& done, const LineTarget& target, int id) {
  if (done.Ok() || done.end == ops::End::Refused) return;
  const ops::Unrestored left = s.desk().restore.NotRestored();
  if (!left.Any()) return;
  s.Say(WhatWasNotRestored(left));
  const std::string& snapshot = s.desk().SnapshotWritten();
  if (snapshot.empty()) return;
  const std::string port =
      target.devicePath.empty() ? std::to_string(target.comPort) : target.devicePath;
  s.Say("to undo the restore, put back what ID " + FormatNumber("%02d", id) +
        " held before: d700bk-cli restore " + ForShell(snapshot) + " --port " + ForShell(port) +
        FormatNumber(" --id %02d", id) + " --protected=overwrite --delete-free");
}

// What the reads of a back-up (a restore's snapshot, a verify) met on the way, from the program
// events told since `from`: programs that went since the list read (for a `backup`: a verify
// finds them as differences), and how many programs had to be read twice, so that a line or
// processor that always sends more shows itself.
void SayWhatTheReadsMet(Session& s, std::size_t from, bool backup = true) {
  using Kind = ops::ProgramEvent::Kind;
  const std::vector<ops::ProgramEvent>& events = s.events().programs;
  std::vector<int> readTwice;
  for (std::size_t i = from; i < events.size(); ++i) {
    if (events[i].kind == Kind::ReadTwice) readTwice.push_back(events[i].program);
    if (events[i].kind != Kind::GoneSinceListRead || !backup) continue;
    s.Say(
        FormatNumber("program %02d was in use at the list read and is not on the processor now: "
                     "it is not in the backup",
                     events[i].program));
  }
  if (readTwice.empty()) return;
  const std::size_t n = readTwice.size();
  s.Say(std::to_string(n) + (n == 1 ? " program" : " programs") +
        " had to be read twice, as more characters came than a reply has (line noise, or a "
        "processor that sends more): " +
        Programs(readTwice));
}

// restore --dry-run: what the restore would do to the processor connected, from the file and its
// list, printed a line a program on standard output; nothing is written.
int DryRun(Session& s, const Options& o) {
  using Action = ops::PlannedProgram::Action;
  const std::vector<ops::PlannedProgram> plan = ops::PlanRestore(
      s.state().pc, s.state().device, o.deleteFree, ProtectedAnswer(o.protectedPrograms));
  int written = 0, skipped = 0, deleted = 0, unprotected = 0, kept = 0;
  for (const ops::PlannedProgram& p : plan) {
    const char* what = "";
    switch (p.action) {
      case Action::Write:
        what = "write";
        ++written;
        break;
      case Action::UnprotectWrite:
        what = "unprotect and write";
        ++written;
        ++unprotected;
        break;
      case Action::Skip:
        what = "skip (protected)";
        ++skipped;
        break;
      case Action::Delete:
        what = "delete";
        ++deleted;
        break;
      case Action::UnprotectDelete:
        what = "unprotect and delete";
        ++deleted;
        ++unprotected;
        break;
      case Action::Keep:
        what = "keep (not in the file; --delete-free deletes it)";
        ++kept;
        break;
      case Action::RecallLock:
        what = "set the recall lock";
        break;
      case Action::Stop:
        what = "stop here (protected; --protected=stop)";
        break;
    }
    out::Result(FormatNumber("%02d  ", p.program) + what + "\n");
  }
  s.Note("dry run: the restore would write " + std::to_string(written) + " programs (" +
         std::to_string(unprotected) + " unprotected first), skip " + std::to_string(skipped) +
         ", delete " + std::to_string(deleted) + " and keep " + std::to_string(kept) +
         "; nothing was written");
  return kDone;
}

// Ends a command that was connected: the goodbye, whose failure counts when nothing else failed.
int Finish(Session& s, int status) { return Then(status, StatusOf(s.Disconnect())); }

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
  const int comPort = s.target().comPort;
  const int waitMs = o.waitMs > 0 ? o.waitMs : ops::kScanReplyWaitMs;
  const std::vector<int> ids = IdsToScan(o);
  const ops::Outcome outcome =
      s.Run([&](ops::Desk& d) { return d.Scan(comPort, ids, waitMs); }, "Scanning");
  if (outcome.end == ops::End::Cancelled && StopSignal() != 0) {
    // Stopped: what it found so far is kept, and what it did not ask is said.
    result.status = kFailed;
    result.found = s.desk().Found();
    const std::size_t asked = std::min<std::size_t>(s.desk().ScanAsked(), ids.size());
    std::vector<int> found;
    for (const ops::ScanFound& f : result.found) found.push_back(f.id);
    s.Say("the scan of " + s.target().Describe() + " was stopped" +
          (asked < ids.size()
               ? FormatNumber(" at ID %02d", ids[asked]) + " (not asked: " +
                     Programs({ids.begin() + static_cast<long>(asked), ids.end()}) + ")"
               : std::string()) +
          "; found so far: " + (found.empty() ? std::string("none") : Programs(found)));
    return result;
  }
  if (!outcome.Ok()) {
    // The port has said why it would not open.
    result.status = StatusOf(outcome);
    s.Say("no scan: the line " + s.target().Describe() + " could not be opened");
    return result;
  }
  result.found = s.desk().Found();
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

void ToStandardOutput(const std::string& line) { out::Result(line + "\n"); }

int Scan(const Options& o, const LineTarget& target, Progress& progress, const Output& out) {
  Session s(target, progress);
  const ScanResult result = ScanLine(s, o);
  if (!o.json) {
    for (const ops::ScanFound& f : result.found) out(ScanLineText(f));
    return result.status;
  }
  // One object a line, so that the lines of several ports are JSON Lines.
  std::string json = "{\"port\": " + JsonPath(target.Describe()) + ", \"processors\": [";
  for (std::size_t i = 0; i < result.found.size(); ++i) {
    const ops::ScanFound& f = result.found[i];
    json += (i == 0 ? "" : ", ") + std::string("{\"id\": ") + std::to_string(f.id) +
            ", \"deviceInformation\": " +
            (f.deviceInfoRead ? JsonLatin1(ops::DeviceInfoFirstLine(f.deviceInfo)) : "null") + "}";
  }
  out(json + "]}");
  return result.status;
}

// --- list ---

int List(const LineTarget& target, int id, bool json, Progress& progress) {
  Session s(target, progress);
  const ops::Outcome connected = s.Connect(id);
  if (!connected.Ok()) return StatusOf(connected);
  std::string text;
  if (json) {
    text = "{\n  \"port\": " + JsonPath(target.Describe()) + ",\n  \"id\": " + std::to_string(id) +
           ",\n  \"programs\": [\n";
    for (int i = 0; i < data::kProgramCount; ++i) {
      text += "    " + ProgramJson(i, s.state().device.table[i]) +
              (i + 1 < data::kProgramCount ? ",\n" : "\n");
    }
    text += "  ]\n}\n";
  } else {
    for (const std::string& line : s.view().deviceLines) text += line + "\n";
  }
  return Finish(s, out::Result(text) ? kDone : kUsage);
}

// --- verify ---

// A read of every program (a back-up's, verify's) that a signal stopped: at which program, and
// what the stop left undone.
void SayWhereTheReadStopped(Session& s, const ops::Outcome& o, const std::string& what,
                            const std::string& undone) {
  if (StopSignal() == 0 || o.end != ops::End::Cancelled || o.program < 0) return;
  const std::string left = o.program == data::kProgramCount - 1
                               ? FormatNumber("program %02d was not read", o.program)
                               : FormatNumber("programs %02d-50 were not read", o.program);
  s.Say(what + " was stopped: " + left + ", " + undone);
}

// Reads the processor into memory (nothing is written, deleted or locked), or with --program that
// one program of it, and compares it with the file: kDone when they are the same, kDiffer when
// not.
int Verify(const Options& o, const LineTarget& target, int id, Progress& progress) {
  const std::string& path = o.operands[0];
  auto file = std::make_unique<data::PcSide>();
  if (!ReadWholeBackupOperand(path, *file)) return kUsage;
  Session s(target, progress);
  const ops::Outcome connected = s.Connect(id);
  if (!connected.Ok()) return StatusOf(connected);
  const std::size_t firstEvent = s.events().programs.size();
  const std::optional<int> program = o.program;
  const ops::Outcome read = s.Run(
      [program](ops::Desk& d) { return program ? d.ReadProgram(*program) : d.ReadAll(); },
      (program ? FormatNumber("Reading program %02d of ", *program) : std::string("Reading ")) +
          FormatNumber("ID %02d", id));
  SayWhatTheReadsMet(s, firstEvent, false);
  SayWhereTheReadStopped(s, read, FormatNumber("the read of ID %02d", id), "nothing was compared");
  if (!read.Ok()) return Finish(s, StatusOf(read));
  const std::vector<data::Difference> differences =
      program ? data::CompareProgram(s.desk().Read(), *file, *program)
              : data::CompareSides(s.desk().Read(), *file);
  const LineOutput out = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
  if (o.json) {
    const std::string processor =
        "{\"port\": " + JsonPath(target.Describe()) + ", \"id\": " + std::to_string(id) +
        (program ? ", \"program\": " + std::to_string(*program) : std::string()) + "}";
    PrintComparisonJson(processor, JsonPath(path), differences, out);
  } else if (program) {
    PrintProgramComparisonText(*program, differences, out);
  } else {
    PrintComparisonText(differences, out);
  }
  std::fflush(stdout);
  return Finish(s, differences.empty() ? kDone : kDiffer);
}

// --- backup ---

// Set by the first back-up whose file met a full disk: every further one would download a whole
// processor only to fail the same way, so backup --all-ids stops there, on every line.
std::atomic<bool> diskFull{false};

bool NoSpaceLeft(const ops::Outcome& o) {
  const std::string_view full = std::strerror(ENOSPC);
  return o.end == ops::End::Failed && o.step == ops::Step::File && o.text.ends_with(full);
}

// Connected to `id`: "Back up (all) >>" into `path`, then the goodbye.
int BackUp(Session& s, int id, const std::string& path) {
  const ops::Outcome connected = s.Connect(id);
  if (!connected.Ok()) return StatusOf(connected);
  s.answers().saveTo = path;
  const std::size_t firstEvent = s.events().programs.size();
  const ops::Outcome o =
      s.Run([](ops::Desk& d) { return d.BackUpAll(); }, FormatNumber("Backing up ID %02d", id));
  s.answers().saveTo.clear();
  SayWhatTheReadsMet(s, firstEvent);
  if (o.path != path) {
    SayWhereTheReadStopped(s, o, FormatNumber("the back-up of ID %02d", id), "no file was written");
  }
  if (NoSpaceLeft(o)) diskFull = true;
  int status = StatusOf(o);
  if (status == kDone && o.path != path) {
    s.Say(FormatNumber("the back-up of ID %02d ended without its file", id));
    status = kFailed;
  }
  return Finish(s, status);
}

int BackUpOne(const Options& o, const LineTarget& target, int id, Progress& progress) {
  const std::string& path = o.operands[0];
  if (auto problem = CannotReplace(path)) {
    out::Message("d700bk-cli: " + *problem + "\n");
    return kUsage;
  }
  Session s(target, progress);
  return BackUp(s, id, path);
}

// Every processor that answers on the line into DIR/<prefix>ID-nn.kxb.
// Every ID named with --ids that answered on none of the lines has no backup: it is named, and it
// fails the run.
int SayWhoDidNotAnswer(const Options& o, const std::vector<int>& answered, Progress& progress) {
  int status = kDone;
  // A stopped scan has said which IDs it did not ask.
  if (StopSignal() != 0) return status;
  for (int id : o.ids) {
    if (std::find(answered.begin(), answered.end(), id) != answered.end()) continue;
    progress.Warn(FormatNumber("d700bk-cli: ID %02d did not answer: it is not backed up", id));
    status = kFailed;
  }
  return status;
}

// With `answered` (one line of several), the IDs that answered go there and the IDs that did not
// are left to the caller, who knows what the other lines found.
int BackUpAllIds(const Options& o, const LineTarget& target, Progress& progress,
                 const std::string& prefix, std::vector<int>* answered = nullptr) {
  std::string folder = o.operands[0];
  if (auto problem = CannotBackUpInto(folder, prefix, IdsToScan(o))) {
    out::Message("d700bk-cli: " + *problem + "\n");
    return kUsage;
  }
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  Session s(target, progress);
  const ScanResult scan = ScanLine(s, o);
  int status = scan.status;
  std::vector<int> found;
  for (const ops::ScanFound& f : scan.found) found.push_back(f.id);
  if (answered != nullptr) {
    *answered = found;
  } else {
    status = Then(status, SayWhoDidNotAnswer(o, found, progress));
  }
  int backedUp = 0;
  for (const ops::ScanFound& f : scan.found) {
    if (StopSignal() != 0) break;
    if (diskFull) {
      s.Say("the disk is full: no further processor is backed up");
      status = Then(status, kUsage);
      break;
    }
    s.Note("found " + ScanLineText(f));
    const std::string path = BackupPathIn(folder, prefix, f.id);
    // One processor that fails does not keep the others from being backed up.
    const int one = BackUp(s, f.id, path);
    if (one == kDone) ++backedUp;
    status = Then(status, one);
  }
  const std::size_t asked = o.ids.empty() || answered != nullptr ? scan.found.size() : o.ids.size();
  if (asked > 0) {
    s.Note(std::to_string(backedUp) + " of " + std::to_string(asked) +
           " processors backed up into " + folder);
  }
  return status;
}

// --- save-program ---

int SaveProgram(const Options& o, const LineTarget& target, int id, Progress& progress) {
  int program = 0;
  ParseNumber(o.operands[0], 2, 50, program);
  const std::string& path = o.operands[1];
  if (auto problem = CannotReplace(path)) {
    out::Message("d700bk-cli: " + *problem + "\n");
    return kUsage;
  }
  Session s(target, progress);
  const ops::Outcome connected = s.Connect(id);
  if (!connected.Ok()) return StatusOf(connected);
  s.answers().saveTo = path;
  const ops::Outcome saved = s.Run([program](ops::Desk& d) { return d.SaveProgram(program); });
  s.answers().saveTo.clear();
  int status = StatusOf(saved);
  if (saved.end == ops::End::Refused) {
    s.Say(FormatNumber("program %02d is not used on the processor", program));
  } else if (status == kDone && saved.path != path) {
    s.Say(FormatNumber("program %02d was not saved", program));
    status = kFailed;
  }
  return Finish(s, status);
}

// --- restore ---

// Whether `a` and `b` name one file, after links: the same name, or the same device and inode.
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The file restore's snapshot goes into, settled before the first frame: `snapshot` is empty for
// none. kUsage, said, when no snapshot can be written there: a snapshot never replaces a file,
// least of all the one being restored.
int SnapshotFile(const Options& o, const LineTarget& target, int id, std::string& snapshot) {
  snapshot.clear();
  if (o.noSnapshot || o.dryRun) return kDone;
  const std::string& restored = o.operands[0];
  std::string problem;
  if (o.snapshot) {
    snapshot = *o.snapshot;
  } else {
    const std::string folder = app::SnapshotFolder();
    if (app::MakeFoldersFor(folder + "/", problem)) {
      const std::string line =
          target.devicePath.empty() ? std::to_string(target.comPort) : target.devicePath;
      snapshot = app::FreeSnapshotPath(folder, LineName(line), id, std::time(nullptr));
    }
  }
  if (problem.empty() && SameFile(snapshot, restored)) {
    problem = snapshot + ": is the file being restored (a snapshot never replaces a file)";
  } else if (problem.empty()) {
    problem = app::CannotWriteSnapshot(snapshot).value_or("");
  }
  if (problem.empty()) return kDone;
  out::Message("d700bk-cli: no snapshot: " + problem +
               ": the restore was not begun (--no-snapshot restores without)\n");
  return kUsage;
}

int Restore(const Options& o, const LineTarget& target, int id, Progress& progress) {
  const std::string& path = o.operands[0];
  // A snapshot that cannot be written would stop the restore after the list read; said at once.
  std::string snapshot;
  if (const int settled = SnapshotFile(o, target, id, snapshot); settled != kDone) return settled;
  Session s(target, progress);
  if (const Status opened = s.OpenBackupFile(path); opened != kDone) return opened;
  if (const std::string shortInfo = ShortDeviceInfoText(path, s.state().pc); !shortInfo.empty()) {
    s.Say(shortInfo);
  }
  const ops::Outcome connected = s.Connect(id);
  if (!connected.Ok()) {
    if (StopSignal() != 0) s.Say("stopped before the restore began: nothing was written");
    return StatusOf(connected);
  }

  Answers& answers = s.answers();
  answers.deleteFree = o.deleteFree;
  answers.protectedPrograms = o.protectedPrograms;
  if (o.dryRun) return Finish(s, DryRun(s, o));

  const std::size_t firstEvent = s.events().programs.size();
  const ops::Outcome done = s.Run(
      [&snapshot](ops::Desk& d) {
        return snapshot.empty() ? d.RestoreAll() : d.RestoreAll(snapshot);
      },
      FormatNumber("Restoring into ID %02d", id));
  SayWhatTheReadsMet(s, firstEvent);
  // Stopped or failed in its snapshot: nothing was written, and there is no snapshot to name.
  if (done.step == ops::Step::Snapshot) return Finish(s, StatusOf(done));
  if (!s.desk().SnapshotWritten().empty()) {
    s.Note("what ID " + FormatNumber("%02d", id) + " held before is in the snapshot " +
           s.desk().SnapshotWritten() + " (restore it to undo)");
  }
  int status = StatusOf(done);
  SayWhatTheRestoreDid(s, done);
  if (StopSignal() != 0) {
    s.Say("stopped: these programs are now on the processor from " + path + ": " +
          Programs(ProgramsWith(s.events().programs, ops::ProgramEvent::Kind::Written)));
  } else if (done.end == ops::End::Cancelled && answers.stoppedAt >= 0) {
    s.Say(FormatNumber("the restore stopped at protected program %02d (--protected=stop)",
                       answers.stoppedAt));
  } else if (done.end == ops::End::Refused) {
    s.Say("the restore did not begin");
  }
  SayWhatTheRestoreLeft(s, done, target, id);
  return Finish(s, status);
}

// --- store ---

int Store(const Options& o, const LineTarget& target, int id, Progress& progress) {
  const std::string& path = o.operands[0];
  int program = 0;
  ParseNumber(o.operands[1], 0, 50, program);
  const bool asNew = o.operands[2] == "new";
  int slot = 0;  // 0 for "New"
  if (!asNew) ParseNumber(o.operands[2], 1, 50, slot);

  Session s(target, progress);
  if (const Status opened = s.OpenBackupFile(path); opened != kDone) return opened;
  if (!s.state().pc.Used(program)) {
    s.Say(FormatNumber("program %02d is not in ", program) + path);
    return kUsage;
  }
  const ops::Outcome connected = s.Connect(id);
  if (!connected.Ok()) return StatusOf(connected);
  s.answers().replace = o.replace;
  s.Note("Store (1): program " + FormatNumber("%02d", program) + " into " +
         (slot == 0 ? std::string("a new slot") : FormatNumber("slot %02d", slot)));
  const ops::Outcome stored =
      s.Run([program, slot](ops::Desk& d) { return d.Store(program, slot); });
  int status = StatusOf(stored);
  if (stored.end == ops::End::Cancelled) {
    s.Say(FormatNumber("slot %02d holds a program: --replace replaces it", slot));
  }
  return Finish(s, status);
}

// --- several lines at once ---

struct LineRun {
  std::string port;  // as given
  std::string name;  // LineName, made unique among the lines
  LineTarget target;
  int status = kFailed;
  std::vector<std::string> out;
  std::vector<int> answered;  // backup --all-ids: the IDs that answered on this line
};

// scan or backup --all-ids on every --port at once, each line in a thread of its own with its own
// session (host, main dialog, device): the processors of one line are still asked one after the
// other, as they share it. What a line prints begins with its name; the results come out in the
// order of the ports once every line is done, and the status is that of the first line that
// failed.
int RunOnEveryLine(const Options& o, Progress& progress) {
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
      out::Message("d700bk-cli: " + error + "\n");
      return kUsage;
    }
  }
  for (const LineRun& run : runs) {
    if (o.command != "backup") break;
    if (auto problem = CannotBackUpInto(o.operands[0], run.name + "_", IdsToScan(o))) {
      out::Message("d700bk-cli: " + *problem + "\n");
      return kUsage;
    }
  }

  std::vector<std::thread> workers;
  for (LineRun& run : runs) {
    workers.emplace_back([&o, &run, &all = progress] {
      Progress progress = all.ForLine("[" + run.name + "] ");
      try {
        run.status = o.command == "scan"
                         ? Scan(o, run.target, progress,
                                [&run](const std::string& line) { run.out.push_back(line); })
                         : BackUpAllIds(o, run.target, progress, run.name + "_", &run.answered);
      } catch (const headless::Stuck& stuck) {
        progress.Warn(std::string("d700bk-cli: ") + stuck.what());
        run.status = kFailed;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  int status = kDone;
  for (const LineRun& run : runs) {
    for (const std::string& line : run.out) {
      ToStandardOutput(o.json ? line : run.port + "  " + line);
    }
    const std::string said = "d700bk-cli: " + run.port +
                             (run.status == kDone ? ": done" : ": failed") +
                             (o.command == "backup" ? " (files " + run.name + "_ID-nn.kxb)" : "");
    run.status == kDone ? progress.Print(said) : progress.Warn(said);
    status = Then(status, run.status);
  }
  if (o.command == "backup") {
    std::vector<int> answered;
    for (const LineRun& run : runs) {
      answered.insert(answered.end(), run.answered.begin(), run.answered.end());
    }
    status = Then(status, SayWhoDidNotAnswer(o, answered, progress));
  }
  return status;
}

// --- the table of commands ---

// Where a command works: on files only, with one processor, or on every ID of a line (and then on
// several lines at once).
enum class Line { None, One, Every };

// A way of writing a command, as --help lists it, and what --help says of it (lines ending in
// "\n").
struct Form {
  const char* usage;
  const char* help;
};

struct Command {
  const char* word;  // as typed
  bool allIds;       // the form with --all-ids (backup)
  Line line;
  unsigned options;  // the Owned options it takes
  // Its operands and the values of its options; the error text when they do not fit.
  std::optional<std::string> (*check)(const Options&);
  int (*run)(const Options&, Progress&);
  Form forms[2];  // in --help; the second may be empty
};

std::optional<std::string> Operands(const Options& o, std::size_t wanted, const char* form) {
  if (o.operands.size() != wanted) return "usage: d700bk-cli " + std::string(form);
  return std::nullopt;
}

std::optional<std::string> CheckSaveProgram(const Options& o) {
  if (auto e = Operands(o, 2, "save-program N FILE.kxd")) return e;
  int program = 0;
  // Programs 00 and 01 are written as a file with the header alone: nothing to keep.
  if (!ParseNumber(o.operands[0], 2, 50, program)) {
    return "save-program needs a program number from 02 to 50 (a program file holds no data "
           "for the current program 00 or the fixed program 01)";
  }
  return std::nullopt;
}

std::optional<std::string> CheckRestore(const Options& o) {
  if (auto e = Operands(o, 1,
                        "restore FILE.kxb [--delete-free] [--protected=WHAT] [--snapshot FILE | "
                        "--no-snapshot] [--dry-run]")) {
    return e;
  }
  if (o.protectedPrograms == Protected::Ask) {
    return "restore needs --protected=overwrite, skip or stop: there is nobody to answer the \"" +
           std::string(ops::kOverWriteInformation) + "\" question at a protected program";
  }
  return std::nullopt;
}

std::optional<std::string> CheckStore(const Options& o) {
  if (auto e = Operands(o, 3, "store FILE.kxb N SLOT|new [--replace]")) return e;
  int value = 0;
  if (!ParseNumber(o.operands[1], 0, 50, value))
    return "store needs a program number N from 00 to 50";
  if (o.operands[2] != "new" && !ParseNumber(o.operands[2], 1, 50, value)) {
    return "store needs a slot from 01 to 50, or new";
  }
  return std::nullopt;
}

// A command on the line its options name: `run` with the line resolved; several lines at once for
// the commands that take more than one --port.
template <int (*run)(const Options&, const LineTarget&, int, Progress&)>
int OnTheLine(const Options& o, Progress& progress) {
  if (o.ports.size() > 1) return RunOnEveryLine(o, progress);
  LineTarget target;
  int id = 1;
  std::string error;
  const std::optional<std::string> port =
      o.ports.empty() ? std::nullopt : std::optional<std::string>(o.ports[0]);
  if (!ResolveLine(o, port, target, id, error)) {
    out::Message("d700bk-cli: " + error + "\n");
    return kUsage;
  }
  return run(o, target, id, progress);
}

int ScanCommand(const Options& o, const LineTarget& target, int, Progress& progress) {
  return Scan(o, target, progress, ToStandardOutput);
}
int ListCommand(const Options& o, const LineTarget& target, int id, Progress& progress) {
  return List(target, id, o.json, progress);
}
int BackUpAllIdsCommand(const Options& o, const LineTarget& target, int, Progress& progress) {
  return BackUpAllIds(o, target, progress, "");
}
int ShowCommand(const Options& o, Progress&) { return RunShow(o); }
int DiffCommand(const Options& o, Progress&) { return RunDiff(o); }
int ReportCommand(const Options& o, Progress&) { return RunReport(o); }

// In the order --help lists them.
constexpr Command kCommands[] = {
    {"scan",
     false,
     Line::Every,
     kIds | kWait | kJson,
     [](const Options& o) { return Operands(o, 0, "scan [--port P]"); },
     OnTheLine<ScanCommand>,
     {{"scan", "which IDs 01-99 answer on the line, and what each one is\n"}}},
    {"list",
     false,
     Line::One,
     kJson,
     [](const Options& o) { return Operands(o, 0, "list [--port P]"); },
     OnTheLine<ListCommand>,
     {{"list", "the processor's 51 program slots, as the window lists them\n"}}},
    {"backup",
     false,
     Line::One,
     0,
     [](const Options& o) { return Operands(o, 1, "backup FILE.kxb"); },
     OnTheLine<BackUpOne>,
     {{"backup FILE.kxb", "back up all programs of the processor into FILE.kxb\n"}}},
    {"backup",
     true,
     Line::Every,
     kAllIds | kIds | kWait,
     [](const Options& o) { return Operands(o, 1, "backup --all-ids DIR"); },
     OnTheLine<BackUpAllIdsCommand>,
     {{"backup --all-ids DIR", "back up every processor that answers into DIR/ID-nn.kxb\n"}}},
    {"save-program",
     false,
     Line::One,
     0,
     CheckSaveProgram,
     OnTheLine<SaveProgram>,
     {{"save-program N FILE.kxd", "save program N (02-50) of the processor into FILE.kxd\n"}}},
    {"restore",
     false,
     Line::One,
     kDeleteFree | kSnapshot | kNoSnapshot | kDryRun | kProtected,
     CheckRestore,
     OnTheLine<Restore>,
     {{"restore FILE.kxb",
       "restore a backup file into the processor; at the end it names\n"
       "every step that failed, what was not restored and how to\n"
       "undo it from the snapshot\n"}}},
    {"store",
     false,
     Line::One,
     kReplace,
     CheckStore,
     OnTheLine<Store>,
     {{"store FILE.kxb N SLOT|new",
       "store program N of a backup file into slot SLOT (01-50), or\n"
       "as a new program where the processor puts it\n"}}},
    {"verify",
     false,
     Line::One,
     kProgram | kJson,
     [](const Options& o) { return Operands(o, 1, "verify FILE.kxb [--program N] [--json]"); },
     OnTheLine<Verify>,
     {{"verify FILE.kxb [--json]",
       "read the processor (nothing is written, deleted or locked)\n"
       "and compare it with FILE.kxb, as diff compares two files\n"},
      {"verify FILE.kxb --program N", "the same for program N (00-50) alone: only it is read\n"}}},
    {"show",
     false,
     Line::None,
     kJson,
     [](const Options& o) { return Operands(o, 1, "show FILE.kxb [--json]"); },
     ShowCommand,
     {{"show FILE.kxb [--json]", "a backup file's programs, panel lock and device information\n"}}},
    {"diff",
     false,
     Line::None,
     kJson,
     [](const Options& o) { return Operands(o, 2, "diff A.kxb B.kxb [--json]"); },
     DiffCommand,
     {{"diff A.kxb B.kxb [--json]",
       "compare two backup files slot by slot, then panel lock and\n"
       "device information: a line for each program that differs\n"}}},
    {"report",
     false,
     Line::None,
     kMetrics,
     [](const Options& o) { return Operands(o, 1, "report DIR [--metrics FILE]"); },
     ReportCommand,
     {{"report DIR [--metrics FILE]",
       "write DIR/index.html, a page of the nightly back-ups in DIR:\n"
       "each processor's last complete back-up, what changed night\n"
       "by night (as diff compares), the nights that failed\n"}}},
};

// The command `o` names: the form with --all-ids when given and there is one; nullptr for none.
const Command* Find(const Options& o) {
  const Command* found = nullptr;
  for (const Command& c : kCommands) {
    if (o.command != c.word) continue;
    if (c.allIds == o.allIds) return &c;
    if (found == nullptr) found = &c;
  }
  return found;
}

// An option given to a command that does not own it, in the order they are checked: the first
// that is met is said. An owned option of the table (Option::owner) is named by `option` alone,
// and refused with the commands it belongs to; the others are rules of their own.
struct Rule {
  const char* option;
  bool (*given)(const Options&) = nullptr;
  bool (*owns)(const Command&) = nullptr;
  const char* belongsTo = nullptr;  // nullptr: `option` is the whole text
};

constexpr Rule kRules[] = {
    {"--ids"},
    {"--wait"},
    {"--all-ids"},
    {"--delete-free"},
    {"--snapshot"},
    {"--no-snapshot"},
    {"--dry-run"},
    {"--snapshot and --no-snapshot exclude each other",
     [](const Options& o) { return o.snapshot && o.noSnapshot; },
     [](const Command&) { return false; }},
    {"--protected"},
    {"--replace"},
    {"--metrics"},
    {"--program"},
    {"--json"},
    {"--id", [](const Options& o) { return o.id.has_value(); },
     [](const Command& c) { return c.line != Line::Every; },
     "the commands for one processor; a scan asks every ID"},
    {"--port and --id", [](const Options& o) { return o.id.has_value() || !o.ports.empty(); },
     [](const Command& c) { return c.line != Line::None; },
     "the commands that talk to a processor; show, diff and report read files only"},
    {"more than one --port", [](const Options& o) { return o.ports.size() > 1; },
     [](const Command& c) { return c.line == Line::Every; },
     "scan and backup --all-ids, which run on every line at once"},
};

// The owned option a rule names; nullptr for a rule of its own.
const Option* OwnedOption(const Rule& rule) {
  if (rule.given != nullptr) return nullptr;
  return FindOption(rule.option);
}

// Where the lines of a command begin in --help.
constexpr std::size_t kHelpColumn = 29;

constexpr char kHelpHead[] =
    "Usage: d700bk-cli COMMAND [OPERANDS] [OPTIONS]\n"
    "\n"
    "Runs the operations of the KXR-D700 Data Back Up Tool (d700bk) without its window, for\n"
    "scripts: the same connect, program-list read, back-up, restore and store, with the same\n"
    "messages on standard error. What the window would ask is answered by the options.\n"
    "\n"
    "Commands:\n";

constexpr char kHelpTail[] =
    "\n"
    "Progress goes to standard error: a bar on a terminal; otherwise a line when a run begins,\n"
    "at each further tenth of it and at its end.\n"
    "A back-up (and a restore's snapshot, and verify's read) also says there which programs\n"
    "went between the list read and their download (they are not in the backup) and how many\n"
    "programs had to be read twice: a reply after which more characters come (line noise) is\n"
    "read again and taken only when both reads agree, else the back-up fails there.\n"
    "verify and diff compare the device information as a restore sends it (256 characters,\n"
    "padded with blanks); show and restore say when a file's is shorter than 256.\n"
    "Exit status: 0 done (verify, diff: the same); 1 the processor or the line failed, or\n"
    "the operation was not done (the reason is on standard error); 2 a usage error (also a\n"
    "malformed network port), a file that cannot be read or written (a snapshot too; for\n"
    "verify and diff, a file that is cut off), or standard output or standard error that could\n"
    "not be written (a full disk, a closed pipe); 3 verify, diff: they differ; 130 and 143\n"
    "stopped by SIGINT and SIGTERM (the exchange on the line ends, the processor is told\n"
    "goodbye, and the tool says where it stopped; a second SIGINT ends it at once, naming a\n"
    "protection a restore may leave lifted). When a run fails in more than one way, the\n"
    "status is that of the first.\n"
    "\n"
    "COM n leads to the device set by D700BK_COMn or by entry COMn of [COM_PORTS] in the\n"
    "settings file, else to the serial devices found (USB adapters first). Settings file:\n"
    "$XDG_CONFIG_HOME/d700bk.INI (default ~/.config/d700bk.INI), the window tool's; it is only\n"
    "read here.\n";

std::string BuildUsageText() {
  std::string text = kHelpHead;
  for (const Command& c : kCommands) {
    for (const Form& form : c.forms) {
      if (form.usage != nullptr) text += HelpEntry(form.usage, form.help, kHelpColumn);
    }
  }
  return text + "\nOptions:\n" + OptionsHelp() + kHelpTail;
}

// Whether `word` stands in `text` as a word of its own: not as the beginning of a longer option
// or command ("--id" in "--ids").
bool Names(const std::string& text, const std::string& word) {
  auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-'; };
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !part(text[at - 1])) && (end == text.size() || !part(text[end]))) return true;
  }
  return false;
}

// The first command of the table without its checks, its run function or its lines in --help.
std::optional<std::string> CommandWithoutItsFunctions() {
  for (const Command& c : kCommands) {
    if (c.check == nullptr || c.run == nullptr) {
      return "command " + std::string(c.word) + " has no run function";
    }
    if (c.forms[0].usage == nullptr || !Names(c.forms[0].usage, c.word)) {
      return "command " + std::string(c.word) + " is not in --help";
    }
  }
  return std::nullopt;
}

}  // namespace

const char* UsageText() {
  static const std::string text = BuildUsageText();
  return text.c_str();
}

std::optional<std::string> TablesDisagree() {
  if (auto command = CommandWithoutItsFunctions()) return command;
  const std::string help = UsageText();
  for (const Option* option = OptionsBegin(); option != OptionsEnd(); ++option) {
    if (!Names(help, option->name))
      return "option " + std::string(option->name) + " is not in --help";
    if (option->owner == 0) continue;
    if (std::none_of(std::begin(kRules), std::end(kRules),
                     [option](const Rule& rule) { return OwnedOption(rule) == option; })) {
      return "option " + std::string(option->name) + " has no place among the checks";
    }
    if (std::none_of(std::begin(kCommands), std::end(kCommands),
                     [option](const Command& c) { return (c.options & option->owner) != 0; })) {
      return "option " + std::string(option->name) + " belongs to no command";
    }
    // Its refusal names every command that owns it.
    for (const Command& c : kCommands) {
      if ((c.options & option->owner) != 0 && !Names(option->belongsTo, c.word)) {
        return "option " + std::string(option->name) + " does not name " + c.word;
      }
    }
  }
  for (const Rule& rule : kRules) {
    const Option* option = OwnedOption(rule);
    if (rule.given == nullptr && (option == nullptr || option->owner == 0)) {
      return "check " + std::string(rule.option) + " names no option that a command owns";
    }
  }
  return std::nullopt;
}

std::optional<std::string> CheckCommand(const Options& o) {
  if (o.command.empty()) return "no command given (see --help)";
  const Command* c = Find(o);
  if (c == nullptr) return "unknown command " + o.command + " (see --help)";
  for (const Rule& rule : kRules) {
    if (const Option* option = OwnedOption(rule)) {
      if (!option->given(o) || (c->options & option->owner) != 0) continue;
      return std::string(option->name) + " belongs to " + option->belongsTo;
    }
    if (!rule.given(o) || rule.owns(*c)) continue;
    if (rule.belongsTo == nullptr) return std::string(rule.option);
    return std::string(rule.option) + " belongs to " + rule.belongsTo;
  }
  for (std::size_t i = 0; i < o.ports.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (o.ports[i] == o.ports[j]) return "--port " + o.ports[i] + " is given twice";
    }
  }
  return c->check(o);
}

int RunCommand(const Options& o, Progress& progress) {
  const Command* c = Find(o);
  if (c == nullptr) {
    out::Message("d700bk-cli: unknown command " + o.command + "\n");
    return kUsage;
  }
  const int status = c->run(o, progress);
  if (const int signal = StopSignal(); signal != 0) {
    progress.Warn(std::string("d700bk-cli: stopped by ") +
                  (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    return StoppedStatus(signal);
  }
  return status;
}

}  // namespace cli
