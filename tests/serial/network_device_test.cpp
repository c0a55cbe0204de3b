#include "platform/serial/network_device.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/line_device.h"

namespace {

using serial::LineSettings;
using serial::LineStatus;
using serial::NetworkAddress;
using serial::NetworkDevice;
using serial::Parity;

TEST(ParseNetworkPath, TakesBothFormsWithAHostAndAPortNumber) {
  using Kind = NetworkAddress::Kind;
  const struct {
    const char* path;
    std::optional<std::tuple<Kind, std::string, std::string>> address;
  } cases[] = {
      {"rfc2217://rack1:4001", {{Kind::Rfc2217, "rack1", "4001"}}},
      {"socket://192.0.2.7:2001", {{Kind::Raw, "192.0.2.7", "2001"}}},
      {"socket://[::1]:65535", {{Kind::Raw, "::1", "65535"}}},
      {"rfc2217://rack1", std::nullopt},
      {"rfc2217://:4001", std::nullopt},
      {"rfc2217://rack1:0", std::nullopt},
      {"rfc2217://rack1:65536", std::nullopt},
      {"rfc2217://rack1:40a1", std::nullopt},
      {"socket://::1:4001", std::nullopt},  // an IPv6 address needs its brackets
      {"socket://[::1]4001", std::nullopt},
      {"socket://user@rack1:4001", std::nullopt},
      {"socket://rack1:4001/x", std::nullopt},
      {"telnet://rack1:4001", std::nullopt},
      {"/dev/ttyUSB0", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<NetworkAddress> a = serial::ParseNetworkPath(c.path);
    ASSERT_EQ(a.has_value(), c.address.has_value());
    if (!a) continue;
    EXPECT_EQ(a->kind, std::get<0>(*c.address));
    EXPECT_EQ(a->host, std::get<1>(*c.address));
    EXPECT_EQ(a->port, std::get<2>(*c.address));
  }
  EXPECT_TRUE(serial::IsNetworkPath("rfc2217://rack1")) << "malformed, but no file path either";
  EXPECT_FALSE(serial::IsNetworkPath("/dev/ttyS0"));
}

// An RFC 2217 server with one client, run in a thread: it agrees to the COM port option (or,
// without `comPortOption`, refuses it) and answers every request with what `answer` gives (nothing:
// no answer). The data it receives is kept, telnet commands taken out and 0xFF unescaped;
// `toClient` is sent as it is.
class ScriptedServer {
 public:
  using Answer = std::function<std::optional<std::string>(uint8_t command, const std::string&)>;

  // On 127.0.0.1, or with `ipv6` on ::1.
  explicit ScriptedServer(Answer answer, bool comPortOption = true, bool ipv6 = false)
      : answer_(std::move(answer)), comPortOption_(comPortOption), ipv6_(ipv6) {
    listener_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage a{};
    socklen_t length;
    if (ipv6) {
      auto& a6 = reinterpret_cast<sockaddr_in6&>(a);
      a6.sin6_family = AF_INET6;
      a6.sin6_addr = in6addr_loopback;
      length = sizeof a6;
    } else {
      auto& a4 = reinterpret_cast<sockaddr_in&>(a);
      a4.sin_family = AF_INET;
      a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof a4;
    }
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), length) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      return;
    }
    port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(a).sin6_port
                       : reinterpret_cast<sockaddr_in&>(a).sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  bool Listening() const { return port_ != 0; }
  ~ScriptedServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }

  std::string Path(const char* scheme = "rfc2217://") const {
    return scheme + std::string(ipv6_ ? "[::1]:" : "127.0.0.1:") + std::to_string(port_);
  }
  void Send(const std::string& bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    toClient_ += bytes;
  }
  void CloseClient() { closeClient_ = true; }
  // The data received once it holds `count` characters (or after five seconds).
  std::string Data(std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (data_.size() >= count || std::chrono::steady_clock::now() > end) return data_;
      }
      ::poll(nullptr, 0, 5);
    }
  }

 private:
  void Serve() {
    pollfd p{listener_, POLLIN, 0};
    while (!stop_ && ::poll(&p, 1, 10) == 0) {
    }
    if (stop_) return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    std::string in;
    while (!stop_ && !closeClient_) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!toClient_.empty()) {
          ::send(client, toClient_.data(), toClient_.size(), MSG_NOSIGNAL);
          toClient_.clear();
        }
      }
      pollfd c{client, POLLIN, 0};
      if (::poll(&c, 1, 5) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      in.append(buffer, static_cast<std::size_t>(n));
      Parse(client, in);
    }
    ::close(client);
  }

  // Takes the complete telnet sequences and data from the front of `in`.
  void Parse(int client, std::string& in) {
    const char iac = static_cast<char>(255);
    std::size_t i = 0;
    while (i < in.size()) {
      if (in[i] != iac) {
        const std::lock_guard<std::mutex> lock(mutex_);
        data_ += in[i++];
        continue;
      }
      if (i + 1 >= in.size()) break;
      const auto command = static_cast<unsigned char>(in[i + 1]);
      if (command == 255) {
        const std::lock_guard<std::mutex> lock(mutex_);
        data_ += iac;
        i += 2;
      } else if (command >= 251 && command <= 254) {  // WILL WONT DO DONT
        if (i + 2 >= in.size()) break;
        if (command == 251 && static_cast<unsigned char>(in[i + 2]) == 44) {
          // DO or DONT COM-PORT-OPTION
          ::send(client, comPortOption_ ? "\xff\xfd\x2c" : "\xff\xfe\x2c", 3, MSG_NOSIGNAL);
        }
        i += 3;
      } else if (command == 250) {  // SB ... IAC SE
        const std::size_t end = in.find("\xff\xf0", i + 2);
        if (end == std::string::npos) break;
        const std::string body = in.substr(i + 2, end - i - 2);
        if (body.size() >= 2 && static_cast<unsigned char>(body[0]) == 44) {
          const auto request = static_cast<uint8_t>(body[1]);
          if (std::optional<std::string> value = answer_(request, body.substr(2))) {
            const std::string reply = std::string("\xff\xfa\x2c") +
                                      static_cast<char>(request + 100) + *value + "\xff\xf0";
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
          }
        }
        i = end + 2;
      } else {
        i += 2;
      }
    }
    in.erase(0, i);
  }

  Answer answer_;
  bool comPortOption_;
  bool ipv6_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> closeClient_{false};
  std::mutex mutex_;
  std::string toClient_, data_;
};

// Answers every request with the value asked for, as a server that set it does.
std::optional<std::string> Agree(uint8_t, const std::string& value) { return value; }

int Open(serial::Device& device, const std::string& path) {
  if (device.Open(path) != 0) return device.LastError();
  return 0;
}

TEST(NetworkDevice, SetsTheFarPortAndChecksEveryAnswer) {
  const LineSettings wanted{19200, 8, Parity::None, 1};
  const struct {
    const char* what;
    ScriptedServer::Answer answer;
    int result;  // of SetSettings: 0 or the error
  } cases[] = {
      {"every setting confirmed", Agree, 0},
      {"the server sets another speed",
       [](uint8_t command, const std::string& value) -> std::optional<std::string> {
         if (command == 1) return std::string("\x00\x00\x25\x80", 4);  // 9600
         return value;
       },
       serial::kSettingsRefused},
      {"the server does not answer the parity",
       [](uint8_t command, const std::string& value) -> std::optional<std::string> {
         if (command == 3) return std::nullopt;
         return value;
       },
       serial::kSettingsRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedServer server(c.answer);
    NetworkDevice device;
    ASSERT_EQ(Open(device, server.Path()), 0);
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(device.SetSettings(wanted) == 0 ? 0 : device.LastError(), c.result);
    LineSettings now;
    ASSERT_EQ(device.GetSettings(now), 0);
    EXPECT_EQ(now.baudRate, 19200);
  }
}

TEST(NetworkDevice, GoesOnWithoutDtrAndEscapesTheDataBothWays) {
  // A pseudo-terminal behind the server has no DTR to raise: no answer comes.
  ScriptedServer server(
      [](uint8_t command, const std::string& value) -> std::optional<std::string> {
        if (command == 5) return std::nullopt;
        return value;
      });
  serial::LineDevice device;  // picks the network device for the path
  ASSERT_EQ(Open(device, server.Path()), 0);
  ASSERT_EQ(device.SetSettings(LineSettings{}), 0);
  EXPECT_EQ(device.RaiseDtr(), 0);
  EXPECT_EQ(device.Purge(serial::PURGE_RXCLEAR | serial::PURGE_TXCLEAR), 0);

  const std::string frame("(01\xff\x00z)", 7);
  ASSERT_EQ(device.Write(frame.data(), frame.size()), static_cast<long>(frame.size()));
  EXPECT_EQ(server.Data(frame.size()), frame);

  server.Send(
      std::string("ab\xff\xff\x00"
                  "\xff\xfa\x2c\x6b\x00\xff\xf0"
                  "c",
                  13));
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (got.size() < 5 && std::chrono::steady_clock::now() < end) {
    LineStatus status;
    ASSERT_EQ(device.ClearError(status), 0);
    char buffer[64];
    const long n = device.Read(buffer, sizeof buffer);
    ASSERT_GE(n, 0);
    got.append(buffer, static_cast<std::size_t>(n));
    if (n == 0) ::poll(nullptr, 0, 5);
  }
  EXPECT_EQ(got, std::string("ab\xff\x00"
                             "c",
                             5))
      << "a notification inside is no data";
  EXPECT_EQ(device.LineLost(), 0);

  server.CloseClient();
  while (device.LineLost() == 0 &&
         std::chrono::steady_clock::now() < end + std::chrono::seconds(5)) {
    LineStatus status;
    device.ClearError(status);
    ::poll(nullptr, 0, 5);
  }
  EXPECT_EQ(device.LineLost(), ECONNRESET) << "closed by the server";
  char buffer[8];
  EXPECT_EQ(device.Read(buffer, sizeof buffer), -1);
  EXPECT_EQ(device.Close(), 0);
  EXPECT_EQ(device.LineLost(), 0) << "nothing open, nothing lost";
}

// The descriptor a loop waits on is readable while characters wait: on the socket, or already
// taken off it and kept.
TEST(NetworkDevice, ItsDescriptorIsReadableWhileCharactersWait) {
  ScriptedServer server(Agree);
  NetworkDevice device;
  EXPECT_EQ(device.ReadableDescriptor(), -1) << "nothing open";
  ASSERT_EQ(Open(device, server.Path()), 0);
  const int fd = device.ReadableDescriptor();
  ASSERT_GE(fd, 0);
  auto readable = [fd](int waitMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, waitMs) == 1;
  };
  EXPECT_FALSE(readable(0));

  server.Send("(01hello");
  ASSERT_TRUE(readable(5000));
  char buffer[8];
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Three at a time: the rest is kept, and keeps the descriptor readable.
  while (got.size() < 8 && std::chrono::steady_clock::now() < end) {
    EXPECT_TRUE(readable(1000)) << "with " << got.size() << " of 8 taken";
    const long n = device.Read(buffer, 3);
    ASSERT_GE(n, 0);
    got.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(got, "(01hello");
  EXPECT_FALSE(readable(0)) << "everything taken";
  EXPECT_EQ(device.Close(), 0);
  EXPECT_EQ(device.ReadableDescriptor(), -1);
}

TEST(NetworkDevice, ReachesAServerOnIpv6) {
  ScriptedServer server(Agree, true, true);
  if (!server.Listening()) GTEST_SKIP() << "no IPv6 loopback here";
  NetworkDevice device;
  ASSERT_EQ(Open(device, server.Path()), 0) << server.Path();
  EXPECT_EQ(device.SetSettings(LineSettings{}), 0);
  EXPECT_EQ(device.Write("(01hello", 8), 8);
  EXPECT_EQ(server.Data(8), "(01hello");
}

TEST(NetworkDevice, AServerWithoutTheComPortOptionIsToldApartFromARawStream) {
  ScriptedServer telnetOnly(Agree, false);
  NetworkDevice device;
  EXPECT_EQ(Open(device, telnetOnly.Path()), serial::kNoComPort);
  EXPECT_FALSE(device.IsOpen());

  ScriptedServer raw(Agree, false);
  EXPECT_EQ(Open(device, raw.Path("socket://")), 0) << "a raw stream asks nothing";
  EXPECT_EQ(device.SetSettings(LineSettings{}), 0) << "set up by the server's own configuration";
  EXPECT_EQ(device.RaiseDtr(), 0);
}

// A stream connected by someone else (one end of a socket pair), with the waits capped at what has
// arrived: the negotiation takes what the server said before, and the device reads the rest.
TEST(NetworkDevice, TakesOverAConnectedStream) {
  const char iac = static_cast<char>(255), will = static_cast<char>(251),
             dont = static_cast<char>(254), doOption = static_cast<char>(253);
  const struct {
    const char* what;
    std::string server;
    bool shutDown;
    int result;
  } cases[] = {
      {"agrees", {iac, doOption, 44, 'o', 'k', iac, iac}, false, 0},
      {"refuses", {iac, dont, 44}, false, serial::kNoComPort},
      {"says nothing", {iac, will, 3}, false, ETIMEDOUT},
      {"closes", {}, true, ECONNRESET},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
    ASSERT_EQ(::send(ends[1], c.server.data(), c.server.size(), 0),
              static_cast<ssize_t>(c.server.size()));
    if (c.shutDown) ::shutdown(ends[1], SHUT_WR);
    NetworkDevice device;
    device.LimitWaits(0);
    NetworkAddress address{NetworkAddress::Kind::Rfc2217, "pair", "1"};
    const int result = device.Adopt(ends[0], address);
    EXPECT_EQ(result == 0 ? 0 : device.LastError(), c.result);
    EXPECT_EQ(device.IsOpen(), c.result == 0);
    if (c.result == 0) {
      char data[8] = {};
      EXPECT_EQ(device.Read(data, sizeof data), 3);
      EXPECT_EQ(std::string(data, 3), std::string("ok") + iac) << "the escaped 0xFF once";
    }
    device.Close();
    ::close(ends[1]);
  }
}

// A run that closes and opens its line between operations (a scan, then each back-up) keeps one
// connection to the server: the data after the second Open goes down the first connection, the
// only one the server (which takes one client) ever accepts.
TEST(LineDevice, KeepsItsNetworkConnectionOverACloseWhenTold) {
  ScriptedServer server(Agree, false);
  serial::LineDevice device;
  device.KeepNetworkConnections(true);
  ASSERT_EQ(Open(device, server.Path("socket://")), 0);
  EXPECT_EQ(device.Close(), 0);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(device.LineLost(), 0);
  // A second connection would wait in the listener's queue, unserved.
  ASSERT_EQ(Open(device, server.Path("socket://")), 0);
  EXPECT_TRUE(device.IsOpen());
  ASSERT_EQ(device.Write("(01hello", 8), 8);
  EXPECT_EQ(server.Data(8), "(01hello");
}

// A host name is looked up (on a thread of its own, which an interrupt could leave behind) and
// each of its addresses tried until one answers (localhost may be ::1 first, where none listens).
TEST(NetworkDevice, ReachesAServerByName) {
  addrinfo* list = nullptr;
  if (::getaddrinfo("localhost", nullptr, nullptr, &list) != 0) GTEST_SKIP() << "no localhost";
  ::freeaddrinfo(list);
  ScriptedServer server(Agree);
  NetworkDevice device;
  std::string path = server.Path();
  path.replace(path.find("127.0.0.1"), 9, "localhost");
  EXPECT_EQ(Open(device, path), 0);
}

// A listener on 127.0.0.1 that holds every client's Open: with `accepting`, it takes each
// connection and never says a word; with `busy`, it tells each one the port is in use and closes,
// as ser2net does while another client has the port; with neither, its queue is full and the
// system drops the SYN of every further connection, as a host behind a firewall does.
class HoldingServer {
 public:
  enum class Kind { Drops, Silent, Busy };

  explicit HoldingServer(Kind kind) : kind_(kind) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), length) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      return;
    }
    port_ = ntohs(a.sin_port);
    if (kind == Kind::Drops) {
      // The one connection a queue of 0 takes; it is never accepted.
      filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ::connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a);
      return;
    }
    thread_ = std::thread([this] { Serve(); });
  }
  ~HoldingServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : clients_) ::close(fd);
    if (filler_ >= 0) ::close(filler_);
    ::close(listener_);
  }
  std::string Path(const char* scheme) const {
    return scheme + std::string("127.0.0.1:") + std::to_string(port_);
  }
  // Once a client is held (its connection accepted, or for Drops its SYN unanswered), or after
  // five seconds.
  bool Holding() const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      if (kind_ == Kind::Drops ? ConnectPending() : accepted_ >= (kind_ == Kind::Busy ? 2 : 1)) {
        return true;
      }
      ::poll(nullptr, 0, 5);
    }
    return false;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      if (kind_ == Kind::Busy) {
        const char text[] = "Port already in use\r\n";
        ::send(client, text, sizeof text - 1, MSG_NOSIGNAL);
        ::close(client);
      } else {
        clients_.push_back(client);
      }
      ++accepted_;
    }
  }
  // Whether a connection to the port waits for the answer to its SYN (SYN_SENT, state 02).
  bool ConnectPending() const {
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, ":%04X 02", port_);
    FILE* table = std::fopen("/proc/net/tcp", "r");
    if (table == nullptr) return false;
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, table) != nullptr) {
      // "sl local_address rem_address st ...": the remote address ends in the port, then the state.
      found = std::strstr(line, wanted) != nullptr;
    }
    std::fclose(table);
    return found;
  }

  Kind kind_;
  int listener_ = -1;
  int filler_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::vector<int> clients_;
};

// An Open that waits on a server that holds it (on the thread of its own a window gives it) ends
// with ECANCELED at once when interrupted, whatever it waits for; the device then opens again.
TEST(NetworkDevice, AnInterruptEndsAnOpenThatWaits) {
  const struct {
    const char* name;
    HoldingServer::Kind kind;
    const char* scheme;
  } cases[] = {
      {"the connection is never answered", HoldingServer::Kind::Drops, "rfc2217://"},
      {"the negotiation is never answered", HoldingServer::Kind::Silent, "rfc2217://"},
      {"the port is in use, tried again", HoldingServer::Kind::Busy, "socket://"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HoldingServer server(c.kind);
    serial::LineDevice device;
    ASSERT_TRUE(device.OpenMayWait(server.Path(c.scheme)));
    int result = -1;
    std::thread opening([&] { result = Open(device, server.Path(c.scheme)); });
    EXPECT_TRUE(server.Holding());
    device.Interrupt();
    opening.join();
    device.ClearInterrupt();
    EXPECT_EQ(result, ECANCELED);
    EXPECT_FALSE(device.IsOpen());

    ScriptedServer working(Agree);
    EXPECT_EQ(Open(device, working.Path()), 0) << "the interrupt is over";
  }
}

}  // namespace
