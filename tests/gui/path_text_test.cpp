// Paths are shown in the file system's encoding (UTF-8 here), everything of the processor in its
// 8-bit characters (Latin-1 on screen): "Bänder.kxb" in "Name", "Dir." and in the messages that
// name a file, and a program name with byte 0xE9 as "é" in the same window.
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "app/backup_app.h"
#include "app/backup_dlg.h"
#include "data/backup_file.h"
#include "gui_support.h"
#include "sim/model.h"
#include "support/memory_device.h"

namespace {

// The demo processor's content as a backup file, with the name of its first program after the
// fixed one in the processor's 8-bit characters: "Café" with é as byte 0xE9.
std::string BackupWithLatin1Name(int& slot) {
  sim::Model model = sim::DemoModel();
  slot = 2;
  while (!model.slots[slot].used) ++slot;
  model.slots[slot].name = sim::Pad("Caf\xe9", sim::kNameLength);
  data::PcSide pc;
  for (int i = 0; i < data::kProgramCount; ++i) {
    if (model.slots[i].used) pc.blocks[i].Assign(sim::DataPayload(model.slots[i]));
  }
  pc.panelLock.Assign("E");
  pc.deviceInfo.Assign(model.deviceInfo);
  return data::BackupFileBytes(pc);
}

QPushButton* Button(QWidget* window, const char* text) {
  for (QPushButton* b : window->findChildren<QPushButton*>()) {
    if (b->text() == QLatin1String(text)) return b;
  }
  return nullptr;
}

TEST(QtPathText, PathsInTheFileSystemsEncodingProgramNamesInLatin1) {
  guitest::App();
  guitest::Deadline deadline;
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  // UTF-8 bytes on disk, as the file system holds them.
  const std::string folder = tmp.path().toStdString() + "/B\xc3\xa4nder";
  ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(folder)));
  const std::string good = folder + "/B\xc3\xa4nder.kxb";
  const std::string bad = folder + "/kaputt-\xc3\xbc.kxb";
  const std::string saved = folder +
                            "/Gr\xc3\xbc\xc3\x9f"
                            "e.kxb";
  int slot = 0;
  std::ofstream(good, std::ios::binary) << BackupWithLatin1Name(slot);
  std::ofstream(bad, std::ios::binary) << "not a backup file\n";

  qt::QtHost host("d700bk");
  std::vector<std::string> answers = {bad, good, saved};
  host.SetFileDialogHook(
      [&](const win::FileDialogRequest&) -> std::optional<win::FileDialogResult> {
        if (answers.empty()) return std::nullopt;
        const std::string path = answers.front();
        answers.erase(answers.begin());
        return win::FileDialogResult{path, path.substr(path.rfind('/') + 1)};
      });
  serial::MemoryDevice device;
  app::MainDialogServices services{device,
                                   [](int n) { return "/dev/null-com" + std::to_string(n); },
                                   [&] { return folder; },
                                   {}};
  app::CBackupApp application(host, std::move(services), tmp.path().toStdString() + "/d700bk.INI");

  // Every message box as it is shown on screen, answered with OK.
  std::vector<QString> shown;
  QTimer boxes;
  QObject::connect(&boxes, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || (!shown.empty() && shown.back() == box->text())) {
      return;
    }
    shown.push_back(box->text());
    guitest::PostClick(box->button(QMessageBox::Ok));
  });
  boxes.start(10);

  bool probed = false;
  QTimer::singleShot(0, [&] {
    QWidget* window = QApplication::activeModalWidget();
    ASSERT_NE(window, nullptr);
    auto* dlg = application.MainDialog();
    ASSERT_NE(dlg, nullptr);
    QTest::mouseClick(Button(window, "File-Open"), Qt::LeftButton);  // the broken file
    QTest::mouseClick(Button(window, "File-Open"), Qt::LeftButton);  // the backup
    QTest::mouseClick(Button(window, "File-Save as"), Qt::LeftButton);

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], QString::fromUtf8(bad + "\n\nNot KXR-D700 DATA BACK UP file."));
    EXPECT_EQ(shown[1], QString::fromUtf8(saved + "\n\n  Completed."));

    auto* name = qobject_cast<QLineEdit*>(host.WidgetFor(*dlg->backupNameEdit));
    auto* dir = qobject_cast<QLineEdit*>(host.WidgetFor(*dlg->backupDirEdit));
    ASSERT_TRUE(name && dir);
    EXPECT_EQ(name->text(), QStringLiteral("Grüße.kxb"));
    EXPECT_EQ(dir->text(), QString::fromUtf8(folder + "/"));
    EXPECT_EQ(dlg->backupNameEdit->GetWindowText(),
              "Gr\xc3\xbc\xc3\x9f"
              "e.kxb")
        << "the model keeps the bytes of the file system";

    auto* pcList = qobject_cast<QListWidget*>(host.WidgetFor(*dlg->pcList));
    ASSERT_NE(pcList, nullptr);
    ASSERT_GT(pcList->count(), slot);
    EXPECT_TRUE(pcList->item(slot)->text().contains(QStringLiteral(":Café")))
        << pcList->item(slot)->text().toStdString();
    probed = true;
    window->close();
  });
  application.Run();
  EXPECT_TRUE(probed);
  EXPECT_TRUE(QFile::exists(QString::fromUtf8(saved)));
}

}  // namespace
