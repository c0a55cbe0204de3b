// Fuzz target: the network device on the stream of a server in this process (one end of a socket
// pair), which for rfc2217:// agrees to the COM port option and then sends anything: telnet
// commands, COM-PORT-OPTION answers, data with IAC escapes, a shutdown; the device meanwhile sets
// the line, purges, raises DTR, writes, reads (network_input.h).
//
// Whatever the server says, nothing overruns, a read gives no more than asked, and the data every
// successful Write took reaches the server intact (its IAC escapes undone by a telnet reader).
// libtelnet.h uses size_t without including what declares it.
// clang-format off
#include <cstddef>
#include <libtelnet.h>
// clang-format on
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/network_input.h"
#include "platform/serial/network_device.h"

namespace {

constexpr unsigned char kComPortOption = 44;

// Takes whatever the device has sent so far.
void Drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) return;
    into.append(buffer, static_cast<std::size_t>(n));
  }
}

void SendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The data in a client's telnet stream, as a server's telnet reader takes it.
std::string TelnetData(const std::string& stream) {
  const telnet_telopt_t none[] = {{-1, 0, 0}};
  std::string data;
  telnet_t* telnet = telnet_init(
      none,
      [](telnet_t*, telnet_event_t* event, void* out) {
        if (event->type == TELNET_EV_DATA) {
          static_cast<std::string*>(out)->append(event->data.buffer, event->data.size);
        }
      },
      TELNET_FLAG_PROXY, &data);
  telnet_recv(telnet, stream.data(), stream.size());
  telnet_free(telnet);
  return data;
}

struct Reader {
  const uint8_t* at;
  const uint8_t* end;
  bool More() const { return at < end; }
  unsigned Byte() { return at < end ? *at++ : 0; }
  std::string Bytes(std::size_t n) {
    const std::size_t take = std::min<std::size_t>(n, static_cast<std::size_t>(end - at));
    std::string out(reinterpret_cast<const char*>(at), take);
    at += take;
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  Reader in{bytes, bytes + size};
  const bool raw = (in.Byte() & 1) != 0;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return 0;
  const int server = ends[1];

  serial::NetworkDevice device;
  device.LimitWaits(0);
  if (!raw) {
    SendAll(server, {static_cast<char>(TELNET_IAC), static_cast<char>(TELNET_DO),
                     static_cast<char>(kComPortOption)});
  }
  serial::NetworkAddress address;
  address.kind = raw ? serial::NetworkAddress::Kind::Raw : serial::NetworkAddress::Kind::Rfc2217;
  address.host = "fuzz";
  address.port = "1";
  std::string toServer;
  std::string written;
  bool allWritten = true;
  if (device.Adopt(ends[0], address) == 0) {
    while (in.More()) {
      switch (in.Byte() % 8) {
        case fuzzing::kServerSends: {
          const std::size_t n = in.Byte() | in.Byte() << 8;
          SendAll(server, in.Bytes(n));
          break;
        }
        case fuzzing::kSetSettings: {
          const unsigned b = in.Byte();
          constexpr int kBauds[] = {19200, 9600, 300, 115200};
          serial::LineSettings s;
          s.baudRate = kBauds[b & 3];
          s.dataBits = 5 + static_cast<int>(b >> 2 & 3);
          s.parity = static_cast<serial::Parity>((b >> 4 & 3) % 3);
          s.stopBits = 1 + static_cast<int>(b >> 6 & 1);
          serial::LineSettings back;
          if (device.SetSettings(s) == 0 &&
              (device.GetSettings(back) != 0 || back.baudRate != s.baudRate)) {
            __builtin_trap();
          }
          break;
        }
        case fuzzing::kPurge:
          device.Purge(in.Byte() & 15);
          break;
        case fuzzing::kRaiseDtr:
          device.RaiseDtr();
          break;
        case fuzzing::kWrite: {
          const std::string data = in.Bytes(in.Byte());
          if (device.Write(data.data(), data.size()) == static_cast<long>(data.size())) {
            written += data;
          } else {
            allWritten = false;
          }
          break;
        }
        case fuzzing::kRead: {
          const std::size_t count = in.Byte() + 1;
          std::string buffer(count, '\0');
          const long n = device.Read(buffer.data(), count);
          if (n > static_cast<long>(count) || n < -1) __builtin_trap();
          break;
        }
        case fuzzing::kClearError: {
          serial::LineStatus status;
          device.ClearError(status);
          break;
        }
        case fuzzing::kServerShutsDown:
          ::shutdown(server, SHUT_WR);
          break;
      }
      Drain(server, toServer);
    }
  }
  device.Close();
  Drain(server, toServer);
  ::close(server);
  if (allWritten && (raw ? toServer : TelnetData(toServer)) != written) {
    __builtin_trap();
  }
  return 0;
}
