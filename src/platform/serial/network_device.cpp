#include "platform/serial/network_device.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libtelnet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace serial {
namespace {

constexpr const char* kRfc2217Scheme = "rfc2217://";
constexpr const char* kRawScheme = "socket://";

// RFC 2217: the option, and the client-to-server commands (the server answers each with the
// command + 100 and the value it has set).
constexpr unsigned char kComPortOption = 44;
constexpr uint8_t kSetBaudRate = 1;
constexpr uint8_t kSetDataSize = 2;
constexpr uint8_t kSetParity = 3;
constexpr uint8_t kSetStopSize = 4;
constexpr uint8_t kSetControl = 5;
constexpr uint8_t kPurgeData = 12;
constexpr uint8_t kServerOffset = 100;
constexpr char kControlDtrOn = 8;
constexpr char kPurgeReceive = 1;   // the server's receive buffer (what the far port received)
constexpr char kPurgeTransmit = 2;  // the server's transmit buffer
constexpr char kPurgeBoth = 3;
// IAC DONT COM-PORT-OPTION
const std::string kRefused = {static_cast<char>(TELNET_IAC), static_cast<char>(TELNET_DONT),
                              static_cast<char>(kComPortOption)};

// What this side agrees to: binary both ways (8-bit data), no go-ahead, and the COM port option
// on our side. Everything else (the server's echo, ...) is refused.
const telnet_telopt_t kTelopts[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {kComPortOption, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

int NameError(int gai) {
  switch (gai) {
    case EAI_SYSTEM:
      return errno != 0 ? errno : EIO;
    case EAI_MEMORY:
      return ENOMEM;
    default:
      // EAI_NONAME, EAI_NODATA, EAI_AGAIN (no name server answered), EAI_FAIL, ...
      return kNameNotFound;
  }
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return fd >= 0 && ::poll(&p, 1, 0) > 0;
}

// The system's resolver cannot be told to stop, and a name server that drops packets holds it
// for many seconds. With an `interrupt` to watch, the lookup runs on a thread of its own, which
// is left to finish alone when the interrupt comes first; what it finds then is freed unused.
struct Lookup {
  std::mutex mutex;
  bool done = false;
  bool abandoned = false;
  int gai = 0;
  int error = 0;  // errno after the lookup
  addrinfo* list = nullptr;
  int doneFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ~Lookup() {
    if (list != nullptr) ::freeaddrinfo(list);
    if (doneFd >= 0) ::close(doneFd);
  }
};

// getaddrinfo, or EAI_SYSTEM with errno ECANCELED once `interrupt` polls readable.
int Resolve(const std::string& host, const std::string& port, const addrinfo& hints, int interrupt,
            addrinfo** list) {
  if (interrupt < 0) return ::getaddrinfo(host.c_str(), port.c_str(), &hints, list);
  auto lookup = std::make_shared<Lookup>();
  if (lookup->doneFd < 0) return ::getaddrinfo(host.c_str(), port.c_str(), &hints, list);
  try {
    std::thread([lookup, host, port, hints] {
      addrinfo* found = nullptr;
      errno = 0;
      const int gai = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
      const std::lock_guard<std::mutex> lock(lookup->mutex);
      lookup->gai = gai;
      lookup->error = errno;
      lookup->list = found;
      lookup->done = true;
      const uint64_t one = 1;
      if (!lookup->abandoned && ::write(lookup->doneFd, &one, sizeof one) < 0) {
        // The waiter also looks at `done` after every wake.
      }
    }).detach();
  } catch (const std::system_error&) {
    return ::getaddrinfo(host.c_str(), port.c_str(), &hints, list);
  }
  pollfd p[2] = {{lookup->doneFd, POLLIN, 0}, {interrupt, POLLIN, 0}};
  for (;;) {
    if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
    const std::lock_guard<std::mutex> lock(lookup->mutex);
    if (lookup->done) {
      *list = std::exchange(lookup->list, nullptr);
      errno = lookup->error;
      return lookup->gai;
    }
    if ((p[1].revents & POLLIN) != 0) break;
  }
  const std::lock_guard<std::mutex> lock(lookup->mutex);
  lookup->abandoned = true;
  errno = ECANCELED;
  return EAI_SYSTEM;
}

// A connected, non-blocking stream socket to the address, or -1 with the error in `err`. Every
// address the name has is tried in turn; the error is that of the last one. Once `interrupt`
// polls readable, no more is tried, and the error is ECANCELED.
int ConnectTo(const NetworkAddress& address, int interrupt, int& err) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  errno = 0;
  if (const int gai = Resolve(address.host, address.port, hints, interrupt, &list); gai != 0) {
    err = NameError(gai);
    return -1;
  }
  err = kNameNotFound;
  int fd = -1;
  for (addrinfo* a = list; a != nullptr && fd < 0; a = a->ai_next) {
    if (Readable(interrupt)) {
      err = ECANCELED;
      break;
    }
    const int s =
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) {
      err = errno;
      continue;
    }
    int result = ::connect(s, a->ai_addr, a->ai_addrlen);
    if (result != 0 && errno == EINPROGRESS) {
      pollfd p[2] = {{s, POLLOUT, 0}, {interrupt, POLLIN, 0}};
      const auto deadline =
          Clock::now() + std::chrono::milliseconds(NetworkDevice::kConnectTimeoutMs);
      int ready;
      do {
        ready = ::poll(p, interrupt >= 0 ? 2 : 1, MsLeft(deadline));
      } while (ready < 0 && errno == EINTR);
      int soError = 0;
      socklen_t length = sizeof soError;
      if (ready > 0 && (p[1].revents & POLLIN) != 0) {
        errno = ECANCELED;
      } else if (ready == 0) {
        errno = ETIMEDOUT;
      } else if (ready > 0 && ::getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &length) == 0) {
        errno = soError;
        result = soError == 0 ? 0 : -1;
      }
    }
    if (result == 0) {
      fd = s;
    } else {
      err = errno;
      ::close(s);
      if (err == ECANCELED) break;
    }
  }
  ::freeaddrinfo(list);
  if (fd < 0) return -1;

  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  // Probes after 10 s of silence, every 5 s, three unanswered ones end the connection.
  const int idle = 10, interval = 5, count = 3;
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  return fd;
}

std::string BigEndian32(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

char ParityCode(Parity parity) {
  switch (parity) {
    case Parity::Odd:
      return 2;
    case Parity::Even:
      return 3;
    case Parity::None:
      break;
  }
  return 1;
}

}  // namespace

bool IsNetworkPath(const std::string& path) {
  return StartsWith(path, kRfc2217Scheme) || StartsWith(path, kRawScheme);
}

std::optional<NetworkAddress> ParseNetworkPath(const std::string& path) {
  NetworkAddress address;
  std::string rest;
  if (StartsWith(path, kRfc2217Scheme)) {
    address.kind = NetworkAddress::Kind::Rfc2217;
    rest = path.substr(std::strlen(kRfc2217Scheme));
  } else if (StartsWith(path, kRawScheme)) {
    address.kind = NetworkAddress::Kind::Raw;
    rest = path.substr(std::strlen(kRawScheme));
  } else {
    return std::nullopt;
  }
  std::size_t colon;
  if (!rest.empty() && rest[0] == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      return std::nullopt;
    }
    address.host = rest.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = rest.find(':');
    if (colon == std::string::npos || rest.find(':', colon + 1) != std::string::npos) {
      return std::nullopt;
    }
    address.host = rest.substr(0, colon);
  }
  address.port = rest.substr(colon + 1);
  if (address.host.empty() || address.port.empty() || address.port.size() > 5 ||
      !std::all_of(address.port.begin(), address.port.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const long port = std::stol(address.port);
  if (port < 1 || port > 65535) return std::nullopt;
  if (std::any_of(address.host.begin(), address.host.end(),
                  [](char c) { return c == '/' || c == '@' || c <= ' '; })) {
    return std::nullopt;
  }
  return address;
}

NetworkDevice::NetworkDevice() : interrupt_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

NetworkDevice::~NetworkDevice() {
  Close();
  if (interrupt_ >= 0) ::close(interrupt_);
}

void NetworkDevice::Interrupt() {
  const uint64_t one = 1;
  if (interrupt_ >= 0 && ::write(interrupt_, &one, sizeof one) < 0) {
    // The counter cannot overflow from a few interrupts; nothing else can fail here.
  }
}

void NetworkDevice::ClearInterrupt() {
  uint64_t value = 0;
  if (interrupt_ >= 0 && ::read(interrupt_, &value, sizeof value) < 0) {
    // EAGAIN: it was not set.
  }
}

bool NetworkDevice::Interrupted() const { return Readable(interrupt_); }

int NetworkDevice::Fail(int err) {
  lastError_ = err;
  return -1;
}

int NetworkDevice::FailIfClosed() {
  if (fd_ < 0) return Fail(EBADF);
  return 0;
}

void NetworkDevice::LoseLine(int err) {
  if (lineError_ != 0) return;
  lineError_ = err;
  if (err != ECONNRESET) return;
  // The server's last words before it closed may still be queued (behind the reset, which is
  // reported once): they may say why.
  char last[512];
  for (int tries = 0; tries < 64; ++tries) {
    const ssize_t got = ::recv(fd_, last, sizeof last, MSG_DONTWAIT);
    if (got > 0) {
      NoteServerText(std::string(last, static_cast<std::size_t>(got)));
    } else if (got == 0 || (errno != ECONNRESET && errno != EINTR)) {
      break;
    }
  }
  if (serverSaidInUse_) lineError_ = EBUSY;
}

void NetworkDevice::NoteServerText(const std::string& text) {
  // ser2net, finding the port taken, says so on the new connection and closes it. Looked for
  // only before the processor's data has been taken: that might hold the same words.
  if (dataTaken_ || text.find("in use") == std::string::npos) return;
  serverSaidInUse_ = true;
  // The close may have been seen first.
  if (lineError_ == ECONNRESET) lineError_ = EBUSY;
}

int NetworkDevice::LineLost() const {
  if (fd_ < 0) return 0;
  return lineError_;
}

void NetworkDevice::OnTelnetEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<NetworkDevice*>(self)->HandleEvent(*event);
}

void NetworkDevice::HandleEvent(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      Receive(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_SEND:
      SendRaw(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_DO:
      if (event.neg.telopt == kComPortOption) comPortAgreed_ = true;
      break;
    case TELNET_EV_DONT:
      if (event.neg.telopt == kComPortOption) comPortRefused_ = true;
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event.sub.telopt == kComPortOption && event.sub.size >= 1) {
        answerCommand_ = static_cast<unsigned char>(event.sub.buffer[0]);
        answerValue_.assign(event.sub.buffer + 1, event.sub.size - 1);
        ++answers_;
      }
      break;
    case TELNET_EV_ERROR:
      LoseLine(EPROTO);
      break;
    default:
      break;
  }
}

void NetworkDevice::OpenReadiness() {
  readiness_ = ::epoll_create1(EPOLL_CLOEXEC);
  kept_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  keptSignalled_ = false;
  epoll_event socket{};
  socket.events = EPOLLIN;
  socket.data.fd = fd_;
  epoll_event kept{};
  kept.events = EPOLLIN;
  kept.data.fd = kept_;
  if (readiness_ < 0 || kept_ < 0 || ::epoll_ctl(readiness_, EPOLL_CTL_ADD, fd_, &socket) != 0 ||
      ::epoll_ctl(readiness_, EPOLL_CTL_ADD, kept_, &kept) != 0) {
    CloseReadiness();
    return;
  }
  SignalKept();
}

void NetworkDevice::CloseReadiness() {
  for (int* fd : {&readiness_, &kept_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  keptSignalled_ = false;
}

void NetworkDevice::SignalKept() {
  if (kept_ < 0) return;
  const bool waiting = !received_.empty();
  if (waiting == keptSignalled_) return;
  uint64_t value = 1;
  // Writing makes the counter readable; reading takes it back to zero.
  const ssize_t done =
      waiting ? ::write(kept_, &value, sizeof value) : ::read(kept_, &value, sizeof value);
  if (done == static_cast<ssize_t>(sizeof value)) keptSignalled_ = waiting;
}

void NetworkDevice::Receive(const char* data, std::size_t count) {
  received_.append(data, count);
  SignalKept();
  NoteServerText(received_);
}

bool NetworkDevice::SendRaw(const char* data, std::size_t count) {
  if (lineError_ != 0) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::send(fd_, data + done, count - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      const int err = errno == EPIPE ? ECONNRESET : errno;
      LoseLine(err);
      return false;
    }
    pollfd p[2] = {{fd_, POLLOUT, 0}, {interrupt_, POLLIN, 0}};
    const int left = MsLeft(deadline);
    if (left == 0 || (::poll(p, 2, left) < 0 && errno != EINTR)) {
      lastError_ = ETIMEDOUT;
      return false;
    }
    if ((p[1].revents & POLLIN) != 0) {
      LoseLine(ECANCELED);
      return false;
    }
  }
  return true;
}

bool NetworkDevice::Pump(int waitMs) {
  if (lineError_ != 0) return false;
  pollfd p[2] = {{fd_, POLLIN, 0}, {interrupt_, POLLIN, 0}};
  int ready;
  do {
    ready = ::poll(p, 2, waitMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return true;
  if ((p[1].revents & POLLIN) != 0) {
    LoseLine(ECANCELED);
    return false;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      // Acknowledge at once, not after the delayed-ACK timer: a server whose socket waits for
      // the acknowledgement before it sends a small segment (Nagle's algorithm, ser2net's default)
      // would otherwise hold back the next reply by up to 40 ms. The kernel clears the flag
      // again now and then, so it is set after every read.
      const int on = 1;
      ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
      if (telnet_ != nullptr) {
        // libtelnet drops a refusal of an option we asked for without an event.
        if (!comPortAgreed_ &&
            std::string(buffer, static_cast<std::size_t>(n)).find(kRefused) != std::string::npos) {
          comPortRefused_ = true;
        }
        telnet_recv(telnet_, buffer, static_cast<std::size_t>(n));
      } else {
        Receive(buffer, static_cast<std::size_t>(n));
      }
      if (lineError_ != 0) return false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    LoseLine(n == 0 ? ECONNRESET : (errno == EPIPE ? ECONNRESET : errno));
    return false;
  }
}

template <typename Done>
bool NetworkDevice::PumpUntil(Done done, int limitMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::min(limitMs, waitCapMs_));
  // What has arrived already is looked at even when no time is left to wait.
  while (!done()) {
    const int left = MsLeft(deadline);
    if (!Pump(left) || left == 0) return done();
  }
  return true;
}

void NetworkDevice::SendComPort(uint8_t command, const std::string& value) {
  std::string body(1, static_cast<char>(command));
  body += value;
  telnet_subnegotiation(telnet_, kComPortOption, body.data(), body.size());
}

std::optional<std::string> NetworkDevice::AskComPort(uint8_t command, const std::string& value,
                                                     int limitMs) {
  const uint64_t before = answers_;
  SendComPort(command, value);
  const int wanted = command + kServerOffset;
  // Answers come in the order of the requests; an unsolicited notification may come between.
  const bool answered =
      PumpUntil([&] { return answers_ != before && answerCommand_ == wanted; }, limitMs);
  if (!answered) return std::nullopt;
  return answerValue_;
}

int NetworkDevice::Open(const std::string& path) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kBusyRetryMs);
  bool told = false;
  for (;;) {
    const int result = OpenOnce(path);
    if (result == 0 || lastError_ != EBUSY) return result;
    const int left = MsLeft(deadline);
    if (left == 0) return result;
    if (!told && busyNotice_) {
      busyNotice_(path + ": in use: another client has this port; trying again for up to " +
                  std::to_string(kBusyRetryMs / 1000) + " s");
    }
    told = true;
    pollfd p{interrupt_, POLLIN, 0};
    if (::poll(&p, 1, std::min(left, kBusyPauseMs)) > 0) return Fail(ECANCELED);
  }
}

int NetworkDevice::OpenOnce(const std::string& path) {
  if (fd_ >= 0) Close();
  path_ = path;
  const std::optional<NetworkAddress> address = ParseNetworkPath(path);
  if (!address) return Fail(kNotANetworkAddress);
  int err = 0;
  const int fd = ConnectTo(*address, interrupt_, err);
  if (fd < 0) return Fail(err);
  return Adopt(fd, *address);
}

int NetworkDevice::Adopt(int fd, const NetworkAddress& address) {
  if (fd_ >= 0) Close();
  lineError_ = 0;
  received_.clear();
  dataTaken_ = serverSaidInUse_ = false;
  settings_ = LineSettings{};
  comPortAgreed_ = comPortRefused_ = false;
  answerCommand_ = -1;
  answers_ = 0;
  purgeUnanswered_ = dtrUnanswered_ = false;
  address_ = address;
  fd_ = fd;
  OpenReadiness();
  if (address_.kind == NetworkAddress::Kind::Raw) {
    // A server that finds the port taken says so at once and closes (ser2net: "Port already in
    // use"); a working one stays silent until the processor speaks.
    PumpUntil([&] { return lineError_ != 0; }, kBusyWaitMs);
    if (lineError_ != 0) {
      const int why = lineError_;
      Close();
      return Fail(why);
    }
    return 0;
  }

  telnet_ = telnet_init(kTelopts, &NetworkDevice::OnTelnetEvent, 0, this);
  if (telnet_ == nullptr) {
    Close();
    return Fail(ENOMEM);
  }
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_WILL, kComPortOption);
  PumpUntil([&] { return comPortAgreed_ || comPortRefused_; }, kAnswerTimeoutMs);
  if (!comPortAgreed_) {
    const int why = lineError_ != 0 ? lineError_ : (comPortRefused_ ? kNoComPort : ETIMEDOUT);
    Close();
    return Fail(why);
  }
  // ser2net agrees to the option before it finds the port taken. A question that changes nothing
  // (the far port's speed: a value of 0 asks) is answered, or turned away with "in use" and the
  // close, so that a port in use is found here and not at the first setting.
  if (!AskComPort(kSetBaudRate, BigEndian32(0), kAnswerTimeoutMs) && lineError_ != 0) {
    const int why = lineError_;
    Close();
    return Fail(why);
  }
  return 0;
}

int NetworkDevice::SetEventMaskRxChar() { return FailIfClosed(); }

int NetworkDevice::SetQueueSizes(std::size_t, std::size_t) { return FailIfClosed(); }

int NetworkDevice::Purge(unsigned flags) {
  if (FailIfClosed() != 0) return -1;
  const bool input = (flags & PURGE_RXCLEAR) != 0;
  const bool output = (flags & PURGE_TXCLEAR) != 0;
  if (!input && !output) return 0;
  if (telnet_ != nullptr && lineError_ == 0) {
    const char which = input && output ? kPurgeBoth : (input ? kPurgeReceive : kPurgeTransmit);
    if (purgeUnanswered_) {
      SendComPort(kPurgeData, std::string(1, which));
    } else if (!AskComPort(kPurgeData, std::string(1, which), kControlWaitMs)) {
      purgeUnanswered_ = lineError_ == 0;
    }
  }
  if (input) {
    Pump(0);
    received_.clear();
    SignalKept();
  }
  return 0;
}

int NetworkDevice::GetSettings(LineSettings& out) {
  if (FailIfClosed() != 0) return -1;
  out = settings_;
  return 0;
}

int NetworkDevice::SetSettings(const LineSettings& settings) {
  if (FailIfClosed() != 0) return -1;
  if (settings.baudRate <= 0 || settings.dataBits < 5 || settings.dataBits > 8 ||
      (settings.stopBits != 1 && settings.stopBits != 2)) {
    return Fail(EINVAL);
  }
  if (telnet_ != nullptr) {
    const struct {
      uint8_t command;
      std::string value;
    } requests[] = {
        {kSetBaudRate, BigEndian32(static_cast<uint32_t>(settings.baudRate))},
        {kSetDataSize, std::string(1, static_cast<char>(settings.dataBits))},
        {kSetParity, std::string(1, ParityCode(settings.parity))},
        {kSetStopSize, std::string(1, static_cast<char>(settings.stopBits))},
    };
    for (const auto& r : requests) {
      const std::optional<std::string> answer = AskComPort(r.command, r.value, kAnswerTimeoutMs);
      if (!answer) return Fail(lineError_ != 0 ? lineError_ : kSettingsRefused);
      if (*answer != r.value) return Fail(kSettingsRefused);
    }
  }
  settings_ = settings;
  return 0;
}

int NetworkDevice::RaiseDtr() {
  if (FailIfClosed() != 0) return -1;
  if (telnet_ == nullptr || dtrUnanswered_) return 0;
  if (!AskComPort(kSetControl, std::string(1, kControlDtrOn), kControlWaitMs)) {
    if (lineError_ != 0) return Fail(lineError_);
    dtrUnanswered_ = true;
  }
  return 0;
}

int NetworkDevice::ClearError(LineStatus& out) {
  if (FailIfClosed() != 0) return -1;
  Pump(0);
  out.errors = 0;
  out.inQueue = received_.size();
  if (received_.empty() && lineError_ != 0) return Fail(lineError_);
  return 0;
}

long NetworkDevice::Read(char* buffer, std::size_t count) {
  if (FailIfClosed() != 0) return -1;
  if (received_.size() < count) Pump(0);
  const std::size_t n = std::min(count, received_.size());
  if (n == 0 && lineError_ != 0) return Fail(lineError_);
  std::memcpy(buffer, received_.data(), n);
  received_.erase(0, n);
  SignalKept();
  dataTaken_ = dataTaken_ || n > 0;
  return static_cast<long>(n);
}

long NetworkDevice::Write(const char* data, std::size_t count) {
  if (FailIfClosed() != 0) return -1;
  if (lineError_ != 0) return Fail(lineError_);
  lastError_ = 0;
  if (telnet_ != nullptr) {
    telnet_send(telnet_, data, count);
  } else {
    SendRaw(data, count);
  }
  if (lineError_ != 0) return Fail(lineError_);
  if (lastError_ != 0) return -1;
  return static_cast<long>(count);
}

int NetworkDevice::Close() {
  if (telnet_ != nullptr) {
    telnet_free(telnet_);
    telnet_ = nullptr;
  }
  CloseReadiness();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  received_.clear();
  return 0;
}

}  // namespace serial
