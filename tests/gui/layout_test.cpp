// Every template rendered by QtHost: the right widget for each control, its text, and its pixel
// rectangle from the dialog units. Writes a picture of each dialog into the build folder.
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include "gui_support.h"
#include "res/templates.h"

namespace {

using guitest::ProbeDialog;
using win::ControlKind;

// Dialog units worked out here on their own, so a slip in the host's conversion shows.
struct Units {
  int bx, by;
  int X(int v) const { return (v * bx * 2 + 4) / 8; }
  int Y(int v) const { return (v * by * 2 + 8) / 16; }
};

Units UnitsOf(const QFont& font) {
  const QFontMetrics fm(font);
  const int width52 = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ")) +
                      fm.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
  return {(width52 / 26 + 1) / 2, fm.height()};
}

QString TextOf(QWidget* w) {
  if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
  if (auto* r = qobject_cast<QRadioButton*>(w)) return r->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText();
  if (auto* b = qobject_cast<QProgressBar*>(w)) return b->text();
  return {};
}

bool KindMatches(const win::ControlTemplate& ct, QWidget* w) {
  switch (ct.kind) {
    case ControlKind::PushButton:
      return qobject_cast<QPushButton*>(w) != nullptr;
    case ControlKind::RadioButton:
      return qobject_cast<QRadioButton*>(w) != nullptr;
    case ControlKind::Edit:
      return (ct.style & win::ES_MULTILINE) ? qobject_cast<QPlainTextEdit*>(w) != nullptr
                                            : qobject_cast<QLineEdit*>(w) != nullptr;
    case ControlKind::ListBox:
      return qobject_cast<QListWidget*>(w) != nullptr;
    case ControlKind::ComboBox:
      return qobject_cast<QComboBox*>(w) != nullptr;
    case ControlKind::GroupBox:
      return qobject_cast<QGroupBox*>(w) != nullptr;
    case ControlKind::StaticText:
      return qobject_cast<QLabel*>(w) != nullptr && qobject_cast<QLabel*>(w)->pixmap().isNull();
    case ControlKind::Icon:
      return qobject_cast<QLabel*>(w) != nullptr && !qobject_cast<QLabel*>(w)->pixmap().isNull();
    case ControlKind::EtchedLine: {
      auto* f = qobject_cast<QFrame*>(w);
      return f != nullptr && f->frameShape() == QFrame::HLine;
    }
    case ControlKind::ProgressBar:
      return qobject_cast<QProgressBar*>(w) != nullptr;
  }
  return false;
}

class TemplateLayout : public ::testing::TestWithParam<int> {};

TEST_P(TemplateLayout, WidgetsStandWhereTheTemplateSays) {
  guitest::App();
  guitest::Deadline deadline;
  const win::DialogTemplate& tmpl = *res::FindTemplate(GetParam());
  qt::QtHost host("d700bk");
  ProbeDialog dialog(host, tmpl);
  dialog.probe = [&](ProbeDialog& d) {
    QWidget* window = host.WidgetFor(d);
    ASSERT_NE(window, nullptr);
    const QString family = window->font().family();
    const bool arial = QFontDatabase::families().contains(QStringLiteral("Arial"));
    EXPECT_EQ(family, arial ? QStringLiteral("Arial") : QStringLiteral("Liberation Sans"));
    EXPECT_EQ(window->font().pointSize(), 8);
    const Units u = UnitsOf(window->font());
    EXPECT_EQ(window->size(), QSize(u.X(tmpl.cx), u.Y(tmpl.cy)));
    EXPECT_EQ(window->windowTitle().toStdString(), tmpl.caption);

    for (const auto& control : d.Controls()) {
      const win::ControlTemplate& ct = control->Template();
      SCOPED_TRACE("control " + std::to_string(ct.id) + " " + ct.text);
      QWidget* w = host.WidgetFor(*control);
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(KindMatches(ct, w)) << w->metaObject()->className();
      if (ct.kind != ControlKind::Edit) {
        EXPECT_EQ(TextOf(w).toStdString(), ct.text);
      }
      const QRect want(u.X(ct.x), u.Y(ct.y), u.X(ct.cx), u.Y(ct.cy));
      if (ct.kind == ControlKind::Icon) {
        EXPECT_EQ(w->geometry(), QRect(want.topLeft(), QSize(32, 32)));
      } else if (ct.kind == ControlKind::ComboBox) {
        // Closed, a drop-down list is one line high; the template's height is the opened list.
        EXPECT_EQ(w->pos(), want.topLeft());
        EXPECT_EQ(w->width(), want.width());
      } else if (ct.kind == ControlKind::StaticText && want.height() < 2 * u.by) {
        // A one-line label may grow to the right to show its whole text, never shrink.
        const int textWidth = QFontMetrics(w->font()).horizontalAdvance(TextOf(w));
        EXPECT_EQ(w->geometry(), QRect(want.topLeft(), QSize(std::max(want.width(), textWidth + 1),
                                                             want.height())));
      } else {
        EXPECT_EQ(w->geometry(), want);
      }
      EXPECT_EQ(w->isVisibleTo(window), (ct.style & win::WS_VISIBLE) != 0);
      EXPECT_EQ(w->isEnabled(), control->IsWindowEnabled());
      if (auto* list = qobject_cast<QListWidget*>(w)) {
        EXPECT_EQ(list->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn,
                  (ct.style & win::LBS_DISABLENOSCROLL) != 0);
      }
      if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
        EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
      }
    }
    const QString png = QStringLiteral(D700BK_BUILD_DIR "/dialog_%1.png").arg(tmpl.id);
    EXPECT_TRUE(window->grab().save(png)) << png.toStdString();
    d.EndDialog(win::IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), win::IDOK);
  EXPECT_EQ(host.WidgetFor(dialog), nullptr);
}

// A real mouse reaches a widget through the window's hit test, not through a direct event as
// QTest sends it: a frame lying over a button would swallow every click on it.
TEST_P(TemplateLayout, ClicksReachEveryControlThatTakesInput) {
  guitest::App();
  guitest::Deadline deadline;
  qt::QtHost host("d700bk");
  ProbeDialog dialog(host, *res::FindTemplate(GetParam()));
  dialog.probe = [&](ProbeDialog& d) {
    QWidget* window = host.WidgetFor(d);
    ASSERT_NE(window, nullptr);
    for (const auto& control : d.Controls()) {
      const ControlKind kind = control->Kind();
      if (!control->IsWindowVisible() || kind == ControlKind::StaticText ||
          kind == ControlKind::GroupBox || kind == ControlKind::Icon ||
          kind == ControlKind::EtchedLine || kind == ControlKind::ProgressBar) {
        continue;
      }
      QWidget* w = host.WidgetFor(*control);
      QWidget* hit = window->childAt(w->geometry().center());
      EXPECT_TRUE(hit == w || (hit && w->isAncestorOf(hit)))
          << "control " << control->GetDlgCtrlID() << " is covered by "
          << (hit ? hit->objectName().toStdString() : std::string("nothing"));
    }
    d.EndDialog(win::IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), win::IDOK);
}

// A group box's frame runs through the middle of its title, half a line below the template's y.
// Drawn the other way (title above, frame below it) the frame's top edge cuts through the first
// row of controls inside the group.
TEST_P(TemplateLayout, GroupFramesRunAboveTheControlsTheyHold) {
  guitest::App();
  guitest::Deadline deadline;
  qt::QtHost host("d700bk");
  ProbeDialog dialog(host, *res::FindTemplate(GetParam()));
  dialog.probe = [&](ProbeDialog& d) {
    for (const auto& group : d.Controls()) {
      if (group->Kind() != ControlKind::GroupBox) continue;
      const win::ControlTemplate& gt = group->Template();
      SCOPED_TRACE("group " + gt.text);
      QWidget* g = host.WidgetFor(*group);
      const QImage image = g->grab().toImage();
      // Right of the title, going down from the top, the first row unlike the top row is the frame.
      const int x = image.width() * 3 / 4;
      const QRgb above = image.pixel(x, 0);
      int edge = 0;
      while (edge < image.height() && image.pixel(x, edge) == above) ++edge;
      ASSERT_LT(edge, image.height() / 2) << "no top edge drawn";
      const int edgeInWindow = g->y() + edge;
      for (const auto& other : d.Controls()) {
        const win::ControlTemplate& ct = other->Template();
        const bool inside = other.get() != group.get() && other->IsWindowVisible() &&
                            ct.x >= gt.x && ct.y >= gt.y && ct.x + ct.cx <= gt.x + gt.cx &&
                            ct.y + ct.cy <= gt.y + gt.cy;
        if (!inside) continue;
        EXPECT_LT(edgeInWindow, host.WidgetFor(*other)->y())
            << "the frame crosses control " << ct.id << " \"" << ct.text << "\"";
      }
    }
    d.EndDialog(win::IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), win::IDOK);
}

INSTANTIATE_TEST_SUITE_P(AllDialogs, TemplateLayout,
                         ::testing::Values(102, 100, 174, 175, 130, 1046, 134),
                         [](const auto& info) { return "Template" + std::to_string(info.param); });

}  // namespace
