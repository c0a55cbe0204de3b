// d700bk: the KXR-D700 Data Back Up Tool.
#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backup_app.h"
#include "platform/profile/file.h"
#include "platform/qt/qt_host.h"
#include "platform/serial/com_port_path.h"
#include "platform/serial/line_device.h"
#include "platform/serial/standard_streams.h"

#ifndef D700BK_VERSION
#error "the build passes the project's version as D700BK_VERSION"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: d700bk [--help | --version] [FILE.kxb]\n"
    "\n"
    "Backs up, restores and edits the programs of a KXR-D700 digital audio processor over an\n"
    "RS-232 line. Without options it opens its main window. With FILE.kxb, the window opens\n"
    "that backup file as File-Open does: its programs on the PC side, its folder and name in\n"
    "\"Dir.\" and \"Name\", the same messages when it cannot be read, and it becomes the file\n"
    "last opened. \"--\" before FILE lets its name begin with \"-\".\n"
    "\n"
    "COM 1 to COM 4 lead to the device set by the environment variable D700BK_COMn or by entry\n"
    "COMn of section [COM_PORTS] in the settings file; otherwise to the serial devices found,\n"
    "USB adapters first (by /dev/serial/by-id name), then ttyS ports that have a UART.\n"
    "\n"
    "Settings file: $XDG_CONFIG_HOME/d700bk.INI (default ~/.config/d700bk.INI).\n"
    "\n"
    "Options:\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "Exit status: 0 when the window was closed or an option answered, 2 for a usage error.\n";

// The backup file named after the toolkit's own options have been taken out; nothing for none.
// False, with the reason on standard error, for a usage error.
bool FileArgument(int argc, char** argv, std::optional<std::string>& file) {
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
      continue;
    }
    if (options && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "d700bk: unknown option '%s'\nTry 'd700bk --help'.\n", argv[i]);
      return false;
    }
    if (arg.empty() || file) {
      std::fputs(arg.empty() ? "d700bk: the file name is empty\n"
                             : "d700bk: give at most one backup file\n",
                 stderr);
      std::fputs("Try 'd700bk --help'.\n", stderr);
      return false;
    }
    // The file dialog hands over a full path, and "Dir." shows its folder part.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(arg, error);
    file = error ? arg : absolute.lexically_normal().string();
  }
  return true;
}

// Everything below the window layer: the line to the processor, where COM n leads, and the
// settings file. Kept apart from main() so that another host can run the same application.
// `beforeRun` sees the application before its main window comes up.
int RunApplication(win::Host& host, const std::function<void(app::CBackupApp&)>& beforeRun) {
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
  beforeRun(application);
  return application.Run();
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard stream must not become the serial line.
  if (!serial::FillClosedStandardStreams()) return 2;
  // Answered before any window system is touched, so they work without a display.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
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
  std::optional<std::string> file;
  if (!FileArgument(argc, argv, file)) return 2;
  // Message boxes carry the executable's base name as caption, so a renamed binary shows its own.
  std::string appName = QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName().toStdString();
  if (appName.empty()) appName = "d700bk";
  qt::QtHost host(appName);
  return RunApplication(host, [&file](app::CBackupApp& application) {
    if (!file) return;
    // On the first turn of the main window's loop: the window is up with its settings read, and
    // a message about the file stands on it.
    QTimer::singleShot(0, [&application, &file] {
      if (app::CBackupDlg* main = application.MainDialog()) main->OpenBackupFile(*file);
    });
  });
}
