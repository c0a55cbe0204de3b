// Shared pieces of the Qt host tests: the one QApplication of the process, a dialog that runs a
// probe once its window is up, and a deadline so that a broken event path fails instead of hanging.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>
#include <string>

#include "platform/qt/qt_host.h"
#include "platform/win/dialog.h"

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

}  // namespace guitest
