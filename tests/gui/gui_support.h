// Shared pieces of the Qt host tests: the one QApplication of the process, a dialog that runs a
// probe once its window is up, a deadline so that a broken event path fails instead of hanging,
// d700sim as a separate process with the means to find the windows it leads to, and the person at
// the desk as a list of steps, with the steps every session over the terminal shares.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/backup_dlg.h"
#include "app/process_state.h"
#include "platform/profile/file.h"
#include "platform/qt/qt_host.h"
#include "platform/serial/com_port_path.h"
#include "platform/serial/posix_device.h"
#include "platform/win/dialog.h"

extern char** environ;

namespace guitest {

// Qt allows one application object per process, and it must outlive every widget. It is never
// destroyed: tearing it down among the exit handlers would run after Qt's own statics are gone.
inline QApplication& App() {
  static int argc = 1;
  static char name[] = "test_gui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A plain dialog that calls `probe` from the event loop once its run has started, and records
// what the framework routes to it.
class ProbeDialog : public win::CDialog {
 public:
  ProbeDialog(qt::QtHost& host, const win::DialogTemplate& tmpl) : CDialog(host, tmpl) {}

  std::function<void(ProbeDialog&)> init;   // in OnInitDialog, after the base
  std::function<void(ProbeDialog&)> probe;  // once, from the loop
  std::function<void(int)> timer;           // every other timer tick
  bool passOkCancelClose = true;            // false: only record them
  int oks = 0, cancels = 0, closes = 0;
  std::vector<unsigned> sysCommands;

  win::BOOL OnInitDialog() override {
    const win::BOOL r = CDialog::OnInitDialog();
    if (init) init(*this);
    SetTimer(kProbeTimer, 0);
    return r;
  }
  void OnTimer(int id) override {
    if (id == kProbeTimer) {
      KillTimer(kProbeTimer);
      if (probe) probe(*this);
      return;
    }
    if (timer) timer(id);
  }
  void OnOK() override {
    ++oks;
    if (passOkCancelClose) CDialog::OnOK();
  }
  void OnCancel() override {
    ++cancels;
    if (passOkCancelClose) CDialog::OnCancel();
  }
  void OnClose() override {
    ++closes;
    if (passOkCancelClose) CDialog::OnClose();
  }
  void OnSysCommand(unsigned command, long param) override {
    sysCommands.push_back(command);
    CDialog::OnSysCommand(command, param);
  }

  static constexpr int kProbeTimer = 9999;
};

// Ends every open run with a failure if the test has not finished by then.
class Deadline {
 public:
  explicit Deadline(int ms = 20000) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [] {
      ADD_FAILURE() << "the GUI test did not finish in time";
      QCoreApplication::exit(1);
      std::abort();
    });
    timer_.start(ms);
  }

 private:
  QTimer timer_;
};

// d700sim on a pseudo-terminal reached through `link`, logging every frame it receives to `log`;
// stopped (and its link removed) on scope exit.
class Simulator {
 public:
  Simulator(const std::string& link, const std::string& log,
            const std::vector<std::string>& options = {}) {
    const std::string binary = D700BK_BUILD_DIR "/d700sim";
    std::vector<std::string> args = {binary, "--link", link, "--log", log};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, binary.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Simulator() { Stop(); }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// The commands the simulator heard, in order, from its frame log.
inline std::vector<std::string> CommandsHeard(const std::string& logPath) {
  std::ifstream log(logPath);
  std::vector<std::string> commands;
  for (std::string line; std::getline(log, line);) {
    if (line.size() < 41) continue;
    commands.push_back(line.substr(41, line.find(' ', 41) - 41));
  }
  return commands;
}

inline bool WaitForPath(const std::string& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  struct stat st {};
  while (stat(path.c_str(), &st) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QTest::qWait(20);
  }
  return true;
}

// The far side of a session at the desk: a folder of the test's own (removed afterwards), d700sim
// serving a terminal linked at <folder>/com1 and logging to <folder>/frames.log, and what the main
// dialog needs to reach it as COM 1, the way ./run.sh points COM 1 there.
// How fast the line and the tool go. A session that looks at what the tool does, not at how it is
// paced, runs the simulator's line at 1 Mbaud (the terminal ignores the speed the tool sets) and
// the tool at line speed (Fast=1 in [EXCHANGE]): the same frames, without the pauses.
enum class Pace {
  Real,  // 19200 baud and the tool's own pauses, as at the desk
  Fast,
};

class PtyLine {
 public:
  explicit PtyLine(const std::string& prefix = "d700bk-gui", Pace pace = Pace::Fast)
      : dir(MakeFolder(prefix)),
        link(dir + "/com1"),
        frames(dir + "/frames.log"),
        sim(link, frames,
            pace == Pace::Fast ? std::vector<std::string>{"--baud", "1000000"}
                               : std::vector<std::string>{}) {
    state.profilePath = dir + "/d700bk.INI";
    if (pace == Pace::Fast) std::ofstream(state.profilePath) << "[EXCHANGE]\nFast=1\n";
  }
  ~PtyLine() {
    sim.Stop();
    std::filesystem::remove_all(dir);
  }
  // The simulator has started and its link is there.
  bool Ready() { return sim.Started() && WaitForPath(link, std::chrono::seconds(10)); }
  // COM 1 leads to the simulator; the other numbers as the tool maps them.
  app::MainDialogServices Services() {
    const profile::EnvLookup env = [this](const std::string& var) -> std::optional<std::string> {
      if (var == "D700BK_COM1") return link;
      return std::nullopt;
    };
    return Services([env](int n) { return serial::ComPortPath(n, nullptr, env); });
  }
  app::MainDialogServices Services(devlink::CSerialPort::PortPath path) {
    return {device, std::move(path), [this] { return dir; }, {}};
  }

  const std::string dir;
  const std::string link;
  const std::string frames;
  Simulator sim;
  app::ProcessState state;
  serial::PosixDevice device;

 private:
  static std::string MakeFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
};

inline QWidget* TopLevelTitled(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowTitle() == title) return w;
  }
  return nullptr;
}

inline QPushButton* ButtonIn(QWidget* window, const QString& text) {
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// Clicks `w` with the mouse, as a person would, from the event loop: a click that opens a modal
// run runs that run inside the click, and inside a QTimer's own tick Qt would never deliver that
// timer again.
inline void PostClick(QWidget* w) {
  QTimer::singleShot(0, w, [w] { QTest::mouseClick(w, Qt::LeftButton); });
}

// The message box on top, when its text contains `text`; nullptr otherwise.
inline QMessageBox* MessageBoxShowing(const std::string& text) {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || qt::QtHost::FromQt(box->text()).find(text) == std::string::npos) {
    return nullptr;
  }
  return box;
}

// Clicks `button` of the message box on top when its text contains `text`. False, and nothing
// clicked, while no such box is up (or it has no such button).
inline bool AnswerMessageBox(const std::string& text,
                             QMessageBox::StandardButton button = QMessageBox::Ok) {
  QMessageBox* box = MessageBoxShowing(text);
  if (box == nullptr || box->button(button) == nullptr) return false;
  PostClick(box->button(button));
  return true;
}

// The person at the desk: steps tried in order on every 20 ms tick, each until it reports itself
// done, one step a tick, so that each waits for what the screen shows. Past the deadline, or on
// Fail, the test fails naming the step it was at and aborts: a nested modal run cannot be unwound
// from a tick. A step clicks and types as a person would, and a click that opens a modal run is
// posted (PostClick), so that the run does not run inside the tick, which Qt would then never
// deliver again.
class Desk {
 public:
  struct Step {
    std::string name;
    std::function<bool()> done;  // acts once ready and then returns true
  };

  // `beforeAbort` runs before the abort (to stop the simulator); `detail` adds to the failure.
  Desk(std::chrono::seconds limit, std::function<void()> beforeAbort,
       std::function<std::string()> detail = {})
      : limit_(limit), beforeAbort_(std::move(beforeAbort)), detail_(std::move(detail)) {}

  Desk& Then(std::string name, std::function<bool()> done) {
    steps_.push_back({std::move(name), std::move(done)});
    return *this;
  }
  Desk& Then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  Desk& Then(const std::vector<Step>& steps) {
    steps_.insert(steps_.end(), steps.begin(), steps.end());
    return *this;
  }

  // Runs `run` (a modal run) with the steps ticking beside it.
  void Run(const std::function<void()>& run) {
    const auto deadline = std::chrono::steady_clock::now() + limit_;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [this, deadline] {
      if (std::chrono::steady_clock::now() > deadline) Fail("stuck");
      if (next_ < steps_.size() && steps_[next_].done()) ++next_;
    });
    timer.start(20);
    run();
    timer.stop();
  }

  [[noreturn]] void Fail(const std::string& what) {
    std::string detail = detail_ ? detail_() : std::string();
    ADD_FAILURE() << what << " at " << Where() << detail;
    if (beforeAbort_) beforeAbort_();
    std::abort();
  }

  bool Done() const { return next_ == steps_.size(); }
  // "step N: <name>" of the step not yet done, or "the end".
  std::string Where() const {
    if (Done()) return "the end";
    return "step " + std::to_string(next_ + 1) + ": " + steps_[next_].name;
  }

 private:
  std::chrono::seconds limit_;
  std::function<void()> beforeAbort_;
  std::function<std::string()> detail_;
  std::vector<Step> steps_;
  size_t next_ = 0;
};

// A step that does `act` once `ready` holds.
inline Desk::Step When(std::string name, std::function<bool()> ready, std::function<void()> act) {
  return {std::move(name), [ready = std::move(ready), act = std::move(act)] {
            if (!ready()) return false;
            act();
            return true;
          }};
}

// A step that clicks control `id` of `dlg` once `ready` holds, or at once without it (the
// controls exist once the run has begun).
inline Desk::Step ClickWhen(std::string name, qt::QtHost& host, win::CDialog& dlg, int id,
                            std::function<bool()> ready) {
  return {std::move(name), [&host, &dlg, id, ready = std::move(ready)] {
            if (ready && !ready()) return false;
            PostClick(host.WidgetFor(dlg.Item(id)));
            return true;
          }};
}

// A step that clicks `button` of the window titled `title` once it is up.
inline Desk::Step PressIn(const QString& title, const QString& button) {
  return {"\"" + button.toStdString() + "\" in \"" + title.toStdString() + "\"", [title, button] {
            QWidget* w = TopLevelTitled(title);
            QPushButton* b = w != nullptr ? ButtonIn(w, button) : nullptr;
            if (b == nullptr) return false;
            PostClick(b);
            return true;
          }};
}

// The main window is up and its run has begun.
inline std::function<bool()> MainUp(qt::QtHost& host, app::CBackupDlg& main) {
  return [&host, &main] { return host.WidgetFor(main) != nullptr; };
}

// Connect, once `ready`, and OK in the Connect dialog.
inline std::vector<Desk::Step> ConnectThroughTheDialog(qt::QtHost& host, app::CBackupDlg& main,
                                                       std::function<bool()> ready) {
  return {ClickWhen("press Connect", host, main, app::idc::Connect, std::move(ready)),
          PressIn("Connect", "OK")};
}

// The 51 lines of the processor's list are read, and it can be disconnected.
inline std::function<bool()> DeviceListRead(app::CBackupDlg& main) {
  return [&main] {
    return main.Item(app::idc::DeviceList).GetCount() >= 51 &&
           main.Item(app::idc::Disconnect).IsWindowEnabled();
  };
}

// Disconnect, once `ready` (at once without it), and OK in its confirmation.
inline std::vector<Desk::Step> DisconnectAndConfirm(qt::QtHost& host, app::CBackupDlg& main,
                                                    std::function<bool()> ready = {}) {
  return {ClickWhen("press Disconnect", host, main, app::idc::Disconnect, std::move(ready)),
          PressIn("Disconnect", "OK")};
}

// Exit, once disconnected.
inline Desk::Step ExitOnceDisconnected(qt::QtHost& host, app::CBackupDlg& main) {
  return ClickWhen("press Exit once disconnected", host, main, app::idc::Exit,
                   [&main] { return main.Item(app::idc::Connect).IsWindowEnabled(); });
}

}  // namespace guitest
