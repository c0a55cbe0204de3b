// Shared pieces of the Qt host tests: the one QApplication of the process, a dialog that runs a
// probe once its window is up, a deadline so that a broken event path fails instead of hanging,
// and d700sim as a separate process with the means to find the windows it leads to.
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
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/qt_host.h"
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
  explicit Simulator(const std::string& link, const std::string& log) {
    const std::string binary = D700BK_BUILD_DIR "/d700sim";
    std::vector<std::string> args = {binary, "--link", link, "--log", log};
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

}  // namespace guitest
