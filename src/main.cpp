// d700bk: the KXR-D700 Data Back Up Tool.
#include <QApplication>
#include <QFileInfo>
#include <string>

#include "app/backup_app.h"
#include "platform/profile/file.h"
#include "platform/qt/qt_host.h"
#include "platform/serial/com_port_path.h"
#include "platform/serial/posix_device.h"

namespace {

// Everything below the window layer: the line to the processor, where COM n leads, and the
// settings file. Kept apart from main() so that another host can run the same application.
int RunApplication(win::Host& host) {
  const std::string profilePath = profile::DefaultPath(host.AppName());
  const profile::File profileFile(profilePath);
  // The settings file is read again at every open, so an edit made while the tool runs counts.
  const serial::ComPortSources ports{
      [&profileFile](int n) {
        return profileFile.GetProfileString("COM_PORTS", "COM" + std::to_string(n), "");
      },
      profile::ProcessEnvironment(),
  };
  serial::PosixDevice device;
  app::MainDialogServices services{
      device,
      [&ports](int n) { return serial::ComPortPath(n, ports); },
      {},
      {},
  };
  app::CBackupApp application(host, std::move(services), profilePath);
  return application.Run();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  // Message boxes carry the executable's base name as caption, so a renamed binary shows its own.
  std::string appName = QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName().toStdString();
  if (appName.empty()) appName = "d700bk";
  qt::QtHost host(appName);
  return RunApplication(host);
}
