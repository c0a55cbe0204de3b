// List boxes and (drop-down) combo boxes: lines, selection and caret are the model's.
#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFrame>
#include <QItemSelection>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <algorithm>
#include <optional>
#include <string>

#include "platform/qt/qt_adapters.h"
#include "platform/qt/qt_host.h"

namespace qt {

namespace {

win::ClickMods ModsOf(Qt::KeyboardModifiers m) {
  if (m & Qt::ShiftModifier) return win::ClickMods::Shift;
  if (m & Qt::ControlModifier) return win::ClickMods::Ctrl;
  return win::ClickMods::None;
}

class ListBoxAdapter final : public AdapterOf<QListWidget> {
 public:
  ListBoxAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : AdapterOf(control, site, window) {
    // Selection is the model's: the widget only shows it.
    widget_->setSelectionMode(QAbstractItemView::NoSelection);
    widget_->setSelectionBehavior(QAbstractItemView::SelectRows);
    widget_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widget_->setUniformItemSizes(true);
    widget_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    widget_->setVerticalScrollBarPolicy(
        control.HasStyle(win::LBS_DISABLENOSCROLL) ? Qt::ScrollBarAlwaysOn
        : control.HasStyle(win::WS_VSCROLL)        ? Qt::ScrollBarAsNeeded
                                                   : Qt::ScrollBarAlwaysOff);
    if (!control.HasStyle(win::WS_BORDER)) widget_->setFrameShape(QFrame::NoFrame);
    // Selected lines are painted as the platform paints them, also while the list lacks focus.
    QPalette pal = widget_->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    widget_->setPalette(pal);
  }

  // The mouse lands on the viewport.
  std::vector<QObject*> AlsoWatched() const override { return {widget_->viewport()}; }

  void Mirror() override {
    const auto& lines = control_.Lines();
    while (widget_->count() > static_cast<int>(lines.size())) {
      delete widget_->takeItem(widget_->count() - 1);
    }
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
      const QString text = QtHost::ToQt(lines[i]);
      if (i < widget_->count()) {
        if (widget_->item(i)->text() != text) widget_->item(i)->setText(text);
      } else {
        widget_->addItem(text);
      }
    }
    const bool extended = control_.HasStyle(win::LBS_EXTENDEDSEL);
    const int cur = control_.GetCurSel();
    // Through the selection model: the items' own setSelected refuses in NoSelection mode.
    QItemSelection selection;
    for (int i = 0; i < widget_->count(); ++i) {
      if (extended ? control_.GetSel(i) > 0 : i == cur) {
        const QModelIndex index = widget_->model()->index(i, 0);
        selection.select(index, index);
      }
    }
    if (selection != widget_->selectionModel()->selection()) {
      widget_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    const int caret = control_.GetCaretIndex();
    if (caret >= 0 && caret < widget_->count()) {
      widget_->selectionModel()->setCurrentIndex(widget_->model()->index(caret, 0),
                                                 QItemSelectionModel::NoUpdate);
    }
    // Scrolled only when the model's top line changes, so that the person's own scrolling stays.
    const int top = control_.GetTopIndex();
    if (top != mirroredTop_ && top >= 0 && top < widget_->count()) {
      widget_->scrollToItem(widget_->item(top), QAbstractItemView::PositionAtTop);
    }
    mirroredTop_ = top;
  }

  // The line the person moved to is in view.
  void InputTaken() override {
    const int caret = control_.GetCaretIndex();
    if (caret >= 0 && caret < widget_->count()) widget_->scrollToItem(widget_->item(caret));
  }

  // The keys that move the caret line, as clicks on the line they move to.
  bool Key(QKeyEvent* e) override {
    const int count = control_.GetCount();
    if (count == 0) return false;
    const int caret = std::clamp(control_.GetCaretIndex(), 0, count - 1);
    const int row = std::max(1, widget_->sizeHintForRow(0));
    const int page = std::max(1, widget_->viewport()->height() / row - 1);
    int target = -1;
    switch (e->key()) {
      case Qt::Key_Up:
        target = caret - 1;
        break;
      case Qt::Key_Down:
        target = caret + 1;
        break;
      case Qt::Key_PageUp:
        target = caret - page;
        break;
      case Qt::Key_PageDown:
        target = caret + page;
        break;
      case Qt::Key_Home:
        target = 0;
        break;
      case Qt::Key_End:
        target = count - 1;
        break;
      default:
        target = NumberTyped(e);
        if (target < 0) return false;
        break;
    }
    target = std::clamp(target, 0, count - 1);
    const win::ClickMods mods =
        (e->modifiers() & Qt::ShiftModifier) && control_.HasStyle(win::LBS_EXTENDEDSEL)
            ? win::ClickMods::Shift
            : win::ClickMods::None;
    site_.UserInput(control_, [&] { control_.UserClickLine(target, mods); });
    return true;
  }

  // Digits typed one after another (within a second) name a line by its number, the first run of
  // digits in its text: "1" then "2" goes to " ID 12" or to "12 : Hall". -1 for no such line, or
  // a key that is no digit.
  int NumberTyped(const QKeyEvent* e) {
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return -1;
    if (e->key() < Qt::Key_0 || e->key() > Qt::Key_9) return -1;
    const char digit = static_cast<char>('0' + (e->key() - Qt::Key_0));
    if (!sinceTyped_.isValid() || sinceTyped_.elapsed() > 1000) typed_.clear();
    sinceTyped_.start();
    typed_ += digit;
    for (const std::string& wanted : {typed_, std::string(1, digit)}) {
      for (int i = 0; i < control_.GetCount(); ++i) {
        const std::string line = control_.GetText(i);
        const size_t first = line.find_first_of("0123456789");
        if (first != std::string::npos && line.compare(first, wanted.size(), wanted) == 0) {
          if (wanted.size() == 1) typed_ = wanted;
          return i;
        }
      }
    }
    typed_.clear();
    return -1;
  }

  // The press gives the model its focus with the line under the mouse. Focusing before it would
  // scroll the list back to its caret, and the press would then land on whatever line the scroll
  // brought under the mouse.
  bool PressTakesFocus() const override { return true; }

  bool Mouse(QObject* watched, QEvent* e) override {
    if (watched != widget_->viewport()) return false;
    auto* mouse = static_cast<QMouseEvent*>(e);
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
      return Click(mouse, e->type() == QEvent::MouseButtonDblClick);
    }
    // The view's own release and drag handling would move its selection away from the model's.
    return mouse->buttons() != Qt::NoButton || e->type() == QEvent::MouseButtonRelease;
  }

 private:
  bool Click(QMouseEvent* e, bool doubleClick) {
    if (e->button() != Qt::LeftButton) return false;
    const QModelIndex index = widget_->indexAt(e->position().toPoint());
    if (!index.isValid()) {
      // Below the last line: the list takes the focus, no line is chosen.
      site_.UserInput(control_, [&] { control_.UserFocus(); });
      return true;
    }
    site_.UserInput(control_, [&] {
      if (doubleClick) {
        control_.UserDoubleClickLine(index.row());
      } else {
        control_.UserClickLine(index.row(), ModsOf(e->modifiers()));
      }
    });
    return true;
  }

  std::optional<int> mirroredTop_;
  std::string typed_;  // the digits typed so far
  QElapsedTimer sinceTyped_;
};

class ComboBoxAdapter final : public AdapterOf<QComboBox> {
 public:
  ComboBoxAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : AdapterOf(control, site, window) {
    widget_->setEditable(false);
    QObject::connect(widget_, &QComboBox::activated, window, [this](int index) {
      if (!site_.Mirroring())
        site_.UserInput(control_, [this, index] { control_.UserChoose(index); });
    });
  }

  // The template's height is that of the opened list; the closed box is one line high.
  void Place(const QRect& rect) override {
    const int height = widget_->sizeHint().height();
    widget_->setGeometry(rect.x(), rect.y(), rect.width(), height);
    widget_->setMaxVisibleItems(
        std::max(1, (rect.height() - height) / std::max(1, QFontMetrics(site_.Font()).height())));
  }

  void Mirror() override {
    const auto& lines = control_.Lines();
    bool same = widget_->count() == static_cast<int>(lines.size());
    for (int i = 0; same && i < widget_->count(); ++i) {
      same = widget_->itemText(i) == QtHost::ToQt(lines[i]);
    }
    if (!same) {
      widget_->clear();
      for (const auto& line : lines) widget_->addItem(QtHost::ToQt(line));
    }
    widget_->setCurrentIndex(control_.GetCurSel());
    // An entry may be longer than the box (a port on the network, a device's name): the list
    // that drops down is as wide as its longest entry, and the tip shows the one chosen whole.
    int widest = 0;
    const QFontMetrics metrics(widget_->font());
    for (int i = 0; i < widget_->count(); ++i) {
      widest = std::max(widest, metrics.horizontalAdvance(widget_->itemText(i)));
    }
    widget_->view()->setMinimumWidth(widest + 2 * metrics.averageCharWidth() + 24);
    widget_->setToolTip(widget_->currentText().trimmed());
  }
};

}  // namespace

std::unique_ptr<ControlAdapter> MakeListBox(win::Control& control, AdapterSite& site,
                                            QWidget* window) {
  return std::make_unique<ListBoxAdapter>(control, site, window);
}

std::unique_ptr<ControlAdapter> MakeComboBox(win::Control& control, AdapterSite& site,
                                             QWidget* window) {
  return std::make_unique<ComboBoxAdapter>(control, site, window);
}

}  // namespace qt
