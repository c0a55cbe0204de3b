// d700bk: the KXR-D700 Data Back Up Tool.
#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/backup_app.h"
#include "platform/profile/file.h"
#include "platform/qt/qt_host.h"
#include "platform/serial/com_port_path.h"
#include "platform/serial/line_device.h"

#ifndef D700BK_VERSION
#error "the build passes the project's version as D700BK_VERSION"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: d700bk [--help | --version]\n"
    "\n"
    "Backs up, restores and edits the programs of a KXR-D700 digital audio processor over an\n"
    "RS-232 line. Without options it opens its main window.\n"
    "\n"
    "COM 1 to COM 4 lead to the device set by the environment variable D700BK_COMn or by entry\n"
    "COMn of section [COM_PORTS] in the settings file; otherwise to the serial devices found,\n"
    "USB adapters first (by /dev/serial/by-id name), then ttyS ports that have a UART.\n"
    "\n"
    "Settings file: $XDG_CONFIG_HOME/d700bk.INI (default ~/.config/d700bk.INI).\n"
    "\n"
    "Options:\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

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
  serial::LineDevice device;
  app::MainDialogServices services{
      device,
      [&ports](int n) { return serial::ComPortPath(n, ports); },
      {},
      {},
      [&ports](int n) {
        const std::vector<serial::ComPort> list = serial::ListComPorts(ports);
        return n >= 1 && n <= static_cast<int>(list.size()) ? list[n - 1].label : std::string();
      },
  };
  app::CBackupApp application(host, std::move(services), profilePath);
  return application.Run();
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before any window system is touched, so they work without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("d700bk %s\n", D700BK_VERSION);
      return 0;
    }
  }
  QApplication qapp(argc, argv);
  // Message boxes carry the executable's base name as caption, so a renamed binary shows its own.
  std::string appName = QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName().toStdString();
  if (appName.empty()) appName = "d700bk";
  qt::QtHost host(appName);
  return RunApplication(host);
}
