// The real thing end to end: PosixDevice, CSerialPort and the engine talk to d700sim, running as
// its own process on a pseudo-terminal, in real time. The only test here that waits for real
// time; every wait has a deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "link/engine.h"
#include "platform/serial/posix_device.h"
#include "platform/win/dialog.h"
#include "realtime_host.h"
#include "sim/model.h"
#include "support/link_window.h"

// posix_spawn takes the child's environment as an explicit argument, and POSIX leaves declaring
// this variable to the program.
extern char** environ;

namespace devlink {
namespace {

using namespace std::chrono_literals;
using testing_rt::RealTimeHost;

// Opens a terminal master and closes it again at once, so a machine without any skips the test
// instead of failing it. O_NOCTTY keeps the terminal from becoming the test's controlling one.
bool PseudoTerminalsAvailable() {
  const int fd = posix_openpt(O_RDWR | O_NOCTTY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// d700sim in a scratch folder; stopped (SIGTERM to its own pid) and cleaned up on destruction.
class SimProcess {
 public:
  // Returns true only once the link exists. On false, error says why, and pid_ and dir_ keep
  // whatever was already created, so the destructor still cleans up after a partial start.
  bool Start(const std::vector<std::string>& extraArgs, std::string& error) {
    char dirTemplate[] = "/tmp/d700bk-pty-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
      error = "mkdtemp failed";
      return false;
    }
    dir_ = dirTemplate;
    linkPath = dir_ + "/com1";
    std::vector<std::string> args = {D700BK_BUILD_DIR "/d700sim", "--link", linkPath, "--log",
                                     dir_ + "/frames.log"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // These pointers lead into the strings of args, so args must not change or go out of scope
    // before the spawn. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = dir_ + "/stdout";
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      // After a failed spawn the pid is unspecified; -1 keeps the destructor from signalling it.
      pid_ = -1;
      error = std::string("cannot start ") + argv[0] + " (build the d700sim target)";
      return false;
    }
    // The link appears once the terminal is served.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    struct stat st;
    // lstat looks at the link itself and does not follow it to the terminal.
    while (lstat(linkPath.c_str(), &st) != 0) {
      int status = 0;
      // WNOHANG gives 0 while the child runs. Once its pid comes back the child is reaped and the
      // number may be reused, so pid_ is cleared before returning.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        error = "d700sim ended at start";
        return false;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        error = "d700sim did not make its link in time";
        return false;
      }
      poll(nullptr, 0, 10);
    }
    return true;
  }

  ~SimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      // Blocks until the child has exited, so it leaves no zombie and writes nothing more while
      // its files are removed.
      waitpid(pid_, &status, 0);
    }
    if (!dir_.empty()) {
      for (const char* name : {"/com1", "/frames.log", "/stdout"}) unlink((dir_ + name).c_str());
      // rmdir removes only an empty folder, so a new file made in it must join the list above.
      rmdir(dir_.c_str());
    }
  }

  std::string linkPath;

 private:
  pid_t pid_ = -1;
  std::string dir_;
};

using MainWindow = testing_support::LinkWindow<serial::PosixDevice>;

TEST(PseudoTerminal, ExchangesWithTheSimulatedProcessorInRealTime) {
  if (!PseudoTerminalsAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  // Declared before the window, so it is destroyed after it and outlives the lambda that refers to
  // it.
  SimProcess sim;
  std::string error;
  ASSERT_TRUE(sim.Start({"--id", "7", "--full"}, error)) << error;

  RealTimeHost host;
  MainWindow main(
      host, [&sim](int) { return sim.linkPath; }, 7);
  Engine& engine = main.engine;
  ASSERT_TRUE(engine.OpenLink("1"));
  EXPECT_EQ(host.messageBoxes, 0);

  auto exchange = [&](int command, CommandArgs args = {}) {
    EXPECT_EQ(engine.SendCommand(command, std::move(args)), 1);
    // Longer than the longest wait of the table (200 ticks), so only a stuck engine runs out.
    EXPECT_TRUE(host.PumpUntil([&] { return !engine.Exchanging(); }, 15s));
    const Exchange ended = engine.LastExchange();
    EXPECT_TRUE(ended.Good()) << command;
    return std::string(ended.reply);
  };

  EXPECT_EQ(exchange(cmd::hello), "(07hello");

  const std::string info = exchange(cmd::devinfget);
  // Four characters of header, such as "(07X", and 256 of information; the sizes below are
  // likewise 4 + 304 and 4 + 1026.
  EXPECT_EQ(info.size(), 260u);

  const std::string name = sim::FullModel(7).slots[12].name;
  const std::string programInfo = exchange(cmd::pinfget, ProgramArgs(12));
  EXPECT_EQ(programInfo.size(), 308u);
  EXPECT_NE(programInfo.find(name), std::string::npos) << programInfo;

  const std::string data = exchange(cmd::pdatget, ProgramArgs(12));
  EXPECT_EQ(data.size(), 1030u);
  EXPECT_NE(data.find(name), std::string::npos);
  EXPECT_FALSE(host.WaitCursorShown());

  main.port.Close();
  EXPECT_FALSE(main.port.IsOpen());
}

}  // namespace
}  // namespace devlink
