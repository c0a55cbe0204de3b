// The pieces of the d700bk-cli tests that run real processes: d700sim on a pseudo-terminal, ser2net
// in front of it, and the built d700bk-cli (or any program) as children whose output and exit
// status are read back. Every wait is a poll() with a deadline; a child that outlives its deadline
// is killed and reported.
//
// The Qt tests have their own d700sim starter (tests/gui/gui_support.h); it runs the simulator
// with fixed options and waits through Qt, so these tests, which need neither Qt nor a window but
// several IDs and a faster line, start it here.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace clitest {

using Clock = std::chrono::steady_clock;

struct TempDir {
  std::string path;
  TempDir() {
    char name[] = "/tmp/d700bk-cli-test-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A program of the build: d700bk-cli, d700sim. D700BK_TEST_PROGRAMS names another folder that holds
// them, for a run as another user from a copy that user can reach (test.sh).
inline std::string Built(const std::string& name) {
  const char* folder = std::getenv("D700BK_TEST_PROGRAMS");
  return std::string(folder != nullptr && *folder != '\0' ? folder : D700BK_BUILD_DIR) + "/" + name;
}

struct Result {
  int status = -1;  // the exit status; -1 when it did not exit by itself in time
  std::string out;
  std::string err;
};

// A stream the child starts without, as after `>&-`.
inline constexpr int kClosed = -2;

// Where a child runs: its working folder (empty: this process's), and descriptors of the test's
// that its standard output and error go to instead of the pipes read back (/dev/full, a pipe
// nobody reads; -1: the pipe; kClosed: none at all).
struct Placement {
  std::string folder;
  int output = -1;
  int errors = -1;
};

// A child process with its standard output and error on pipes.
class Child {
 public:
  // `program` is looked up in PATH when it has no slash. `env` entries ("NAME=value") replace or
  // add to this process's environment.
  Child(const std::string& program, const std::vector<std::string>& args,
        const std::vector<std::string>& env = {}, const Placement& placement = {}) {
    std::vector<std::string> argvText = {program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string& mine : env) {
        if (entry.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0) replaced = true;
      }
      if (!replaced) envText.push_back(entry);
    }
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const struct {
      int placed, pipe, fd;
    } streams[] = {{placement.output, out[1], STDOUT_FILENO},
                   {placement.errors, err[1], STDERR_FILENO}};
    for (const auto& s : streams) {
      if (s.placed == kClosed) {
        posix_spawn_file_actions_addclose(&actions, s.fd);
      } else {
        posix_spawn_file_actions_adddup2(&actions, s.placed >= 0 ? s.placed : s.pipe, s.fd);
      }
    }
    if (!placement.folder.empty()) {
      posix_spawn_file_actions_addchdir_np(&actions, placement.folder.c_str());
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int spawned = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    // A stream that went elsewhere has nothing to read back.
    if (placement.output != -1) {
      ::close(out_);
      out_ = -1;
    }
    if (placement.errors != -1) {
      ::close(err_);
      err_ = -1;
    }
    if (spawned != 0) pid_ = -1;
  }
  ~Child() {
    Stop();
    for (int fd : {out_, err_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }

  // Reads standard output until it holds `text` (true) or `limit` passes.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit) {
    return WaitFor(out, text, limit);
  }
  // The same for standard error.
  bool WaitForError(const std::string& text, std::chrono::milliseconds limit) {
    return WaitFor(err, text, limit);
  }

  // Reads both outputs to their end and waits for the exit; kills the child at the deadline.
  Result Finish(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while ((out_ >= 0 || err_ >= 0) && ReadSome(deadline)) {
    }
    Result r;
    if (out_ >= 0 || err_ >= 0) {
      ::kill(pid_, SIGKILL);
      ADD_FAILURE() << "the child did not end within " << limit.count() << " ms; its output:\n"
                    << out << "\n"
                    << err;
    }
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) {
      r.status = WEXITSTATUS(status);
    }
    pid_ = -1;
    r.out = out;
    r.err = err;
    return r;
  }

  // `signal`, and nothing more: the child goes on, and Finish reads its end.
  void Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
  }

  // `signal`, then the exit. SIGKILL ends the child at once, without a chance to tidy up (a
  // server that crashes, a power cut).
  void Stop(int signal = SIGTERM) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  std::string out, err;

 private:
  // One poll() of the open pipes, up to the deadline; false once the deadline has passed or
  // both pipes have ended.
  bool ReadSome(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || (out_ < 0 && err_ < 0)) return false;
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) return Clock::now() < deadline;
    int* fdOf[2] = {&out_, &err_};
    std::string* textOf[2] = {&out, &err};
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0 || *fdOf[i] < 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(*fdOf[i], buffer, sizeof buffer);
      if (n > 0) {
        textOf[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(*fdOf[i]);
        *fdOf[i] = -1;
      }
    }
    return true;
  }

  bool WaitFor(const std::string& stream, const std::string& text,
               std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (stream.find(text) == std::string::npos) {
      if (!ReadSome(deadline)) return false;
    }
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
};

// d700sim serving `link` with `args`, its frame log in `log`; ready once it has said where it is.
class Simulator {
 public:
  Simulator(const std::string& link, const std::string& log, std::vector<std::string> args)
      : child_(Built("d700sim"), With(std::move(args), link, log)) {
    ready_ = child_.Started() && child_.WaitForOutput(" on /dev/pts/", std::chrono::seconds(10));
  }
  bool Ready() const { return ready_; }
  const std::string& Banner() const { return child_.out; }

 private:
  static std::vector<std::string> With(std::vector<std::string> args, const std::string& link,
                                       const std::string& log) {
    args.insert(args.end(), {"--link", link, "--log", log});
    return args;
  }
  Child child_;
  bool ready_ = false;
};

// A TCP port on 127.0.0.1 that nothing listens at now: the kernel's pick for a socket bound to
// port 0, given back at once.
inline int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(s);
  return port;
}

// Whether something listens at TCP port `port` of 127.0.0.1, from the kernel's table (a test
// connection would take the server's one client place).
inline bool Listening(int port) {
  std::ifstream table("/proc/net/tcp");
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

// Debian's ser2net on 127.0.0.1 in front of the serial device `device`, from a configuration
// written into `folder`: a raw accepter (socket://) and a telnet one with RFC 2217 (rfc2217://),
// each on a free port, with the README's advice (no character delay). Ready once both ports
// listen.
class Ser2net {
 public:
  static constexpr const char* kProgram = "/usr/sbin/ser2net";

  Ser2net(const std::string& folder, const std::string& device)
      : rawPort_(FreePort()), telnetPort_(FreePort()) {
    const std::string config = folder + "/ser2net.yaml";
    std::ofstream(config) << Connection("raw", "tcp", rawPort_, device)
                          << Connection("rfc2217", "telnet(rfc2217),tcp", telnetPort_, device);
    child_ = std::make_unique<Child>(
        kProgram,
        std::vector<std::string>{"-n", "-d", "-c", config, "-P", folder + "/ser2net.pid"});
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (child_->Started() && Clock::now() < deadline &&
           !(Listening(rawPort_) && Listening(telnetPort_))) {
      ::poll(nullptr, 0, 10);
    }
    ready_ = Listening(rawPort_) && Listening(telnetPort_);
  }

  bool Ready() const { return ready_; }
  std::string Raw() const { return "socket://127.0.0.1:" + std::to_string(rawPort_); }
  std::string Rfc2217() const { return "rfc2217://127.0.0.1:" + std::to_string(telnetPort_); }
  int RawPort() const { return rawPort_; }
  // What ser2net said (nothing, unless something went wrong).
  const std::string& Log() const { return child_->err; }
  void Kill() { child_->Stop(SIGKILL); }

 private:
  static std::string Connection(const std::string& name, const std::string& accepter, int port,
                                const std::string& device) {
    return "connection: &" + name + "\n  accepter: " + accepter + ",127.0.0.1," +
           std::to_string(port) + "\n  connector: serialdev," + device +
           ",19200n81,local\n  enable: on\n  options:\n    mdns: false\n    chardelay: false\n";
  }

  int rawPort_, telnetPort_;
  std::unique_ptr<Child> child_;
  bool ready_ = false;
};

// The built d700bk-cli with `args`, its settings below `configHome`, run to its end.
inline Result RunCli(const std::vector<std::string>& args, const std::string& configHome,
                     std::chrono::seconds limit = std::chrono::seconds(120),
                     const Placement& placement = {}) {
  // A restore's snapshots go under the test's own folder too.
  Child child(Built("d700bk-cli"), args,
              {"XDG_CONFIG_HOME=" + configHome, "XDG_STATE_HOME=" + configHome + "/state"},
              placement);
  if (!child.Started()) {
    ADD_FAILURE() << "d700bk-cli did not start";
    return {};
  }
  return child.Finish(limit);
}

}  // namespace clitest
