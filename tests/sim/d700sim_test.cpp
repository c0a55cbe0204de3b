// The real d700sim binary over its pseudo-terminal link, with plain POSIX calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Whoever starts a child has to close `out` and reap `pid` with waitpid; nothing here does so on
// destruction.
struct Child {
  pid_t pid = -1;
  int out = -1;  // its standard output
};

// Runs the built simulator with its standard output on a pipe and returns the reading end. The
// argument pointers refer to `args` and `binary`, which outlive the spawn call.
Child Start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  const std::string binary = D700BK_BUILD_DIR "/d700sim";
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2];
  // Close-on-exec keeps the two pipe descriptors themselves out of the child. The copy made by
  // dup2 does not inherit the flag, so standard output stays open there.
  EXPECT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  Child child;
  EXPECT_EQ(posix_spawn(&child.pid, binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a writing end, ReadFor would not see the end of the output when the
  // child exits.
  close(pipeFds[1]);
  child.out = pipeFds[0];
  return child;
}

// Reads from `fd` until `wanted` characters are in, the other end closes, or 5 s pass.
std::string ReadFor(int fd, std::size_t wanted) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  std::string got;
  while (got.size() < wanted && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The time left is clamped to 0 because a negative timeout would make poll wait without limit.
    // A timeout or an interrupted call goes back to the loop condition, which checks the deadline.
    if (poll(&p, 1, static_cast<int>(left > 0 ? left : 0)) <= 0) continue;
    char buffer[256];
    // One read may bring more than is still wanted, so the result can be longer than `wanted`.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Opens the link afresh for one frame and closes it again, so consecutive calls also exercise
// reopening. A short write gives an empty reply.
std::string Exchange(const std::string& link, const std::string& frame, std::size_t replyLength) {
  const int fd = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return "open failed";
  termios tio{};
  tcgetattr(fd, &tio);
  // Without raw mode the terminal layer would hold input back until a line end, which these
  // replies do not have, and would echo them to the simulator.
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);
  std::string reply;
  if (write(fd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size())) {
    reply = ReadFor(fd, replyLength);
  }
  close(fd);
  return reply;
}

struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp replaces the X characters in place, so the name has to be a writable array.
    char name[] = "/tmp/d700sim-test-XXXXXX";
    path = mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(D700sim, ServesItsLinkAcrossReopensAndRemovesItOnSigterm) {
  TempDir dir;
  const std::string link = dir.path + "/com1";
  const std::string log = dir.path + "/frames.log";
  ASSERT_EQ(symlink("/nonexistent/pts", link.c_str()), 0);  // left over from an earlier run

  Child sim = Start({"--id", "7", "--link", link, "--log", log});
  // Waiting for the first output also holds the test back until the simulator is up, before the
  // link is opened.
  const std::string banner = ReadFor(sim.out, 1);
  ASSERT_NE(banner.find("/dev/pts/"), std::string::npos) << banner;

  EXPECT_EQ(Exchange(link, "(07hello", 8), "(07hello");
  // The tool closes and reopens the port between sessions.
  EXPECT_EQ(Exchange(link, "(07K", 5), "(07KE");
  const std::string info = Exchange(link, "(07I005", 308);
  EXPECT_EQ(info.size(), 308u);
  EXPECT_EQ(info.substr(0, 11), "(07I0050297");

  ASSERT_EQ(kill(sim.pid, SIGTERM), 0);
  // The count is far more than the simulator prints, so this reads until its output closes at
  // exit.
  EXPECT_NE(ReadFor(sim.out, 1 << 20).find("stopped"), std::string::npos);
  int status = 0;
  ASSERT_EQ(waitpid(sim.pid, &status, 0), sim.pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(sim.out);
  struct stat st {};
  // lstat looks at the link itself. stat would also fail on a link whose terminal is gone and so
  // hide one left behind.
  EXPECT_NE(lstat(link.c_str(), &st), 0);

  std::ifstream in(log);
  std::stringstream frames;
  frames << in.rdbuf();
  EXPECT_NE(frames.str().find("< (07hello"), std::string::npos) << frames.str();
  EXPECT_NE(frames.str().find("pinfget 05"), std::string::npos) << frames.str();
}

TEST(D700sim, LeavesARegularFileAtTheLinkPathAlone) {
  TempDir dir;
  const std::string path = dir.path + "/notes.txt";
  // The temporary stream is destroyed at the end of this statement, so the text is in the file
  // before the simulator starts.
  std::ofstream(path) << "keep me";
  Child sim = Start({"--link", path});
  ReadFor(sim.out, 1 << 20);
  int status = 0;
  ASSERT_EQ(waitpid(sim.pid, &status, 0), sim.pid);
  close(sim.out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
}

}  // namespace
