// The whole application on the Qt host, as main() runs it: the main window comes up with
// "Connect" focused, Esc leaves it open, and the close box ends it, writing the settings.
#include <QDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "app/backup_app.h"
#include "gui_support.h"
#include "support/memory_device.h"

namespace {

// Searches the visible top-level dialogs by title, so nullptr means that the main window is not
// up, either not yet or no longer.
QDialog* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* d = qobject_cast<QDialog*>(w);
    if (d && d->isVisible() && d->windowTitle() == QStringLiteral("KXR-D700 Data Back Up Tool")) {
      return d;
    }
  }
  return nullptr;
}

TEST(QtApplication, StartsOnTheMainWindowAndClosesThroughTheCloseBox) {
  guitest::App();
  guitest::Deadline deadline;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The settings go into the temporary folder, so their existence after the run can only come from
  // this run.
  const std::string profile = dir.filePath(QStringLiteral("d700bk.INI")).toStdString();
  qt::QtHost host("d700bk");
  serial::MemoryDevice device;
  app::MainDialogServices services{device,
                                   [](int n) { return "/dev/null-com" + std::to_string(n); },
                                   [&dir] { return dir.path().toStdString(); },
                                   {}};
  app::CBackupApp application(host, std::move(services), profile);

  bool probed = false;
  // Run() blocks until the window closes, so the checks are queued beforehand and run inside its
  // event loop. A failed ASSERT leaves only this lambda, which is why probed is checked after
  // Run() to show that the window was reached.
  QTimer::singleShot(0, [&] {
    QDialog* window = MainWindow();
    ASSERT_NE(window, nullptr);
    probed = true;
    QWidget* focus = window->focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(qobject_cast<QPushButton*>(focus)->text(), QStringLiteral("Connect"));
    EXPECT_FALSE(window->windowIcon().isNull());
    QTest::keyClick(focus, Qt::Key_Escape);
    // Enter follows Esc to catch an Esc that only opened the way for the next key to close the
    // window.
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_TRUE(window->isVisible()) << "Esc and Enter alone never end the main window";
    // Closing the window is what lets Run() return.
    window->close();
  });
  application.Run();
  EXPECT_TRUE(probed);
  EXPECT_EQ(MainWindow(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(profile)) << "the settings are written at the close";
}

}  // namespace
