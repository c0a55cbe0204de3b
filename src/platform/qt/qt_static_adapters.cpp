// Controls that only show something and never take the focus: static texts, group boxes, icons,
// etched lines and progress bars.
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <algorithm>

#include "platform/qt/qt_adapters.h"
#include "platform/qt/qt_host.h"

namespace qt {

namespace {

// A label one line high shows its text on one line, as the platform does, and is widened to its
// text where the template's width is a few pixels short (the platform's hinted glyphs are narrower
// than these): a clipped "Name" or "KXR-D700 ID" helps nobody.
void FitLabel(QLabel* label, const QRect& templateRect) {
  const QFontMetrics fm(label->font());
  const bool oneLine = templateRect.height() < 2 * fm.height();
  label->setWordWrap(!oneLine);
  int width = templateRect.width();
  if (oneLine) width = std::max(width, fm.horizontalAdvance(label->text()) + 1);
  label->setGeometry(QRect(templateRect.topLeft(), QSize(width, templateRect.height())));
}

// A group box as the platform draws it: the frame's top edge runs through the middle of the title
// line, so it lies above the controls the template places inside. Qt's styles put the whole title
// above the frame instead, which pushes the edge down onto the group's first row of controls.
class GroupFrame final : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFontMetrics fm(font());
    // An etched line, dark with a light one beside it; drawn here because the styles' own group
    // frame moves itself below the title whatever rectangle it is given.
    const QRect edge = rect().adjusted(0, std::max(0, fm.height() / 2 - 1), -2, -2);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(edge);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(edge.translated(1, 1));
    if (title().isEmpty()) return;
    // The title stands a few pixels in from the left, on a strip of background that breaks the
    // line.
    const QRect text(7, 0, fm.horizontalAdvance(title()) + 2, fm.height());
    painter.fillRect(text, palette().brush(QPalette::Window));
    style()->drawItemText(&painter, text, Qt::AlignCenter | Qt::TextShowMnemonic, palette(),
                          isEnabled(), title(), QPalette::WindowText);
  }
};

class StaticTextAdapter final : public ControlAdapter {
 public:
  StaticTextAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : ControlAdapter(control, site, new QLabel(window)), label_(static_cast<QLabel*>(Widget())) {
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment((control.HasStyle(win::SS_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft) |
                         Qt::AlignTop);
    if (control.HasStyle(win::SS_SUNKEN)) label_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  }

  bool TakesFocus() const override { return false; }

  void Mirror() override {
    label_->setText(QtHost::ToQt(control_.GetWindowText()));
    const win::ControlTemplate& ct = control_.Template();
    FitLabel(label_, site_.Units().Rect(ct.x, ct.y, ct.cx, ct.cy));
  }

 private:
  QLabel* label_;
};

class GroupBoxAdapter final : public ControlAdapter {
 public:
  GroupBoxAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : ControlAdapter(control, site, new GroupFrame(window)),
        group_(static_cast<GroupFrame*>(Widget())) {
    group_->setTitle(QtHost::ToQt(control.Template().text));
    // A group box only frames the controls inside it; clicks go through to them.
    group_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Frames stay beneath the controls they surround.
    group_->lower();
  }

  bool TakesFocus() const override { return false; }

  void Mirror() override { group_->setTitle(QtHost::ToQt(control_.GetWindowText())); }

 private:
  GroupFrame* group_;
};

class IconAdapter final : public ControlAdapter {
 public:
  IconAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : ControlAdapter(control, site, new QLabel(window)) {
    auto* label = static_cast<QLabel*>(Widget());
    label->setPixmap(IconPixmap(control.IconId() ? control.IconId() : control.Template().iconId));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  bool TakesFocus() const override { return false; }
  // An icon control takes the size of its picture, whatever the template says.
  void Place(const QRect& rect) override {
    Widget()->setGeometry(QRect(rect.topLeft(), QSize(32, 32)));
  }
  void Mirror() override {}
};

class EtchedLineAdapter final : public ControlAdapter {
 public:
  EtchedLineAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : ControlAdapter(control, site, new QFrame(window)) {
    auto* line = static_cast<QFrame*>(Widget());
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  bool TakesFocus() const override { return false; }
  void Mirror() override {}
};

class ProgressBarAdapter final : public ControlAdapter {
 public:
  ProgressBarAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : ControlAdapter(control, site, new QProgressBar(window)),
        bar_(static_cast<QProgressBar*>(Widget())) {
    bar_->setTextVisible(true);
    bar_->setAlignment(Qt::AlignCenter);
  }

  bool TakesFocus() const override { return false; }

  void Mirror() override {
    bar_->setRange(0, control_.GetRangeMax());
    bar_->setValue(control_.GetPos());
    bar_->setFormat(QtHost::ToQt(control_.GetWindowText()));
  }

 private:
  QProgressBar* bar_;
};

}  // namespace

std::unique_ptr<ControlAdapter> MakeStaticText(win::Control& control, AdapterSite& site,
                                               QWidget* window) {
  return std::make_unique<StaticTextAdapter>(control, site, window);
}

std::unique_ptr<ControlAdapter> MakeGroupBox(win::Control& control, AdapterSite& site,
                                             QWidget* window) {
  return std::make_unique<GroupBoxAdapter>(control, site, window);
}

std::unique_ptr<ControlAdapter> MakeIcon(win::Control& control, AdapterSite& site,
                                         QWidget* window) {
  return std::make_unique<IconAdapter>(control, site, window);
}

std::unique_ptr<ControlAdapter> MakeEtchedLine(win::Control& control, AdapterSite& site,
                                               QWidget* window) {
  return std::make_unique<EtchedLineAdapter>(control, site, window);
}

std::unique_ptr<ControlAdapter> MakeProgressBar(win::Control& control, AdapterSite& site,
                                                QWidget* window) {
  return std::make_unique<ProgressBarAdapter>(control, site, window);
}

}  // namespace qt
