#include "cli/session.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "app/settings.h"
#include "cli/backup_operand.h"
#include "cli/signals.h"
#include "data/backup_file.h"
#include "ops/download.h"
#include "ops/link_session.h"
#include "ops/restore.h"
#include "ops/texts.h"
#include "platform/profile/file.h"
#include "platform/serial/com_port_path.h"
#include "platform/serial/network_device.h"

namespace cli {

namespace {

// A single wait longer than this means the line is in a state no operation gets out of.
constexpr int64_t kWaitLimitMs = 30 * 60 * 1000;

std::string SettingsPath() { return profile::DefaultPath("d700bk"); }

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string LineTarget::Describe() const {
  return devicePath.empty() ? "COM " + std::to_string(comPort) : devicePath;
}

bool ResolveLine(const Options& options, const std::optional<std::string>& port, LineTarget& target,
                 int& id, std::string& error) {
  // The window tool's last confirmed choice, as its Connect dialog would preselect it.
  const profile::File file(SettingsPath());
  ops::ProcessState saved;
  app::LoadSettings(file, saved, "/");
  target = LineTarget{};
  target.comPort = saved.SavedComPort >= 1 && saved.SavedComPort <= 4 ? saved.SavedComPort : 1;
  id = saved.SavedDeviceId >= 1 && saved.SavedDeviceId <= 99 ? saved.SavedDeviceId : 1;
  target.fast = options.fast || saved.FastExchange == 1;

  if (port) {
    const std::string& p = *port;
    if (std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      if (!ParseNumber(p, 1, 4, target.comPort)) {
        error = "--port " + p + ": the COM numbers are 1 to 4 (or give a device path)";
        return false;
      }
    } else if (serial::IsNetworkPath(p) && !serial::ParseNetworkPath(p)) {
      // Said before anything is opened: it is how the command was written, not the line.
      error = "--port " + p + ": not a network port (rfc2217://HOST:PORT or socket://HOST:PORT)";
      return false;
    } else {
      // A device of its own is reached as COM 1, the way ./run.sh --port points COM 1 at it.
      target.comPort = 1;
      target.devicePath = p;
    }
  }
  if (options.id) id = *options.id;
  return true;
}

Status StatusOf(const ops::Outcome& outcome) {
  if (outcome.Ok()) return kDone;
  if (outcome.end == ops::End::LineLost) return kFailed;
  // A snapshot that failed names its file when that file was what failed.
  const bool file = outcome.step == ops::Step::File ||
                    (outcome.step == ops::Step::Snapshot && !outcome.path.empty());
  return file ? kUsage : kFailed;
}

// --- the command's answers ---

bool Answers::Said(const std::string& question, bool yes) {
  progress_.Print(question + (yes ? "\n  -> OK" : "\n  -> Cancel"));
  return yes;
}

bool Answers::ConfirmBackUpAll() { return Said(ops::kBackUpAllNotice, true); }

bool Answers::ConfirmRestore() { return Said(ops::kRestoreNotice, true); }

bool Answers::ConfirmDelete() { return Said(ops::kDeleteQuestion, deleteFree); }

int ProtectedAnswer(Protected protectedPrograms) {
  switch (protectedPrograms) {
    case Protected::Overwrite:
      return ops::choice::kOverwriteAll;
    case Protected::Skip:
      return ops::choice::kSkip;
    case Protected::Stop:
    case Protected::Ask:
      break;
  }
  return ops::choice::kCancel;
}

int Answers::Protection(int slot, const std::string& name, const std::string& what) {
  const int answer = ProtectedAnswer(protectedPrograms);
  const char* said = answer == ops::choice::kOverwriteAll ? "overwrite all"
                     : answer == ops::choice::kSkip       ? "skip"
                                                          : "cancel";
  if (answer == ops::choice::kCancel) stoppedAt = slot;
  progress_.Print(std::string("d700bk-cli: ") + what +
                  ops::FormatNumber(ops::kOverwriteDataNumberFormat, slot) +
                  "  Overwrite data Name [ " + name + " ]\n  -> " + said);
  return answer;
}

int Answers::AskOverwrite(int slot, const std::string& name) {
  return Protection(slot, name, std::string(ops::kOverWriteInformation) + ": ");
}

int Answers::AskDeleteProtected(int slot, const std::string& name) {
  // The same answer as for a protected program the file would overwrite.
  const int answer = Protection(slot, name, "protected, to be deleted: ");
  return answer == ops::choice::kOverwriteAll ? ops::choice::kOverwrite : answer;
}

bool Answers::ConfirmReplaceSlot(int, const std::string&) {
  return Said(ops::kReplaceQuestion, replace);
}

std::optional<ops::Questions::FileChoice> Answers::FileToSave(FileKind) {
  if (saveTo.empty()) return std::nullopt;
  return FileChoice{saveTo, NameOf(saveTo)};
}

bool Answers::ConfirmReplaceFile(const std::string& path) {
  // The user named the file on the command line: replacing it is what was asked for.
  return Said(ops::AlreadyExistsText(path), true);
}

void Events::Program(const ops::ProgramEvent& event) {
  using Kind = ops::ProgramEvent::Kind;
  // One lift at a time is under way or held: from its request to the write, delete or put-back
  // that ends it.
  if (event.kind == Kind::ProtectionLifting) NoteLifted(event.program);
  if (event.kind == Kind::Written || event.kind == Kind::Deleted ||
      event.kind == Kind::ProtectionBack || event.kind == Kind::Skipped ||
      event.kind == Kind::Kept) {
    NoteLifted(-1);
  }
  programs.push_back(event);
}

void Events::Ended(const ops::Outcome& outcome) {
  outcomes.push_back(outcome);
  // What the port says when it would not open comes first, as a warning of its own.
  if (!outcome.portError.empty()) progress_.Warn(outcome.portError);
  if (outcome.text.empty()) return;
  outcome.Ok() ? progress_.Print(outcome.text) : progress_.Warn(outcome.text);
}

// --- the session ---

Session::Session(LineTarget target, Progress& progress)
    : target_(std::move(target)), progress_(progress) {
  state_.profilePath = SettingsPath();
  host_.SetWaitLimitMs(kWaitLimitMs);
  // A box the host shows is said as the outcomes are.
  host_.SetMessageSink([this](const headless::MessageRecord& m) {
    m.IsFailure() ? progress_.Warn(m.text) : progress_.Print(m.text);
  });

  // One connection to a network server for the whole command: a scan and the back-ups after it
  // would otherwise each connect anew, and find the port still held for the one before.
  device_.KeepNetworkConnections(true);
  device_.SetBusyNotice(
      [this](const std::string& text) { progress_.Print("d700bk-cli: " + text); });

  // Where COM n leads, read again at every open, as the window tool does (src/main.cpp).
  const std::string devicePath = target_.devicePath;
  const std::string settings = state_.profilePath;
  const serial::ComPortSources ports{
      [settings](int n) {
        return profile::File(settings).GetProfileString("COM_PORTS", "COM" + std::to_string(n), "");
      },
      profile::ProcessEnvironment(),
  };
  window_ = std::make_unique<ops::DeskLine>(
      host_, [this](bool on) { host_.SetWaitCursor(on); }, device_,
      [devicePath, ports](int n) {
        return devicePath.empty() ? serial::ComPortPath(n, ports) : devicePath;
      },
      state_, answers_, events_);
  window_->view.onProgress = [this](int done, int total, const std::string&) {
    if (total > 0 && !label_.empty()) progress_.Show(label_, done, total);
  };
  if (target_.fast) window_->engine.SetTiming(devlink::kFastTiming);
}

Session::~Session() {
  try {
    // A command that ended early still says goodbye to the processor it was connected to.
    Disconnect();
  } catch (const headless::Stuck&) {
  }
  window_.reset();
}

void Session::Say(const std::string& text) { progress_.Warn("d700bk-cli: " + text); }

void Session::Note(const std::string& text) { progress_.Print("d700bk-cli: " + text); }

ops::Outcome Session::Run(const std::function<bool(ops::Desk&)>& start, const std::string& label,
                          bool stoppable) {
  // Once a stop was asked for, nothing new is begun but the goodbye.
  if (stoppable && StopSignal() != 0) {
    return ops::Ending(ops::End::Cancelled, ops::Step::None, -1, "", 0);
  }
  const std::size_t first = events_.outcomes.size();
  label_ = label;
  struct Reset {
    Session& s;
    ~Reset() {
      s.label_.clear();
      s.progress_.Clear();
    }
  } reset{*this};
  ops::Desk& d = desk();
  if (start(d)) {
    bool stopAsked = false;
    host_.RunUntil(
        [this, &d, &stopAsked, stoppable] {
          if (stoppable && !stopAsked && StopSignal() != 0) {
            stopAsked = true;
            d.Stop();
          }
          return !d.Busy() && !host_.AnyTimer();
        },
        "the run of \"" + label + "\" to end");
  }
  const std::vector<ops::Outcome>& told = events_.outcomes;
  for (std::size_t i = first; i < told.size(); ++i) {
    if (!told[i].Ok()) return told[i];
  }
  // Every call of the desk tells its outcome, also one refused at once.
  if (told.size() == first) throw std::logic_error("the desk told no outcome of the call");
  return told.back();
}

ops::Outcome Session::Connect(int id) {
  const int comPort = target_.comPort;
  ops::Outcome o = Run([comPort, id](ops::Desk& d) { return d.Connect(comPort, id); },
                       "Reading the program list");
  if (o.Ok() && (state_.CurrentDeviceId != id || !window_->seq.deviceSideRead)) {
    o.end = ops::End::Failed;
    o.step = ops::Step::Connect;
  }
  return o;
}

ops::Outcome Session::Disconnect() {
  if (state_.CurrentDeviceId == 0) return {};
  return Run([](ops::Desk& d) { return d.Disconnect(); }, "", false);
}

Status Session::OpenBackupFile(const std::string& path) {
  if (!ReadWholeBackupOperand(path, state_.pc)) return kUsage;
  state_.LastOpenPath = path;
  state_.pc.loaded = true;
  // The PC list shows exactly the file, as after File-Open.
  ops::RenderPcLines(window_->view);
  return kDone;
}

}  // namespace cli
