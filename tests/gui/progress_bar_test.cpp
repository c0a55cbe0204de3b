// The progress bar control on screen: QtHost mirrors its range, position, text and visibility, and
// the bar never takes the focus.
#include <QProgressBar>

#include "gui_support.h"
#include "res/resource.h"
#include "res/templates.h"

namespace {

TEST(ProgressBarOnScreen, ShowsWhatTheModelHolds) {
  guitest::App();
  guitest::Deadline deadline;
  qt::QtHost host("d700bk");
  guitest::ProbeDialog dialog(host, res::MainDialogTemplate());
  dialog.probe = [&](guitest::ProbeDialog& d) {
    win::Control& bar = d.Item(res::IDC_PROGRESS);
    auto* shown = qobject_cast<QProgressBar*>(host.WidgetFor(bar));
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->isVisible()) << "hidden until a run shows it";
    EXPECT_EQ(shown->focusPolicy(), Qt::NoFocus);

    bar.SetRange(51);
    bar.SetPos(12);
    bar.SetWindowText("12 / 51");
    bar.ShowWindow(true);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->maximum(), 51);
    EXPECT_EQ(shown->value(), 12);
    EXPECT_EQ(shown->text(), QStringLiteral("12 / 51"));
    bar.SetPos(99);  // beyond the maximum: kept at it
    EXPECT_EQ(shown->value(), 51);
    bar.SetWindowText("device information");
    EXPECT_EQ(shown->text(), QStringLiteral("device information"));
    bar.ShowWindow(false);
    EXPECT_FALSE(shown->isVisible());
    d.EndDialog(win::IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), win::IDOK);
}

}  // namespace
