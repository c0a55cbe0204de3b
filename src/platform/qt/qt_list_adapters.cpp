// List boxes and (drop-down) combo boxes: lines, selection and caret are the model's.
#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QItemSelection>
#include <QListWidget>
#include <algorithm>
#include <optional>

#include "platform/qt/qt_adapters.h"
#include "platform/qt/qt_host.h"

namespace qt {

namespace {

class ListBoxAdapter final : public ControlAdapter {
 public:
  ListBoxAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : ControlAdapter(control, site, new QListWidget(window)),
        list_(static_cast<QListWidget*>(Widget())) {
    // Selection is the model's: the widget only shows it.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(control.HasStyle(win::LBS_DISABLENOSCROLL)
                                          ? Qt::ScrollBarAlwaysOn
                                      : control.HasStyle(win::WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                          : Qt::ScrollBarAlwaysOff);
    if (!control.HasStyle(win::WS_BORDER)) list_->setFrameShape(QFrame::NoFrame);
    // Selected lines are painted as the platform paints them, also while the list lacks focus.
    QPalette pal = list_->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    list_->setPalette(pal);
  }

  // The mouse lands on the viewport.
  std::vector<QObject*> AlsoWatched() const override { return {list_->viewport()}; }

  void Mirror() override {
    const auto& lines = control_.Lines();
    while (list_->count() > static_cast<int>(lines.size())) {
      delete list_->takeItem(list_->count() - 1);
    }
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
      const QString text = QtHost::ToQt(lines[i]);
      if (i < list_->count()) {
        if (list_->item(i)->text() != text) list_->item(i)->setText(text);
      } else {
        list_->addItem(text);
      }
    }
    const bool extended = control_.HasStyle(win::LBS_EXTENDEDSEL);
    const int cur = control_.GetCurSel();
    // Through the selection model: the items' own setSelected refuses in NoSelection mode.
    QItemSelection selection;
    for (int i = 0; i < list_->count(); ++i) {
      if (extended ? control_.GetSel(i) > 0 : i == cur) {
        const QModelIndex index = list_->model()->index(i, 0);
        selection.select(index, index);
      }
    }
    if (selection != list_->selectionModel()->selection()) {
      list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    const int caret = control_.GetCaretIndex();
    if (caret >= 0 && caret < list_->count()) {
      list_->selectionModel()->setCurrentIndex(list_->model()->index(caret, 0),
                                               QItemSelectionModel::NoUpdate);
    }
    // Scrolled only when the model's top line changes, so that the person's own scrolling stays.
    const int top = control_.GetTopIndex();
    if (top != mirroredTop_ && top >= 0 && top < list_->count()) {
      list_->scrollToItem(list_->item(top), QAbstractItemView::PositionAtTop);
    }
    mirroredTop_ = top;
  }

  // The line the person moved to is in view.
  void InputTaken() override {
    const int caret = control_.GetCaretIndex();
    if (caret >= 0 && caret < list_->count()) list_->scrollToItem(list_->item(caret));
  }

 private:
  QListWidget* list_;
  std::optional<int> mirroredTop_;
};

class ComboBoxAdapter final : public ControlAdapter {
 public:
  ComboBoxAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : ControlAdapter(control, site, new QComboBox(window)),
        combo_(static_cast<QComboBox*>(Widget())) {
    combo_->setEditable(false);
    QObject::connect(combo_, &QComboBox::activated, window, [this](int index) {
      if (!site_.Mirroring())
        site_.UserInput(control_, [this, index] { control_.UserChoose(index); });
    });
  }

  // The template's height is that of the opened list; the closed box is one line high.
  void Place(const QRect& rect) override {
    const int height = combo_->sizeHint().height();
    combo_->setGeometry(rect.x(), rect.y(), rect.width(), height);
    combo_->setMaxVisibleItems(
        std::max(1, (rect.height() - height) / std::max(1, QFontMetrics(site_.Font()).height())));
  }

  void Mirror() override {
    const auto& lines = control_.Lines();
    bool same = combo_->count() == static_cast<int>(lines.size());
    for (int i = 0; same && i < combo_->count(); ++i) {
      same = combo_->itemText(i) == QtHost::ToQt(lines[i]);
    }
    if (!same) {
      combo_->clear();
      for (const auto& line : lines) combo_->addItem(QtHost::ToQt(line));
    }
    combo_->setCurrentIndex(control_.GetCurSel());
  }

 private:
  QComboBox* combo_;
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
