#include "platform/qt/qt_host.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "platform/qt/qt_adapters.h"
#include "res/templates.h"

namespace qt {

// --- dialog units ---

DialogUnits DialogUnits::ForFont(const QFont& font) {
  const QFontMetrics fm(font);
  const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  DialogUnits du;
  du.baseX = (fm.horizontalAdvance(sample) / 26 + 1) / 2;
  du.baseY = fm.height();
  return du;
}

// Rounded to the nearest pixel, as the platform's MulDiv does.
int DialogUnits::X(int v) const { return (v * baseX * 2 + (v >= 0 ? 4 : -4)) / 8; }
int DialogUnits::Y(int v) const { return (v * baseY * 2 + (v >= 0 ? 8 : -8)) / 16; }

QRect DialogUnits::Rect(int x, int y, int cx, int cy) const {
  return QRect(X(x), Y(y), X(cx), Y(cy));
}

// --- one modal run ---

// One modal run: the dialog's window, an adapter for each of its controls, and the state of
// mirroring and input the adapters ask about.
struct QtHost::Run final : AdapterSite {
  explicit Run(QtHost& h) : host(h) {}

  bool Mirroring() const override { return mirroring != 0; }
  bool TakingInputFrom(const win::Control& control) const override { return inputFrom == &control; }
  void UserInput(win::Control& control, const std::function<void()>& input) override {
    host.UserInput(*this, control, input);
  }
  void Mirror(win::Control& control) override { host.Mirror(*this, control); }
  const QFont& Font() const override { return font; }
  const DialogUnits& Units() const override { return du; }

  // The adapter of `control`, or nullptr.
  ControlAdapter* AdapterOf(const win::Control& control) const {
    auto it = adapters.find(&control);
    return it == adapters.end() ? nullptr : it->second.get();
  }

  QtHost& host;
  win::CDialog* dialog = nullptr;
  DialogWindow* window = nullptr;  // owned: deleted when the run ends
  QFont font;
  DialogUnits du;
  std::map<const win::Control*, std::unique_ptr<ControlAdapter>> adapters;
  std::map<const QObject*, ControlAdapter*> watched;  // widget (and list viewport) → adapter
  QEventLoop* loop = nullptr;
  bool ended = false;
  int mirroring = 0;
  const win::Control* inputFrom = nullptr;
  // While a key that moves the focus is being handled: the reason the moves it makes reach Qt
  // with, so that the style knows them for keyboard moves and draws its focus frame.
  Qt::FocusReason keyReason = Qt::OtherFocusReason;
};

// The reason a focus move made by key `e` reaches Qt with: the keys that move the focus move it
// forwards or backwards; any other key moves it for no keyboard reason.
Qt::FocusReason MoveReason(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Tab:
      return (e->modifiers() & Qt::ShiftModifier) ? Qt::BacktabFocusReason : Qt::TabFocusReason;
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Left:
      return Qt::BacktabFocusReason;
    case Qt::Key_Down:
    case Qt::Key_Right:
      return Qt::TabFocusReason;
    default:
      return Qt::OtherFocusReason;
  }
}

// Holds the reason of the key being handled for the focus moves it makes.
class KeyMoves {
 public:
  KeyMoves(QtHost::Run& run, const QKeyEvent* e) : run_(run), before_(run.keyReason) {
    run_.keyReason = MoveReason(e);
  }
  ~KeyMoves() { run_.keyReason = before_; }
  KeyMoves(const KeyMoves&) = delete;
  KeyMoves& operator=(const KeyMoves&) = delete;

 private:
  QtHost::Run& run_;
  Qt::FocusReason before_;
};

// The top-level window of a run. It hands keys, the close box and the window menu to the model,
// and refuses every way Qt has of closing a dialog by itself.
class DialogWindow final : public QDialog {
 public:
  DialogWindow(QtHost& host, QtHost::Run& run, QWidget* parent, Qt::WindowFlags flags)
      : QDialog(parent, flags), host_(host), run_(run) {}

  void done(int) override {}
  void accept() override {}
  void reject() override {}

  bool HandleKey(QKeyEvent* e);

 protected:
  bool event(QEvent* e) override {
    // Keys that reach the window itself (no control has the focus) are the dialog's keys; Tab
    // among them, before Qt's own focus chain could take it.
    if (e->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(e);
      host_.KeyboardUsed(run_);
      const KeyMoves moves(run_, key);
      if (HandleKey(key)) return true;
    }
    const bool handled = QDialog::event(e);
    // Coming back to the front (a dialog or message box above it closed, a click from another
    // window): the focus is where the model has it, not where Qt last saw it.
    if (e->type() == QEvent::WindowActivate) host_.ShowFocus(run_);
    return handled;
  }
  void focusInEvent(QFocusEvent* e) override {
    QDialog::focusInEvent(e);
    if (!run_.mirroring && run_.dialog->GetFocus() != nullptr) host_.ShowFocus(run_);
  }
  // Qt's own way of moving the focus along its chain, which it takes for Tab, for the arrow keys
  // of buttons and when it disables or hides the focused widget. The keys are handled before they
  // get here, as moves the model makes; any other move is the model's to make, so Qt makes none.
  bool focusNextPrevChild(bool) override { return true; }
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    run_.dialog->UserCloseBox();
  }
  // Not QDialog's own: it would press a default button or close the dialog by itself.
  void keyPressEvent(QKeyEvent* e) override { QWidget::keyPressEvent(e); }
  void contextMenuEvent(QContextMenuEvent* e) override {
    host_.ShowSystemMenu(run_, e->globalPos());
  }
  // A drop brings files the dialog takes, or nothing.
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (!DroppedPaths(e->mimeData()).empty()) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (!DroppedPaths(e->mimeData()).empty()) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    const std::vector<std::string> paths = DroppedPaths(e->mimeData());
    if (paths.empty()) return;
    e->acceptProposedAction();
    run_.dialog->UserDropFiles(paths);
  }
  std::vector<std::string> DroppedPaths(const QMimeData* data) const {
    std::vector<std::string> paths;
    if (data == nullptr) return paths;
    for (const QUrl& url : data->urls()) {
      if (!url.isLocalFile()) continue;
      const std::string path = QtHost::PathFromQt(url.toLocalFile());
      if (run_.dialog->AcceptsFile(path)) paths.push_back(path);
    }
    return paths;
  }
  void changeEvent(QEvent* e) override {
    QDialog::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange || run_.mirroring) return;
    if (isMinimized() != run_.dialog->IsIconic()) {
      run_.dialog->UserSysCommand(isMinimized() ? win::SC_MINIMIZE : win::SC_RESTORE);
    }
  }
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QtHost& host_;
  QtHost::Run& run_;
};

bool DialogWindow::HandleKey(QKeyEvent* e) {
  const int key = e->key();
  const win::Control* focus = run_.dialog->GetFocus();

  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (focus != nullptr && focus->IsMultiLineEdit() && focus->HasStyle(win::ES_WANTRETURN)) {
      return false;  // a line break for the edit
    }
    run_.dialog->UserPressEnter();
    return true;
  }
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
      !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    run_.dialog->UserTab(key == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier));
    return true;
  }
  if (key == Qt::Key_Escape) {
    run_.dialog->UserPressEscape();
    return true;
  }
  if (key == Qt::Key_Space && (e->modifiers() & Qt::AltModifier)) {
    host_.ShowSystemMenu(run_, mapToGlobal(QPoint(0, 0)));
    return true;
  }
  if (key == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier)) {
    run_.dialog->UserCloseBox();
    return true;
  }
  const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12 && !(e->modifiers() & Qt::AltModifier)) {
    return run_.dialog->UserShortcut(win::VK_F1 + static_cast<unsigned>(key - Qt::Key_F1), ctrl);
  }
  if (ctrl && key >= Qt::Key_A && key <= Qt::Key_Z && !(e->modifiers() & Qt::AltModifier)) {
    return run_.dialog->UserShortcut(static_cast<unsigned>('A' + (key - Qt::Key_A)), true);
  }
  return false;
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* e) {
  auto it = run_.watched.find(watched);
  if (it == run_.watched.end()) return false;
  ControlAdapter& adapter = *it->second;
  win::Control& control = adapter.Control();
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(e);
      if (run_.dialog->GetFocus() != &control) {
        // A key belongs to the control the model has focused, or to the dialog itself when none
        // has it; never to a widget Qt happened to hold on to.
        host_.ShowFocus(run_);
        const std::unique_ptr<QEvent> copy(key->clone());
        QCoreApplication::sendEvent(host_.FocusTarget(run_), copy.get());
        return true;
      }
      if (e->type() == QEvent::KeyRelease) return false;
      host_.KeyboardUsed(run_);
      const KeyMoves moves(run_, key);
      if (HandleKey(key)) return true;
      return adapter.Key(key);
    }
    case QEvent::FocusIn: {
      // The model's own focus moves come back as this event too (while mirroring). Otherwise
      // only a click (or a mnemonic) is the person's move, for the model to make; anything else
      // is Qt moving the focus by itself (a window coming back to the front, the focus a dialog
      // hands out as it is shown), which the model's focus overrides.
      if (run_.mirroring || control.Owner().GetFocus() == &control) return false;
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
      if (reason == Qt::MouseFocusReason && adapter.PressTakesFocus()) return false;
      if (reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason) {
        host_.UserInput(run_, control, [&] { control.UserFocus(); });
        if (control.Owner().GetFocus() == &control) return false;
      }
      host_.ShowFocus(run_);
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      host_.keyboardLast_ = false;
      return adapter.Mouse(watched, e);
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
      return adapter.Mouse(watched, e);
    default:
      return false;
  }
}

// --- the host ---

QtHost::QtHost(std::string appName) : appName_(std::move(appName)) { clock_.start(); }

QtHost::~QtHost() {
  for (auto& [key, notifier] : watches_) delete notifier;
  for (auto& [key, timer] : timers_) delete timer;
  // Killed timers wait for deleteLater, and with them ticks they may have posted, which must not
  // reach a host that is gone.
  for (const QPointer<QTimer>& timer : retiredTimers_) delete timer.data();
  for (const QPointer<QSocketNotifier>& notifier : retiredNotifiers_) delete notifier.data();
  if (waitCursor_) QGuiApplication::restoreOverrideCursor();
}

QString QtHost::ToQt(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A character past U+00FF ("€", "ł", an emoji) has no place in the processor's 8-bit text and is
// left out, as the dialogs drop the characters they refuse. Turned into "?" it would be a character
// nobody typed, and one that a name's filter lets through.
std::string QtHost::FromQt(const QString& text) {
  std::string latin1;
  latin1.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar c : text) {
    if (c.unicode() <= 0xFF) latin1.push_back(static_cast<char>(c.unicode()));
  }
  return latin1;
}

QString QtHost::PathToQt(const std::string& path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string QtHost::PathFromQt(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// CustomizeWindowHint turns off every decoration Qt would add by itself (on many window managers a
// dialog gets minimise and maximise buttons too); only those the template's style names come back.
Qt::WindowFlags QtHost::WindowFlagsFor(uint32_t dialogStyle) {
  Qt::WindowFlags flags = (dialogStyle & win::WS_EX_APPWINDOW) ? Qt::Window : Qt::Dialog;
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (dialogStyle & win::WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (dialogStyle & win::WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (dialogStyle & win::WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

QFont QtHost::DialogFont(const win::DialogTemplate& tmpl) {
  QString family = QString::fromStdString(tmpl.fontName);
  const QStringList families = QFontDatabase::families();
  if (!families.contains(family, Qt::CaseInsensitive) && family == QLatin1String("Arial")) {
    family = QStringLiteral("Liberation Sans");
  }
  QFont font(family, tmpl.fontPointSize);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QStringList QtHost::ConvertFilter(const std::string& filter) {
  QStringList parts = ToQt(filter).split(QLatin1Char('|'));
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString& name = parts[i];
    QString patterns = parts[i + 1];
    if (name.isEmpty() && patterns.isEmpty()) break;  // the closing "||"
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // A name that ends with its own patterns, as the tool's names do, is shown as it stands:
    // Qt's file dialog takes the patterns from the parentheses at the end.
    const QString own = QLatin1Char('(') + patterns + QLatin1Char(')');
    out << (name.endsWith(own) ? name : name + QStringLiteral(" ") + own);
  }
  return out;
}

QtHost::Run* QtHost::RunOf(const win::CDialog& dialog) const {
  for (auto it = runs_.rbegin(); it != runs_.rend(); ++it) {
    if ((*it)->dialog == &dialog) return *it;
  }
  return nullptr;
}

QWidget* QtHost::WidgetFor(const win::CDialog& dialog) const {
  Run* run = RunOf(dialog);
  return run ? run->window : nullptr;
}

QWidget* QtHost::WidgetFor(const win::Control& control) const {
  Run* run = RunOf(control.Owner());
  if (!run) return nullptr;
  const ControlAdapter* adapter = run->AdapterOf(control);
  return adapter ? adapter->Widget() : nullptr;
}

bool QtHost::TimerActive(const sched::Client& client, int id) const {
  auto it = timers_.find({&client, id});
  return it != timers_.end() && it->second->isActive();
}

QWidget* QtHost::TopWindow() const {
  for (auto it = runs_.rbegin(); it != runs_.rend(); ++it) {
    if ((*it)->window && !(*it)->ended) return (*it)->window;
  }
  return nullptr;
}

void QtHost::BuildWidgets(Run& run) {
  win::CDialog& dialog = *run.dialog;
  const win::DialogTemplate& tmpl = dialog.Template();
  run.font = DialogFont(tmpl);
  run.du = DialogUnits::ForFont(run.font);

  const Qt::WindowFlags flags = WindowFlagsFor(tmpl.style);
  QWidget* parent = (tmpl.style & win::WS_EX_APPWINDOW) ? nullptr : TopWindow();
  run.window = new DialogWindow(*this, run, parent, flags);
  DialogWindow* window = run.window;
  window->setFont(run.font);
  window->setModal(true);
  window->setWindowModality(Qt::ApplicationModal);
  window->setFixedSize(run.du.X(tmpl.cx), run.du.Y(tmpl.cy));
  window->setWindowTitle(ToQt(dialog.GetWindowText()));
  if (tmpl.iconId != 0) window->setWindowIcon(QIcon(IconPixmap(tmpl.iconId)));

  QWidget* previousStop = nullptr;
  for (size_t index = 0; index < dialog.Controls().size(); ++index) {
    win::Control& control = *dialog.Controls()[index];
    const win::ControlTemplate& ct = control.Template();
    std::unique_ptr<ControlAdapter> adapter = MakeAdapter(control, run, window);
    QWidget* widget = adapter->Widget();
    for (QObject* also : adapter->AlsoWatched()) {
      run.watched[also] = adapter.get();
      also->installEventFilter(window);
    }
    widget->setObjectName(QStringLiteral("control_%1").arg(ct.id));
    // The controls without a text of their own are called by their labels, as a person reads
    // the window.
    if (const std::string label = win::AccessibleLabel(tmpl, index); !label.empty()) {
      widget->setAccessibleName(ToQt(label));
    }
    if (const char* tip = res::ControlTip(tmpl.id, ct.id)) widget->setToolTip(ToQt(tip));
    adapter->Place(run.du.Rect(ct.x, ct.y, ct.cx, ct.cy));
    if (adapter->TakesFocus()) {
      widget->setFocusPolicy(control.HasStyle(win::WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
      if (control.HasStyle(win::WS_TABSTOP)) {
        if (previousStop) QWidget::setTabOrder(previousStop, widget);
        previousStop = widget;
      }
    } else {
      widget->setFocusPolicy(Qt::NoFocus);
    }
    widget->installEventFilter(window);
    run.watched[widget] = adapter.get();
    run.adapters[&control] = std::move(adapter);
  }
  // A dialog that takes dropped files takes them anywhere on its window: no edit takes the drop
  // as text of its own.
  const bool takesDrops = dialog.TakesDroppedFiles();
  window->setAcceptDrops(takesDrops);
  if (takesDrops) {
    for (QWidget* child : window->findChildren<QWidget*>()) child->setAcceptDrops(false);
  }
  // A screen reader finds the label of a control through the label's buddy too (a combo box is
  // called by what it shows, and labelled by its label).
  for (size_t index = 0; index < dialog.Controls().size(); ++index) {
    const int label = win::LabelIndex(tmpl, index);
    if (label < 0) continue;
    auto* text = qobject_cast<QLabel*>(WidgetFor(*dialog.Controls()[static_cast<size_t>(label)]));
    if (text != nullptr) text->setBuddy(WidgetFor(*dialog.Controls()[index]));
  }
}

void QtHost::Mirror(Run& run, win::Control& control) {
  ControlAdapter* adapter = run.AdapterOf(control);
  if (adapter == nullptr) return;
  // Held back: UserInput mirrors the control once the model has finished with the input.
  if (run.inputFrom == &control && adapter->WaitsOutOwnInput()) return;
  QWidget* w = adapter->Widget();
  ++run.mirroring;
  const QSignalBlocker block(w);
  w->setEnabled(control.IsWindowEnabled());
  w->setVisible(control.IsWindowVisible());
  adapter->Mirror();
  --run.mirroring;
}

void QtHost::MirrorAll(Run& run) {
  for (const auto& control : run.dialog->Controls()) Mirror(run, *control);
}

void QtHost::UserInput(Run& run, win::Control& control, const std::function<void()>& input) {
  const win::Control* previous = run.inputFrom;
  run.inputFrom = &control;
  input();
  run.inputFrom = previous;
  // What the widget shows may differ from what the model decided (a radio Qt unchecked, a line
  // the model did not select, a text the handler replaced): bring the widget in line once.
  Mirror(run, control);
  if (ControlAdapter* adapter = run.AdapterOf(control)) adapter->InputTaken();
}

void QtHost::ShowSystemMenu(Run& run, const QPoint& globalPos) {
  win::SystemMenu* sysMenu = run.dialog->GetSystemMenu();
  if (sysMenu == nullptr) return;
  QMenu menu(run.window);
  std::optional<unsigned> chosen;
  for (const win::MenuItem& item : sysMenu->Items()) {
    if (item.separator) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(ToQt(item.text));
    action->setEnabled(item.enabled);
    const unsigned command = item.command;
    QObject::connect(action, &QAction::triggered, &menu, [&chosen, command] { chosen = command; });
  }
  menu.exec(globalPos);
  // The command runs once the menu is gone, as the platform sends it after the menu closed.
  if (chosen) run.dialog->UserSysCommand(*chosen);
}

int QtHost::RunModal(win::CDialog& dialog) {
  dialog.CreateControls();
  Run run(*this);
  run.dialog = &dialog;
  runs_.push_back(&run);
  BuildWidgets(run);
  MirrorAll(run);
  WindowChanged(dialog);

  // As on the platform, the window appears only once the dialog has initialised itself.
  dialog.InitDialog();
  if (!run.ended) {
    if (keyboardLast_) ShowFocusCues(run);
    run.window->show();
    FocusChanged(dialog, dialog.GetFocus());
    QEventLoop loop;
    run.loop = &loop;
    loop.exec(QEventLoop::AllEvents);
    run.loop = nullptr;
  }

  KillTimersOf(dialog);
  runs_.erase(std::find(runs_.begin(), runs_.end(), &run));
  run.window->hide();
  delete run.window;
  ActivateTopWindow();
  dialog.RunEnded();
  return dialog.Result();
}

void QtHost::ActivateTopWindow() {
  // As on the platform, the window below a modal dialog or message box that has gone is the
  // active one again; as it becomes active it shows the model's focus. Qt leaves that to the
  // window manager, and without one no window would have the keyboard.
  if (QWidget* top = TopWindow()) top->activateWindow();
}

void QtHost::DialogEnded(win::CDialog& dialog) {
  Run* run = RunOf(dialog);
  if (run == nullptr) return;
  run->ended = true;
  if (run->loop) run->loop->quit();
}

template <typename Source>
void QtHost::PostTick(const TimerKey& key, Source* source, sched::Client* target,
                      std::map<TimerKey, Source*>& sources) {
  if (pendingTicks_.count(key) != 0) return;
  const uint64_t token = ++lastTickToken_;
  pendingTicks_[key] = token;
  QMetaObject::invokeMethod(
      source,
      [this, key, source, target, token, &sources] {
        auto pending = pendingTicks_.find(key);
        if (pending == pendingTicks_.end() || pending->second != token) return;  // withdrawn
        pendingTicks_.erase(pending);
        auto it = sources.find(key);
        if (it == sources.end() || it->second != source) return;  // killed or unwatched meanwhile
        target->Tick(key.second);
      },
      Qt::QueuedConnection);
}

void QtHost::StartTimer(sched::Client& client, int id, int periodMs) {
  const TimerKey key{&client, id};
  QTimer*& timer = timers_[key];
  if (timer == nullptr) {
    timer = new QTimer();
    timer->setTimerType(Qt::PreciseTimer);
    QTimer* self = timer;
    sched::Client* target = &client;
    // Qt never fires a timer again while its own timeout is still being handled, but a tick
    // handler here may open a modal run in which that same timer has to keep ticking. So the
    // timeout only posts the tick, at most one waiting per timer as the platform coalesces them,
    // and returns at once.
    QObject::connect(timer, &QTimer::timeout, timer,
                     [this, key, self, target] { PostTick(key, self, target, timers_); });
  }
  // A restart begins a whole new period, as on the platform: a tick of the old one that is
  // still on its way would otherwise arrive at once.
  pendingTicks_.erase(key);
  timer->start(std::max(0, periodMs));
}

void QtHost::StopTimer(sched::Client& client, int id) {
  auto it = timers_.find({&client, id});
  if (it == timers_.end()) return;
  it->second->stop();
  // The timer may be the one whose tick is running right now.
  Retire(it->second);
  timers_.erase(it);
  pendingTicks_.erase({&client, id});
}

bool QtHost::WatchReadable(sched::Client& client, int id, int fd) {
  if (fd < 0) return false;
  const TimerKey key{&client, id};
  if (auto it = watches_.find(key); it != watches_.end()) {
    if (it->second->socket() == fd) return true;
    Unwatch(it);
  }
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
  watches_[key] = notifier;
  sched::Client* target = &client;
  // As a timer's timeout does, readiness only posts the tick, coalesced with the timer's own: the
  // handler may open a modal run in which the line has to be looked at again.
  QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                   [this, key, notifier, target] { PostTick(key, notifier, target, watches_); });
  return true;
}

void QtHost::UnwatchReadable(sched::Client& client, int id) {
  if (auto it = watches_.find({&client, id}); it != watches_.end()) Unwatch(it);
}

void QtHost::Unwatch(std::map<TimerKey, QSocketNotifier*>::iterator watch) {
  QSocketNotifier* notifier = watch->second;
  notifier->setEnabled(false);
  watches_.erase(watch);
  // The notifier may be the one whose tick is running right now.
  std::erase_if(retiredNotifiers_, [](const QPointer<QSocketNotifier>& n) { return n.isNull(); });
  retiredNotifiers_.emplace_back(notifier);
  notifier->deleteLater();
}

void QtHost::Retire(QTimer* timer) {
  std::erase_if(retiredTimers_, [](const QPointer<QTimer>& t) { return t.isNull(); });
  retiredTimers_.emplace_back(timer);
  timer->deleteLater();
}

void QtHost::KillTimersOf(const sched::Client& client) {
  for (auto it = watches_.begin(); it != watches_.end();) {
    auto watch = it++;
    if (watch->first.first == &client) Unwatch(watch);
  }
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->first.first == &client) {
      it->second->stop();
      Retire(it->second);
      pendingTicks_.erase(it->first);
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
}

int QtHost::MessageBox(win::CDialog* owner, const std::string& text, const std::string& caption,
                       unsigned type) {
  if (boxHook_) {
    if (auto answer = boxHook_(MessageBoxRequest{owner, text, caption, type})) return *answer;
  }
  QWidget* parent = nullptr;
  if (owner != nullptr) parent = WidgetFor(*owner);
  if (parent == nullptr) parent = TopWindow();

  QMessageBox box(parent);
  // A message box has a title and a close box, nothing else; QMessageBox keeps its own size fixed.
  box.setWindowFlags(WindowFlagsFor(win::DS_MODALFRAME | win::WS_CAPTION | win::WS_SYSMENU));
  box.setWindowTitle(ToQt(caption));
  box.setText((type & win::MB_PATHTEXT) ? PathToQt(text) : ToQt(text));
  box.setTextFormat(Qt::PlainText);
  switch (type & win::MB_ICONMASK) {
    case win::MB_ICONERROR:
      box.setIcon(QMessageBox::Critical);
      break;
    case win::MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case win::MB_ICONWARNING:
      box.setIcon(QMessageBox::Warning);
      break;
    case win::MB_ICONINFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  QPushButton* ok = box.addButton(QMessageBox::Ok);
  QPushButton* cancel = nullptr;
  if ((type & win::MB_TYPEMASK) == win::MB_OKCANCEL) {
    cancel = box.addButton(QMessageBox::Cancel);
    box.setEscapeButton(cancel);
  } else {
    box.setEscapeButton(ok);
  }
  box.setDefaultButton(cancel != nullptr && (type & win::MB_DEFMASK) == win::MB_DEFBUTTON2 ? cancel
                                                                                           : ok);
  box.exec();
  ActivateTopWindow();
  return box.clickedButton() == ok ? win::IDOK : (cancel ? win::IDCANCEL : win::IDOK);
}

std::optional<win::FileDialogResult> QtHost::AskFile(const win::FileDialogRequest& request) {
  if (fileHook_) return fileHook_(request);
  QWidget* parent = request.owner ? WidgetFor(*request.owner) : nullptr;
  if (parent == nullptr) parent = TopWindow();
  QFileDialog dialog(parent);
  // Decorated as the other dialogs are; it keeps its size grip, as the platform's file dialogs do.
  dialog.setWindowFlags(WindowFlagsFor(win::DS_MODALFRAME | win::WS_CAPTION | win::WS_SYSMENU));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!request.open && !(request.flags & win::OFN_OVERWRITEPROMPT)) {
    // The file operations ask about replacing a file themselves.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  }
  const QStringList filters = ConvertFilter(request.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(ToQt(request.defaultExtension));
  if (!request.initialFileName.empty()) {
    const QFileInfo initial(PathToQt(request.initialFileName));
    if (initial.isDir()) {
      dialog.setDirectory(initial.absoluteFilePath());
    } else {
      if (initial.absoluteDir().exists()) dialog.setDirectory(initial.absolutePath());
      dialog.selectFile(initial.fileName());
    }
  }
  const bool accepted = dialog.exec() == QDialog::Accepted;
  ActivateTopWindow();
  if (!accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QFileInfo chosen(dialog.selectedFiles().first());
  win::FileDialogResult result;
  result.path = PathFromQt(chosen.absoluteFilePath());
  result.fileName = PathFromQt(chosen.fileName());
  return result;
}

void QtHost::SetWaitCursor(bool on) {
  if (on == waitCursor_) return;
  waitCursor_ = on;
  if (on) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QGuiApplication::restoreOverrideCursor();
  }
}

void QtHost::ControlChanged(win::CDialog& dialog, win::Control& control) {
  Run* run = RunOf(dialog);
  if (run == nullptr) return;
  Mirror(*run, control);
  // Disabling or hiding a widget can make Qt drop or move its focus; the model's stands.
  ShowFocus(*run);
}

void QtHost::FocusChanged(win::CDialog& dialog, win::Control*) {
  if (Run* run = RunOf(dialog)) ShowFocus(*run);
}

QWidget* QtHost::FocusTarget(const Run& run) const {
  if (const win::Control* control = run.dialog->GetFocus()) {
    const ControlAdapter* adapter = run.AdapterOf(*control);
    if (adapter && adapter->Widget()->isEnabled()) return adapter->Widget();
  }
  return run.window;
}

void QtHost::ShowFocus(Run& run) {
  if (run.window == nullptr || run.ended) return;
  QWidget* target = FocusTarget(run);
  if (QApplication::focusWidget() == target) return;
  // In a window that is not the active one this only records where its focus goes once it is.
  // A line edit given the focus by Tab selects its whole text, which the model's edit does not:
  // it shows its focus without that reason, by its caret and frame.
  const Qt::FocusReason reason =
      qobject_cast<QLineEdit*>(target) != nullptr ? Qt::OtherFocusReason : run.keyReason;
  ++run.mirroring;
  target->setFocus(reason);
  --run.mirroring;
}

void QtHost::KeyboardUsed(Run& run) {
  keyboardLast_ = true;
  ShowFocusCues(run);
}

// As on the platform, a window shows where its focus is once the person works it with the keys
// (or was opened from them); before that a focus frame would only be noise under the mouse.
void QtHost::ShowFocusCues(Run& run) {
  if (run.window == nullptr || run.window->testAttribute(Qt::WA_KeyboardFocusChange)) return;
  run.window->setAttribute(Qt::WA_KeyboardFocusChange);
  if (QWidget* focus = run.window->focusWidget()) focus->update();
}

void QtHost::WindowChanged(win::CDialog& dialog) {
  Run* run = RunOf(dialog);
  if (run == nullptr || run->window == nullptr) return;
  ++run->mirroring;
  run->window->setWindowTitle(ToQt(dialog.GetWindowText()));
  const int icon = dialog.Icon(true) ? dialog.Icon(true) : dialog.Template().iconId;
  if (icon != 0) run->window->setWindowIcon(QIcon(IconPixmap(icon)));
  if (dialog.IsIconic() != run->window->isMinimized() && run->window->isVisible()) {
    if (dialog.IsIconic()) {
      run->window->showMinimized();
    } else {
      run->window->showNormal();
    }
  }
  --run->mirroring;
}

void QtHost::WindowDestroyed(win::CDialog& dialog) { KillTimersOf(dialog); }

}  // namespace qt
