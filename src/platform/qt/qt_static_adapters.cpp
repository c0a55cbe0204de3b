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
#include "res/icons.h"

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

class StaticTextAdapter final : public AdapterOf<QLabel> {
 public:
  StaticTextAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : AdapterOf(control, site, window) {
    widget_->setTextFormat(Qt::PlainText);
    widget_->setAlignment((control.HasStyle(win::SS_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft) |
                          Qt::AlignTop);
    if (control.HasStyle(win::SS_SUNKEN)) widget_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  }

  bool TakesFocus() const override { return false; }

  void Mirror() override {
    widget_->setText(QtHost::ToQt(control_.GetWindowText()));
    const win::ControlTemplate& ct = control_.Template();
    FitLabel(widget_, site_.Units().Rect(ct.x, ct.y, ct.cx, ct.cy));
  }
};

class GroupBoxAdapter final : public AdapterOf<GroupFrame> {
 public:
  GroupBoxAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : AdapterOf(control, site, window) {
    widget_->setTitle(QtHost::ToQt(control.Template().text));
    // A group box only frames the controls inside it; clicks go through to them.
    widget_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Frames stay beneath the controls they surround.
    widget_->lower();
  }

  bool TakesFocus() const override { return false; }

  void Mirror() override { widget_->setTitle(QtHost::ToQt(control_.GetWindowText())); }
};

class IconAdapter final : public AdapterOf<QLabel> {
 public:
  IconAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : AdapterOf(control, site, window) {
    const int icon = control.IconId() ? control.IconId() : control.Template().iconId;
    widget_->setPixmap(IconPixmap(icon));
    if (const char* name = res::IconName(icon))
      widget_->setAccessibleName(QString::fromLatin1(name));
    widget_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  bool TakesFocus() const override { return false; }
  // An icon control takes the size of its picture, whatever the template says.
  void Place(const QRect& rect) override {
    widget_->setGeometry(QRect(rect.topLeft(), QSize(32, 32)));
  }
  void Mirror() override {}
};

class EtchedLineAdapter final : public AdapterOf<QFrame> {
 public:
  EtchedLineAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : AdapterOf(control, site, window) {
    widget_->setFrameShape(QFrame::HLine);
    widget_->setFrameShadow(QFrame::Sunken);
    widget_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  bool TakesFocus() const override { return false; }
  void Mirror() override {}
};

class ProgressBarAdapter final : public AdapterOf<QProgressBar> {
 public:
  ProgressBarAdapter(win::Control& control, AdapterSite& site, QWidget* window)
      : AdapterOf(control, site, window) {
    widget_->setTextVisible(true);
    widget_->setAlignment(Qt::AlignCenter);
    // It stands under no label; what it shows ("5 / 51 ...") is its value.
    widget_->setAccessibleName(QStringLiteral("Progress"));
  }

  bool TakesFocus() const override { return false; }

  void Mirror() override {
    widget_->setRange(0, control_.GetRangeMax());
    widget_->setValue(control_.GetPos());
    const QString text = QtHost::ToQt(control_.GetWindowText());
    widget_->setFormat(text);
    // A longer text (the time left) is drawn smaller rather than broken over a bar one line high.
    QFont font = site_.Font();
    const int room = widget_->width() - 8;
    while (font.pointSizeF() > 5.5 && QFontMetrics(font).horizontalAdvance(text) > room) {
      font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    widget_->setFont(font);
  }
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
