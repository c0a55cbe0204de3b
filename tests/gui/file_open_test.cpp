// File-Open on the Qt host: a backup file written by the tool's own writer is chosen through the
// file-dialog path and shown on the PC side, with a picture of that state; and the file named on
// the command line (`d700bk FILE.kxb`), opened as main() opens it once the window is up.
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <fstream>

#include "app/backup_app.h"
#include "app/backup_dlg.h"
#include "data/backup_file.h"
#include "gui_support.h"
#include "platform/profile/file.h"
#include "sim/model.h"
#include "support/memory_device.h"

namespace {

// The demo processor's content as a backup file, byte for byte as the writer makes it.
std::string DemoBackupFile() {
  const sim::Model model = sim::DemoModel();
  data::PcSide pc;
  for (int i = 0; i < data::kProgramCount; ++i) {
    if (model.slots[i].used) pc.blocks[i].Assign(sim::DataPayload(model.slots[i]));
  }
  pc.panelLock.Assign("E");
  pc.deviceInfo.Assign(model.deviceInfo);
  return data::BackupFileBytes(pc);
}

template <class W>
W* ChildAt(QWidget* window, const char* text) {
  for (W* w : window->findChildren<W*>()) {
    if constexpr (std::is_same_v<W, QPushButton>) {
      if (w->text() == QLatin1String(text)) return w;
    }
  }
  return nullptr;
}

TEST(QtFileOpen, ABackupFileChosenInTheOpenDialogFillsThePcSide) {
  guitest::App();
  guitest::Deadline deadline;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = dir.path().toStdString();
  const std::string path = folder + "/demo.kxb";
  {
    std::ofstream out(path, std::ios::binary);
    out << DemoBackupFile();
  }

  qt::QtHost host("d700bk");
  std::vector<win::FileDialogRequest> asked;
  host.SetFileDialogHook([&](const win::FileDialogRequest& request) {
    asked.push_back(request);
    return std::optional<win::FileDialogResult>({path, "demo.kxb"});
  });
  serial::MemoryDevice device;
  app::MainDialogServices services{device,
                                   [](int n) { return "/dev/null-com" + std::to_string(n); },
                                   [folder] { return folder; },
                                   {}};
  app::CBackupApp application(host, std::move(services), folder + "/d700bk.INI");

  bool probed = false;
  QTimer::singleShot(0, [&] {
    QWidget* window = QApplication::activeModalWidget();
    ASSERT_NE(window, nullptr);
    QPushButton* open = ChildAt<QPushButton>(window, "File-Open");
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);

    // The open dialog was asked with the backup filter, and its answer was read.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].open);
    EXPECT_EQ(asked[0].defaultExtension, "kxb");

    auto* app = application.MainDialog();
    ASSERT_NE(app, nullptr);
    auto* pcList = qobject_cast<QListWidget*>(host.WidgetFor(*app->pcList));
    ASSERT_NE(pcList, nullptr);
    ASSERT_EQ(pcList->count(), 51);
    EXPECT_TRUE(pcList->item(0)->text().startsWith(QLatin1String(" 00 :")));
    EXPECT_TRUE(pcList->item(50)->text().startsWith(QLatin1String(" 50 :")));
    int notUsed = 0;
    for (int i = 0; i < pcList->count(); ++i) {
      if (pcList->item(i)->text().endsWith(QLatin1String(" ( not used )"))) ++notUsed;
    }
    EXPECT_GT(notUsed, 0);
    EXPECT_LT(notUsed, 49) << "the demo programs show by name";

    auto* name = qobject_cast<QLineEdit*>(host.WidgetFor(*app->backupNameEdit));
    auto* dirBox = qobject_cast<QLineEdit*>(host.WidgetFor(*app->backupDirEdit));
    ASSERT_TRUE(name && dirBox);
    EXPECT_EQ(name->text().toStdString(), "demo.kxb");
    EXPECT_EQ(dirBox->text().toStdString(), folder);
    auto* info = qobject_cast<QPlainTextEdit*>(host.WidgetFor(*app->pcInfoBox));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->toPlainText().startsWith(QLatin1String("Panel Lock = No")));
    EXPECT_TRUE(ChildAt<QPushButton>(window, "File-Save as")->isEnabled());

    window->grab().save(QStringLiteral(D700BK_BUILD_DIR "/main_window_file_open.png"));
    probed = true;
    window->close();
  });
  application.Run();
  EXPECT_TRUE(probed);
}

// `d700bk FILE.kxb`: main() hands the file to the main dialog on the first turn of its loop. A
// complete file fills the PC side with no message; a cut-off one shows what it holds with the
// incomplete-file warning and is not offered for a restore; a missing one gives File-Open's box and
// leaves everything as it was. The file read becomes the settings' last opened file.
TEST(QtFileOpen, TheFileNamedOnTheCommandLineOpensAsFileOpenOpensIt) {
  guitest::App();
  const std::string demo = DemoBackupFile();
  const std::size_t cut = demo.find('\n', demo.size() / 2) + 1;  // after a program line
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nothing: no such file
    std::string box;                   // the message it gives after the path, "" for none
    bool read;
  };
  const Case cases[] = {
      {"complete", demo, "", true},
      {"cut-off", demo.substr(0, cut),
       "\n\nThis file is incomplete: it ends before the device information.", true},
      {"missing", std::nullopt, "File not found!", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    guitest::Deadline deadline;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const std::string path = folder + "/" + c.name + ".kxb";
    if (c.bytes) std::ofstream(path, std::ios::binary) << *c.bytes;

    qt::QtHost host("d700bk");
    host.SetFileDialogHook([](const win::FileDialogRequest&) {
      ADD_FAILURE() << "no file dialog is asked";
      return std::optional<win::FileDialogResult>();
    });
    serial::MemoryDevice device;
    app::MainDialogServices services{device,
                                     [](int n) { return "/dev/null-com" + std::to_string(n); },
                                     [folder] { return folder; },
                                     {}};
    app::CBackupApp application(host, std::move(services), folder + "/d700bk.INI");
    QTimer::singleShot(0, [&] { application.MainDialog()->OpenBackupFile(path); });

    // A message that names the file begins with its path, as File-Open's do; a box may say more
    // after the words looked for.
    const std::string box = !c.box.empty() && c.box.front() == '\n' ? path + c.box : c.box;
    std::string boxShown;
    bool looked = false;
    guitest::Desk desk(std::chrono::seconds(20), {});
    if (!box.empty()) {
      desk.Then("the message about the file", [&] {
        QMessageBox* shown = guitest::MessageBoxShowing(box);
        if (shown == nullptr) return false;
        boxShown = qt::QtHost::FromQt(shown->text());
        EXPECT_EQ(shown->icon(), QMessageBox::Warning);
        return guitest::AnswerMessageBox(box);
      });
    }
    desk.Then("look at the PC side and close", [&] {
      QWidget* window = guitest::TopLevelTitled(QStringLiteral("KXR-D700 Data Back Up Tool"));
      if (window == nullptr || QApplication::activeModalWidget() != window) return false;
      auto& main = *application.MainDialog();
      // The box is gone as soon as it is answered, but the reading it interrupted goes on after
      // its modal run has unwound: a slow run (a sanitized build) would look too early.
      if (c.read && !main.state.pc.loaded) return false;
      auto* pcList = qobject_cast<QListWidget*>(host.WidgetFor(*main.pcList));
      auto* name = qobject_cast<QLineEdit*>(host.WidgetFor(*main.backupNameEdit));
      auto* dirBox = qobject_cast<QLineEdit*>(host.WidgetFor(*main.backupDirEdit));
      EXPECT_TRUE(pcList && name && dirBox);
      if (!(pcList && name && dirBox)) return true;
      if (c.read) {
        EXPECT_EQ(pcList->count(), 51);
        if (pcList->count() > 2) {
          EXPECT_TRUE(pcList->item(2)->text().contains(QLatin1String(":Large Concert Hall")))
              << pcList->item(2)->text().toStdString();
        }
        EXPECT_EQ(name->text().toStdString(), std::string(c.name) + ".kxb");
        EXPECT_EQ(dirBox->text().toStdString(), folder);
        EXPECT_TRUE(ChildAt<QPushButton>(window, "File-Save as")->isEnabled());
        EXPECT_TRUE(main.state.pc.loaded);
        EXPECT_EQ(main.state.pc.Complete(), c.box.empty());
      } else {
        EXPECT_EQ(pcList->count(), 0);
        EXPECT_EQ(name->text().toStdString(), "");
        EXPECT_FALSE(ChildAt<QPushButton>(window, "File-Save as")->isEnabled());
        EXPECT_FALSE(main.state.pc.loaded);
      }
      if (std::string(c.name) == "complete") {
        window->grab().save(QStringLiteral(D700BK_BUILD_DIR "/main_window_command_line.png"));
      }
      looked = true;
      window->close();
      return true;
    });
    desk.Run([&] { application.Run(); });
    EXPECT_TRUE(looked) << desk.Where();
    EXPECT_EQ(boxShown.substr(0, box.size()), box);
    if (box.empty()) {
      EXPECT_EQ(boxShown, "") << "no message for a file that reads whole";
    }

    const profile::File settings(folder + "/d700bk.INI");
    EXPECT_EQ(settings.GetProfileString("LAST_OPEN_FILE", "LastOpenfile", ""),
              c.read ? path : folder)
        << "the settings' last opened file";
  }
}

// A backup file dragged from a file manager onto the window: the drop is taken only for a .kxb,
// anywhere on the window (an edit under the pointer takes no text from it), and opens it as
// File-Open opens the file it is given.
TEST(QtFileOpen, ABackupFileDroppedOnTheWindowOpensAsFileOpenOpensIt) {
  guitest::App();
  guitest::Deadline deadline;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = dir.path().toStdString();
  const std::string path = folder + "/dropped.KXB";
  std::ofstream(path, std::ios::binary) << DemoBackupFile();
  std::ofstream(folder + "/notes.txt") << "not a backup";

  qt::QtHost host("d700bk");
  std::vector<std::string> boxes;
  host.SetMessageBoxHook([&](const qt::MessageBoxRequest& r) -> std::optional<int> {
    boxes.push_back(r.text);
    return win::IDOK;
  });
  serial::MemoryDevice device;
  app::ProcessState state;
  state.profilePath = folder + "/d700bk.INI";
  app::CBackupDlg main(host, state,
                       {device,
                        [](int n) { return "/dev/null-com" + std::to_string(n); },
                        [folder] { return folder; },
                        {}});
  bool textRefused = false, backupTaken = false;
  QTimer::singleShot(0, [&] {
    QWidget* window = host.WidgetFor(main);
    ASSERT_NE(window, nullptr);
    auto drop = [&](const std::string& file, QWidget* on) {
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
      const QPoint at = on->mapTo(window, on->rect().center());
      QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(window, &enter);
      if (!enter.isAccepted()) return false;
      QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(window, &dropped);
      return dropped.isAccepted();
    };
    QWidget* infoBox = host.WidgetFor(main.Item(app::idc::PcInfoBox));
    EXPECT_FALSE(infoBox->acceptDrops()) << "the box would take the drop as text";
    textRefused = !drop(folder + "/notes.txt", window);
    backupTaken = drop(path, infoBox);
    main.OnExit();
  });
  main.DoModal();

  EXPECT_TRUE(textRefused);
  EXPECT_TRUE(backupTaken);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_TRUE(state.pc.loaded);
  EXPECT_EQ(main.Item(app::idc::BackupName).GetWindowText(), "dropped.KXB");
  EXPECT_EQ(main.Item(app::idc::PcList).GetCount(), 51);
  EXPECT_TRUE(main.Item(app::idc::FileSaveAs).IsWindowEnabled());
}

}  // namespace
