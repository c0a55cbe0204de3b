// Input as the X server delivers it: xdotool moves the real pointer to a widget's place on the
// screen and clicks there, so a click meets whatever is really on top at that point (a frame that
// swallows it, a box that covers the button) rather than being handed to the widget directly.
// For the tests run on an X server (xvfb-run) with the xcb platform.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <QGuiApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/qt_host.h"
#include "platform/win/dialog.h"
#include "tests/gui/gui_support.h"

extern char** environ;

namespace xinput {

// Runs xdotool with `args` and waits for it; true when it succeeded.
inline bool XDoTool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A left click with the real pointer at the middle of `w` as it stands on the screen.
inline bool XClick(QWidget* w) {
  if (w == nullptr || !w->isVisible()) return false;
  const QPoint at = w->mapToGlobal(w->rect().center());
  return XDoTool(
      {"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
}

// Keys as the X server delivers them to the window that has its input focus, as xdotool names
// them ("Tab", "shift+Tab", "Right", "space"); several keys one after another with blanks between.
inline bool XKey(const std::string& keys) {
  std::vector<std::string> args = {"key", "--delay", "30"};
  for (size_t at = 0; at < keys.size();) {
    const size_t end = std::min(keys.find(' ', at), keys.size());
    if (end > at) args.push_back(keys.substr(at, end - at));
    at = end + 1;
  }
  return XDoTool(args);
}

// A click (or with `clicks` 2 a double click) with the real pointer on line `row` of `list`.
inline bool XClickLine(QListWidget* list, int row, int clicks = 1) {
  if (list == nullptr || list->item(row) == nullptr) return false;
  list->scrollToItem(list->item(row));
  const QRect r = list->visualItemRect(list->item(row));
  const QPoint at = list->viewport()->mapToGlobal(r.center());
  return XDoTool({"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click",
                  "--repeat", std::to_string(clicks), "--delay", "80", "1"});
}
inline bool XDoubleClickLine(QListWidget* list, int row) { return XClickLine(list, row, 2); }

// What the X server shows, saved as <name>.png in the folder D700BK_SCREENSHOTS names (nothing
// without it), for a person to look at.
inline void Screenshot(const std::string& name) {
  const char* dir = std::getenv("D700BK_SCREENSHOTS");
  if (dir == nullptr || *dir == 0) return;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  screen->grabWindow(0).save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The window of `dlg` is on the screen (mapped and exposed).
inline bool Shown(qt::QtHost& host, win::CDialog& dlg) {
  QWidget* w = host.WidgetFor(dlg);
  return w != nullptr && w->isVisible() && w->windowHandle() != nullptr &&
         w->windowHandle()->isExposed();
}

// A step that clicks control `id` of `dlg` once `ready` holds.
inline guitest::Desk::Step XClickWhen(std::string name, qt::QtHost& host, win::CDialog& dlg, int id,
                                      std::function<bool()> ready) {
  return {std::move(name), [&host, &dlg, id, ready = std::move(ready)] {
            if (ready && !ready()) return false;
            return XClick(host.WidgetFor(dlg.Item(id)));
          }};
}

// Clicks `button` of the message box on top when its text contains `text`.
inline bool XAnswerMessageBox(const std::string& text,
                              QMessageBox::StandardButton button = QMessageBox::Ok) {
  QMessageBox* box = guitest::MessageBoxShowing(text);
  if (box == nullptr || box->windowHandle() == nullptr || !box->windowHandle()->isExposed()) {
    return false;
  }
  return XClick(box->button(button));
}

// A step that clicks `button` of the window titled `title` once it is on the screen.
inline guitest::Desk::Step XPressIn(const QString& title, const QString& button) {
  return {"\"" + button.toStdString() + "\" in \"" + title.toStdString() + "\"", [title, button] {
            QWidget* w = guitest::TopLevelTitled(title);
            if (w == nullptr || w->windowHandle() == nullptr || !w->windowHandle()->isExposed()) {
              return false;
            }
            return XClick(guitest::ButtonIn(w, button));
          }};
}

}  // namespace xinput
