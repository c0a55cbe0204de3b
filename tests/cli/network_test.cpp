// d700bk-cli on serial lines shared over the network: Debian's ser2net on 127.0.0.1 in front of
// d700sim's pseudo-terminal, reached as socket:// (raw accepter) and rfc2217:// (telnet accepter
// with the COM-PORT-OPTION), and several lines backed up at once.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/model.h"
#include "tests/cli/cli_support.h"
#include "tests/ops/restore_fixture.h"

namespace {

using clitest::Child;
using clitest::ReadFile;
using clitest::Result;
using clitest::RunCli;
using clitest::Ser2net;
using clitest::Simulator;
using clitest::TempDir;
using clitest::WriteFile;
using testing_support::BackupOf;

// A folder, a settings folder in it, d700sim on a link there and ser2net in front of it.
class NetworkLine : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> simArgs) {
    ASSERT_TRUE(std::filesystem::exists(Ser2net::kProgram))
        << "ser2net is not installed (scripts/deps.sh installs it)";
    sim_ = std::make_unique<Simulator>(link, dir / "frames.log", std::move(simArgs));
    ASSERT_TRUE(sim_->Ready()) << "d700sim did not come up: " << sim_->Banner();
    server_ = std::make_unique<Ser2net>(dir.path, link);
    ASSERT_TRUE(server_->Ready()) << "ser2net did not come up: " << server_->Log();
  }
  Result Run(const std::vector<std::string>& args) { return RunCli(args, config); }

  TempDir dir;
  const std::string link = dir / "com";
  const std::string config = dir / "config";
  std::unique_ptr<Simulator> sim_;
  std::unique_ptr<Ser2net> server_;
};

struct Accepter {
  const char* name;
  std::string (Ser2net::*address)() const;
};

class ThroughEachAccepter : public NetworkLine, public ::testing::WithParamInterface<Accepter> {};

TEST_P(ThroughEachAccepter, BacksUpWhatTheProcessorHolds) {
  Start({"--ids", "1,5", "--baud", "1000000"});
  const sim::Model fifth = sim::RackModels(sim::DemoModel(1), {1, 5})[1];
  const std::string file = dir / "rack.kxb";
  const std::string port = (*server_.*GetParam().address)();

  const Result r = Run({"backup", file, "--port", port, "--id", "5", "--fast"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(file), BackupOf(fifth));
  EXPECT_NE(ReadFile(dir / "frames.log").find("bye"), std::string::npos)
      << "the processor was told goodbye";
}

INSTANTIATE_TEST_SUITE_P(Ser2net, ThroughEachAccepter,
                         ::testing::Values(Accepter{"Raw", &Ser2net::Raw},
                                           Accepter{"Rfc2217", &Ser2net::Rfc2217}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetworkLine, AServerThatDiesMidBackupEndsTheRunAndLeavesTheOldFile) {
  // At 19200 baud the back-up takes long enough to be cut in its middle.
  Start({"--id", "1"});
  const std::string file = dir / "rack.kxb";
  WriteFile(file, "last night's file");
  Child cli(D700BK_BUILD_DIR "/d700bk-cli",
            {"backup", file, "--port", server_->Rfc2217(), "--id", "1", "--fast"},
            {"XDG_CONFIG_HOME=" + config});
  ASSERT_TRUE(cli.WaitForError("Backing up ID 01: 6/51", std::chrono::seconds(60))) << cli.err;
  server_->Kill();
  const Result r = cli.Finish(std::chrono::seconds(60));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(server_->Rfc2217() + ": the device has gone: the server closed the "
                                            "connection."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(file), "last night's file");
}

TEST_F(NetworkLine, APortThatAnotherClientHoldsIsReportedInUse) {
  Start({"--id", "1"});
  // Another client on the raw accepter: ser2net serves one at a time.
  const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(server_->RawPort()));
  ASSERT_EQ(::connect(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Both accepters lead to the same device, so the telnet one is refused too.
  for (const std::string& port : {server_->Raw(), server_->Rfc2217()}) {
    const Result r = Run({"list", "--port", port, "--id", "1"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(port + ": in use: another client has this port"), std::string::npos)
        << r.err;
  }
  ::close(other);
}

// A port in use is tried again for a while: the other client leaves, and the run goes on; and
// commands run back to back on one port each find it free, however soon the one before ended.
TEST_F(NetworkLine, APortInUseIsWaitedForBriefly) {
  Start({"--id", "1", "--baud", "1000000"});
  const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(server_->RawPort()));
  ASSERT_EQ(::connect(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  Child cli(D700BK_BUILD_DIR "/d700bk-cli",
            {"list", "--port", server_->Rfc2217(), "--id", "1", "--fast"},
            {"XDG_CONFIG_HOME=" + config});
  const bool told = cli.WaitForError(
      server_->Rfc2217() + ": in use: another client has this port; trying again for up to 3 s",
      std::chrono::seconds(10));
  ::close(other);
  EXPECT_TRUE(told) << cli.err;
  const Result r = cli.Finish(std::chrono::seconds(60));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" 50 :"), std::string::npos) << r.out;

  for (int run = 0; run < 3; ++run) {
    const Result again = Run({"list", "--port", server_->Rfc2217(), "--id", "1", "--fast"});
    EXPECT_EQ(again.status, 0) << "run " << run << ": " << again.err;
  }
}

// A door that lets one connection through to 127.0.0.1:`port` and then shuts: a client that
// connects a second time is refused.
class OneConnection {
 public:
  explicit OneConnection(int port) : port_(port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t length = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      return;
    }
    own_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Forward(); });
  }
  ~OneConnection() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }
  std::string Path() const { return "socket://127.0.0.1:" + std::to_string(own_); }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
  }
  void Forward() {
    pollfd p{listener_, POLLIN, 0};
    while (!stop_ && ::poll(&p, 1, 10) == 0) {
    }
    if (stop_) return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener_);
    listener_ = -1;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = Loopback(port_);
    if (::connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
      pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      while (!stop_) {
        if (::poll(both, 2, 10) <= 0) continue;
        char buffer[4096];
        const int from = (both[0].revents != 0) ? 0 : 1;
        const ssize_t n = ::recv(both[from].fd, buffer, sizeof buffer, 0);
        if (n <= 0 ||
            ::send(both[1 - from].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
          break;
        }
      }
    }
    ::close(server);
    ::close(client);
  }

  int port_;
  int own_ = 0;
  int listener_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

// backup --all-ids connects once: the scan and every back-up after it go down one connection.
TEST_F(NetworkLine, BackUpAllIdsConnectsOnceForTheScanAndEveryBackup) {
  Start({"--ids", "1,5", "--baud", "1000000"});
  OneConnection door(server_->RawPort());
  const std::string folder = dir / "night";
  std::filesystem::create_directory(folder);
  const Result r = Run({"backup", "--all-ids", folder, "--port", door.Path(), "--ids", "1,5",
                        "--wait", "300", "--fast"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<sim::Model> rack = sim::RackModels(sim::DemoModel(1), {1, 5});
  EXPECT_EQ(ReadFile(folder + "/ID-01.kxb"), BackupOf(rack[0]));
  EXPECT_EQ(ReadFile(folder + "/ID-05.kxb"), BackupOf(rack[1]));
}

// Set-up errors that need no server: each says why in the set-up error box.
TEST(NetworkSetUp, SaysWhyTheLineCouldNotBeOpened) {
  TempDir dir;
  const std::string refused = "rfc2217://127.0.0.1:" + std::to_string(clitest::FreePort());
  // A label longer than 63 characters cannot be put into a DNS query: the resolver says "not
  // found" without asking any name server.
  const std::string unknown = "socket://" + std::string(64, 'a') + ".invalid:4001";
  const struct {
    std::string port;
    std::string says;
  } cases[] = {
      {refused, refused + ": connection refused."},
      {unknown, unknown + ": host name not found."},
  };
  for (const auto& c : cases) {
    const Result r = RunCli({"list", "--port", c.port, "--id", "1"}, dir / "config");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("CreatFile0: Communicate Error!\n\n" + c.says), std::string::npos)
        << r.err;
  }
}

// A network port written wrong is a usage error, said before anything is opened, for one line
// and for several.
TEST(NetworkSetUp, AMalformedNetworkPortIsAUsageError) {
  TempDir dir;
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"list", "--port", "rfc2217://127.0.0.1", "--id", "1"},
           std::vector<std::string>{"scan", "--port", "/dev/null", "--port", "socket://[::1]4001"},
       }) {
    const Result r = RunCli(args, dir / "config");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(": not a network port (rfc2217://HOST:PORT or socket://HOST:PORT)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("CreatFile0"), std::string::npos) << "nothing was opened\n" << r.err;
  }
}

TEST(SeveralLines, OnlyTheCommandsForAWholeLineTakeThem) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"list", "--port", "1", "--port", "2"}, "more than one --port belongs to scan and backup"},
      {{"backup", dir / "a.kxb", "--port", "1", "--port", "2"}, "more than one --port belongs to"},
      {{"scan", "--port", "1", "--port", "1"}, "--port 1 is given twice"},
  };
  for (const auto& c : cases) {
    const Result r = RunCli(c.args, dir / "config");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST(SeveralLines, BackUpAllIdsWorksOnEveryLineAndNamesTheFilesAfterTheLine) {
  ASSERT_TRUE(std::filesystem::exists(Ser2net::kProgram));
  TempDir dir;
  Simulator first(dir / "first", dir / "first.log", {"--ids", "1,5", "--baud", "1000000"});
  Simulator second(dir / "second", dir / "second.log", {"--ids", "2", "--baud", "1000000"});
  ASSERT_TRUE(first.Ready() && second.Ready());
  Ser2net server(dir.path, dir / "first");
  ASSERT_TRUE(server.Ready()) << server.Log();
  const std::string folder = dir / "night";
  std::filesystem::create_directory(folder);
  // A third line with nobody on it: its failure is in the status, the others' files are made.
  const std::string silent = dir / "nobody";
  Simulator third(silent, dir / "nobody.log", {"--id", "9"});
  ASSERT_TRUE(third.Ready());

  const Result r =
      RunCli({"backup", "--all-ids", folder, "--port", server.Rfc2217(), "--port", dir / "second",
              "--port", silent, "--ids", "1-5", "--wait", "300", "--fast"},
             dir / "config");
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string firstName = "rfc2217_127.0.0.1_" + server.Rfc2217().substr(20);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{firstName + "_ID-01.kxb", firstName + "_ID-05.kxb",
                                             "second_ID-02.kxb"}));
  const std::vector<sim::Model> rack = sim::RackModels(sim::DemoModel(1), {1, 5});
  EXPECT_EQ(ReadFile(folder + "/" + firstName + "_ID-01.kxb"), BackupOf(rack[0]));
  EXPECT_EQ(ReadFile(folder + "/" + firstName + "_ID-05.kxb"), BackupOf(rack[1]));
  EXPECT_EQ(ReadFile(folder + "/second_ID-02.kxb"),
            BackupOf(sim::RackModels(sim::DemoModel(2), {2})[0]));
  for (const std::string& said :
       {"[" + firstName + "] d700bk-cli: 2 of 2 processors backed up into " + folder,
        "[second] d700bk-cli: 1 of 1 processors backed up into " + folder,
        "[nobody] d700bk-cli: no KXR-D700 answered on " + silent,
        "d700bk-cli: " + server.Rfc2217() + ": done", "d700bk-cli: " + silent + ": failed",
        // Named by no line: 03 and 04 have no backup.
        std::string("d700bk-cli: ID 03 did not answer"),
        std::string("d700bk-cli: ID 04 did not answer")}) {
    EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n--- in ---\n" << r.err;
  }
}

}  // namespace
