// Edits: a line edit, or a text box for a multi-line one.
//
// The model holds bytes: the processor's 8-bit text, or a path in the file system's encoding under
// ES_PATHTEXT. Multi-line edits hold CR LF line ends, as the platform's edits do; Qt shows LF.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <string>
#include <utility>

#include "platform/qt/qt_adapters.h"
#include "platform/qt/qt_host.h"

namespace qt {

namespace {

QString ToDisplay(const win::Control& control, const std::string& modelText) {
  QString text =
      control.HasStyle(win::ES_PATHTEXT) ? QtHost::PathToQt(modelText) : QtHost::ToQt(modelText);
  if (control.IsMultiLineEdit()) text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

QString ToDisplay(const win::Control& control) {
  return ToDisplay(control, control.GetWindowText());
}

std::string FromDisplay(const win::Control& control, QString text) {
  if (control.IsMultiLineEdit()) text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return control.HasStyle(win::ES_PATHTEXT) ? QtHost::PathFromQt(text) : QtHost::FromQt(text);
}

// Edit positions between the model (bytes) and the widget (characters): one byte is one character
// in the processor's 8-bit text, a path's UTF-8 characters take one to four.
int ModelPos(const win::Control& control, const QString& shown, int pos) {
  return static_cast<int>(FromDisplay(control, shown.left(pos)).size());
}

int ShownPos(const win::Control& control, int pos) {
  const std::string prefix = control.GetWindowText().substr(0, static_cast<std::size_t>(pos));
  const QString text =
      control.HasStyle(win::ES_PATHTEXT) ? QtHost::PathToQt(prefix) : QtHost::ToQt(prefix);
  return static_cast<int>(text.size());
}

// The selection of a line edit as the model counts it.
std::pair<int, int> ModelSel(const win::Control& control, const QLineEdit* line) {
  const QString text = line->text();
  if (!line->hasSelectedText()) {
    const int caret = ModelPos(control, text, line->cursorPosition());
    return {caret, caret};
  }
  return {ModelPos(control, text, line->selectionStart()),
          ModelPos(control, text, line->selectionEnd())};
}

class LineEditAdapter final : public AdapterOf<QLineEdit> {
 public:
  LineEditAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : AdapterOf(control, site, window) {
    widget_->setReadOnly(control.HasStyle(win::ES_READONLY));
    widget_->setFrame(control.HasStyle(win::WS_BORDER));
    // The model gets the text with the caret where the person left it: a handler that filters
    // the text puts the caret back relative to it.
    QObject::connect(widget_, &QLineEdit::textEdited, window, [this](const QString& t) {
      if (site_.Mirroring()) return;
      const std::string text = FromDisplay(control_, t);
      const auto [start, end] = ModelSel(control_, widget_);
      site_.UserInput(control_, [this, &text, start, end] { control_.UserType(text, start, end); });
    });
    // Moving the caret or the selection changes the model's selection, silently.
    auto select = [this] {
      if (site_.Mirroring() || site_.TakingInputFrom(control_)) return;
      // Not while the widget holds a text the model has not taken yet.
      if (FromDisplay(control_, widget_->text()) != control_.GetWindowText()) return;
      const auto [start, end] = ModelSel(control_, widget_);
      control_.UserSelect(start, end);
    };
    QObject::connect(widget_, &QLineEdit::cursorPositionChanged, window, select);
    QObject::connect(widget_, &QLineEdit::selectionChanged, window, select);
  }

  bool WaitsOutOwnInput() const override { return true; }

  void Mirror() override {
    const QString text = ToDisplay(control_);
    if (widget_->text() != text) widget_->setText(text);
    // A path is longer than its box more often than not: the tip shows it whole.
    if (control_.HasStyle(win::ES_PATHTEXT)) widget_->setToolTip(text.trimmed());
    // The selection is the model's too: a handler that sets it (after filtering a refused
    // character, say) is obeyed, and typing goes on where it put the caret.
    int start = 0, end = 0;
    control_.GetEditSel(start, end);
    const int shownStart = ShownPos(control_, start), shownEnd = ShownPos(control_, end);
    if (shownStart == shownEnd) {
      if (widget_->hasSelectedText() || widget_->cursorPosition() != shownStart) {
        widget_->setCursorPosition(shownStart);
      }
    } else if (widget_->selectionStart() != shownStart || widget_->selectionEnd() != shownEnd) {
      widget_->setSelection(shownStart, shownEnd - shownStart);
    }
  }
};

class TextBoxAdapter final : public AdapterOf<QPlainTextEdit> {
 public:
  TextBoxAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : AdapterOf(control, site, window) {
    widget_->setVerticalScrollBarPolicy(control.HasStyle(win::WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                          : Qt::ScrollBarAlwaysOff);
    widget_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    widget_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    widget_->setReadOnly(control.HasStyle(win::ES_READONLY));
    widget_->setTabChangesFocus(true);
    QObject::connect(widget_, &QPlainTextEdit::textChanged, window, [this] { Typed(); });
  }

  bool WaitsOutOwnInput() const override { return true; }

  void Mirror() override {
    const QString text = ToDisplay(control_);
    if (widget_->toPlainText() != text) widget_->setPlainText(text);
  }

 private:
  void Typed() {
    if (site_.Mirroring()) return;
    const std::string text = FromDisplay(control_, widget_->toPlainText());
    if (text != control_.GetWindowText()) {
      site_.UserInput(control_, [this, &text] { control_.UserType(text); });
      return;
    }
    // Only characters the model cannot hold were typed: they go again, and the caret stays
    // where they would have gone.
    const QString before = widget_->toPlainText().left(widget_->textCursor().position());
    const auto caret = ToDisplay(control_, FromDisplay(control_, before)).size();
    site_.Mirror(control_);
    QTextCursor cursor = widget_->textCursor();
    cursor.setPosition(static_cast<int>(caret));
    widget_->setTextCursor(cursor);
  }
};

}  // namespace

std::unique_ptr<ControlAdapter> MakeEdit(win::Control& control, AdapterSite& site,
                                         QWidget* window) {
  if (control.IsMultiLineEdit()) return std::make_unique<TextBoxAdapter>(control, site, window);
  return std::make_unique<LineEditAdapter>(control, site, window);
}

}  // namespace qt
