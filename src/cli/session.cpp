#include "cli/session.h"

#include <algorithm>
#include <vector>

#include "app/settings.h"
#include "ops/connect_dlg.h"
#include "ops/download.h"
#include "ops/link_session.h"
#include "ops/restore.h"
#include "platform/profile/file.h"
#include "platform/serial/com_port_path.h"
#include "res/resource.h"

namespace cli {

namespace {

namespace idc = app::idc;

// A single wait longer than this means the line is in a state no operation gets out of.
constexpr int64_t kWaitLimitMs = 30 * 60 * 1000;

// The texts of the boxes that say a file could not be read or written, not that the processor
// or the line failed.
bool IsFileProblem(const std::string& text) {
  for (const char* fragment : {"This file could not be written.", "Not KXR-D700 DATA BACK UP file.",
                               "File not found!", "This file is incomplete"}) {
    if (text.find(fragment) != std::string::npos) return true;
  }
  return false;
}

std::string SettingsPath() { return profile::DefaultPath("d700bk"); }

}  // namespace

std::string LineTarget::Describe() const {
  return devicePath.empty() ? "COM " + std::to_string(comPort) : devicePath;
}

bool ResolveLine(const Options& options, const std::optional<std::string>& port, LineTarget& target,
                 int& id, std::string& error) {
  // The window tool's last confirmed choice, as its Connect dialog would preselect it.
  const profile::File file(SettingsPath());
  app::ProcessState saved;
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
    } else {
      // A device of its own is reached as COM 1, the way ./run.sh --port points COM 1 at it.
      target.comPort = 1;
      target.devicePath = p;
    }
  }
  if (options.id) id = *options.id;
  return true;
}

std::function<std::pair<int, int>()> FromStart(std::function<bool()> running,
                                               std::function<std::pair<int, int>()> count) {
  return [running = std::move(running), count = std::move(count),
          started = false]() mutable -> std::pair<int, int> {
    started = started || running();
    return started ? count() : std::pair(0, 0);
  };
}

Session::Session(LineTarget target, Progress& progress)
    : target_(std::move(target)), progress_(progress) {
  state_.profilePath = SettingsPath();
  host_.SetWaitLimitMs(kWaitLimitMs);
  host_.SetMessageSink([this](const headless::MessageRecord& m) {
    std::string text = m.text;
    if (m.IsQuestion()) text += m.answer == win::IDOK ? "\n  -> OK" : "\n  -> Cancel";
    m.IsFailure() ? progress_.Warn(text) : progress_.Print(text);
  });
  // The user named the file on the command line: replacing it is what was asked for.
  host_.AnswerMessages("This file already exists.", win::IDOK);

  // Where COM n leads, read again at every open, as the window tool does (src/main.cpp).
  const std::string devicePath = target_.devicePath;
  const std::string settings = state_.profilePath;
  const serial::ComPortSources ports{
      [settings](int n) {
        return profile::File(settings).GetProfileString("COM_PORTS", "COM" + std::to_string(n), "");
      },
      profile::ProcessEnvironment(),
  };
  app::MainDialogServices services{
      device_,
      [devicePath, ports](int n) {
        return devicePath.empty() ? serial::ComPortPath(n, ports) : devicePath;
      },
      {},
      {},
      [devicePath, ports](int n) {
        if (!devicePath.empty()) return n == 1 ? devicePath : std::string();
        const std::vector<serial::ComPort> list = serial::ListComPorts(ports);
        return n >= 1 && n <= static_cast<int>(list.size()) ? list[n - 1].label : std::string();
      },
      &answers_,
  };
  main_ = std::make_unique<app::CBackupDlg>(host_, state_, std::move(services));
  host_.Open(*main_);
  if (target_.fast) main_->engine.SetTiming(devlink::kFastTiming);
}

// --- the command's answers ---

bool Answers::Said(const std::string& question, bool yes) {
  progress_.Print(question + (yes ? "\n  -> OK" : "\n  -> Cancel"));
  return yes;
}

bool Answers::ConfirmBackUpAll() { return Said(ops::kBackUpAllNotice, true); }

bool Answers::ConfirmRestore() { return Said(ops::kRestoreNotice, true); }

bool Answers::ConfirmDelete() { return Said(ops::kDeleteQuestion, deleteFree); }

int Answers::AskOverwrite(int slot, const std::string& name) {
  const char* said = "cancel";
  int answer = ops::choice::kCancel;
  switch (protectedPrograms) {
    case Protected::Overwrite:
      said = "overwrite all";
      answer = ops::choice::kOverwriteAll;
      break;
    case Protected::Skip:
      said = "skip";
      answer = ops::choice::kSkip;
      break;
    case Protected::Stop:
    case Protected::Ask:
      stoppedAt = slot;
      break;
  }
  progress_.Print("d700bk-cli: Over Write information: " +
                  ops::FormatNumber("Overwrite data No.      [ %02d ]", slot) +
                  "  Overwrite data Name [ " + name + " ]\n  -> " + said);
  return answer;
}

Session::~Session() {
  try {
    // A command that ended early still says goodbye to the processor it was connected to.
    Disconnect();
  } catch (const headless::Stuck&) {
  }
  host_.Close(*main_);
  main_.reset();
}

void Session::Say(const std::string& text) { progress_.Warn("d700bk-cli: " + text); }

Status Session::Outcome(std::size_t mark) const {
  const auto& messages = host_.Messages();
  for (std::size_t i = mark; i < messages.size(); ++i) {
    if (messages[i].IsFailure()) return IsFileProblem(messages[i].text) ? kUsage : kFailed;
  }
  return kDone;
}

bool Session::Shown(std::size_t mark, const std::string& text, bool prefix) const {
  const auto& messages = host_.Messages();
  for (std::size_t i = mark; i < messages.size(); ++i) {
    if (prefix ? messages[i].text.rfind(text, 0) == 0 : messages[i].text == text) return true;
  }
  return false;
}

void Session::Follow(const std::string& label, Count count, const std::function<void()>& body) {
  struct Reset {
    Session& s;
    ~Reset() {
      s.host_.SetTickObserver({});
      s.progress_.Clear();
    }
  } reset{*this};
  if (count) {
    host_.SetTickObserver([this, label, count] {
      const auto [done, total] = count();
      if (total > 0) progress_.Show(label, done, total);
    });
  }
  body();
}

void Session::WaitUntilIdle(const std::string& what, const std::string& label, Count count) {
  Follow(label, std::move(count), [this, &what] {
    host_.RunUntil([this] { return !host_.AnyTimer() && !main_->guard.Busy(); }, what);
  });
}

void Session::PressAndWait(win::Control& control, const std::string& label, Count count) {
  control.UserClick();
  WaitUntilIdle("the window to come to rest after \"" + control.GetWindowText() + "\"", label,
                std::move(count));
}

bool Session::Connect(int id) {
  const std::size_t mark = Mark();
  win::Control& connect = main_->Item(idc::Connect);
  if (!connect.IsWindowEnabled()) return false;
  const int portIndex = target_.comPort - 1;
  host_.OnDialog(res::IDD_CONNECT, [portIndex, id](win::CDialog& d) {
    d.Item(ops::connect_id::PortCombo).UserChoose(portIndex);
    d.Item(ops::connect_id::IdList).UserClickLine(id - 1);
    d.Item(win::IDOK).UserClick();
    return true;
  });
  // The list read's own cursor, the slot it asks for next, once the handshake is over.
  PressAndWait(connect, "Reading the program list",
               FromStart([this] { return state_.CurrentDeviceId != 0 && main_->guard.Busy(); },
                         [this] { return std::pair(main_->currentProgram, data::kProgramCount); }));
  return state_.CurrentDeviceId == id &&
         main_->Item(idc::DeviceList).GetCount() == data::kProgramCount && Outcome(mark) == kDone;
}

bool Session::Disconnect() {
  if (state_.CurrentDeviceId == 0) return true;
  const std::size_t mark = Mark();
  host_.OnDialog(res::IDD_DISCONNECT, [](win::CDialog& d) {
    d.Item(win::IDOK).UserClick();
    return true;
  });
  PressAndWait(main_->Item(idc::Disconnect));
  return state_.CurrentDeviceId == 0 && Outcome(mark) == kDone;
}

bool Session::OpenBackupFile(const std::string& path) {
  const std::size_t mark = Mark();
  host_.SetFileAnswer(path);
  PressAndWait(main_->Item(idc::FileOpen));
  host_.SetFileAnswer(std::nullopt);
  return state_.pc.loaded && state_.pc.Complete() && Outcome(mark) == kDone;
}

}  // namespace cli
