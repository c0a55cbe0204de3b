// Window decorations follow the templates: a close box on every dialog and message box, minimise
// only where the template has WS_MINIMIZEBOX (the main window), never maximise, and a fixed size.
// Qt left to itself gives a dialog minimise and maximise buttons on many window managers.
#include <QMessageBox>
#include <QTimer>

#include "gui_support.h"
#include "res/templates.h"

namespace {

using guitest::ProbeDialog;

struct Decorations {
  bool close, minimise, maximise, fixedSize;
};

Decorations Of(QWidget* window) {
  const Qt::WindowFlags f = window->windowFlags();
  return {f.testFlag(Qt::WindowCloseButtonHint) && f.testFlag(Qt::CustomizeWindowHint),
          f.testFlag(Qt::WindowMinimizeButtonHint), f.testFlag(Qt::WindowMaximizeButtonHint),
          window->minimumSize() == window->maximumSize()};
}

class WindowFlags : public ::testing::TestWithParam<int> {};

TEST_P(WindowFlags, DialogAndItsMessageBoxHaveWhatTheTemplateSays) {
  guitest::App();
  guitest::Deadline deadline;
  const win::DialogTemplate& tmpl = *res::FindTemplate(GetParam());
  qt::QtHost host("d700bk");
  ProbeDialog dialog(host, tmpl);
  Decorations box{};
  bool boxSeen = false;
  dialog.probe = [&](ProbeDialog& d) {
    QWidget* window = host.WidgetFor(d);
    ASSERT_NE(window, nullptr);
    const Decorations shown = Of(window);
    EXPECT_TRUE(shown.close);
    EXPECT_EQ(shown.minimise, GetParam() == 102) << "only the main window can be minimised";
    EXPECT_FALSE(shown.maximise);
    EXPECT_TRUE(shown.fixedSize) << "no template here is resizable";

    // A message box of this dialog, looked at once it is up and answered by its button.
    auto* poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
      QMessageBox* up = guitest::MessageBoxShowing("decorations");
      if (up == nullptr || !up->isVisible()) return;
      poll->stop();
      box = Of(up);
      boxSeen = true;
      guitest::AnswerMessageBox("decorations");
    });
    poll->start(10);
    EXPECT_EQ(d.MessageBox("decorations", win::MB_OK | win::MB_ICONINFORMATION), win::IDOK);
    d.EndDialog(win::IDOK);
  };
  EXPECT_EQ(dialog.DoModal(), win::IDOK);
  ASSERT_TRUE(boxSeen);
  EXPECT_TRUE(box.close);
  EXPECT_FALSE(box.minimise);
  EXPECT_FALSE(box.maximise);
  EXPECT_TRUE(box.fixedSize);
}

INSTANTIATE_TEST_SUITE_P(AllDialogs, WindowFlags,
                         ::testing::Values(102, 100, 174, 175, 130, 1046, 134),
                         [](const auto& info) { return "Template" + std::to_string(info.param); });

}  // namespace
