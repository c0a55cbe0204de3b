// NetworkDevice: serial::Device on a serial port that a server on the network shares, the way
// ser2net and serial device servers do.
//
//   rfc2217://HOST:PORT  telnet with the COM-PORT-OPTION (RFC 2217): SetSettings sets baud rate,
//                        data size, parity and stop size on the far port and checks the server's
//                        answer to each; Purge and RaiseDtr ask the server to purge its buffers
//                        and raise DTR. Data is escaped (0xFF doubled) both ways by libtelnet.
//   socket://HOST:PORT   a raw TCP stream: the far port is set up by the server's own
//                        configuration, so SetSettings, Purge and RaiseDtr act on this side only.
// HOST is a name (resolved by the system's resolver, IPv4 and IPv6), an IPv4 address or an IPv6
// address in brackets ([::1]). The stream has TCP_NODELAY (a frame goes out at once) and TCP
// keep-alive (a server that vanished without closing is found within half a minute).
//
// Waits: the connection is given kConnectTimeoutMs per address, the telnet negotiation and each
// settings answer kAnswerTimeoutMs. A server that does not acknowledge a purge or DTR request (a
// pseudo-terminal behind it has no DTR) gets kControlWaitMs; after that the request counts as
// done, and that request is not waited for again on this connection. A raw connection waits
// kBusyWaitMs after connecting for a server that turns it away at once because the port is taken.
//
// A server that says the port is in use (ser2net and device servers serve one client per port,
// and free it a moment after the last one left) is tried again, every kBusyPauseMs, for up to
// kBusyRetryMs before Open fails with EBUSY; the busy notice, when set, hears of it once per Open.
//
// Open may run on a thread of its own; Interrupt, from any other thread, ends its waits (Open
// then fails with ECANCELED). Only the name lookup cannot be cut short.
//
// Errors (LastError, LineLost): the errno of the socket call (ECONNREFUSED, EHOSTUNREACH,
// ENETUNREACH, ETIMEDOUT, ...), kNameNotFound, kNotANetworkAddress, kSettingsRefused, kNoComPort
// (the server does not speak RFC 2217), EBUSY when the server said the port is in use and closed
// (ser2net takes one client per port), ECONNRESET when the server closed the connection.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/serial/device.h"

struct telnet_t;
union telnet_event_t;

namespace serial {

// What a network path names.
struct NetworkAddress {
  enum class Kind { Rfc2217, Raw };
  Kind kind = Kind::Raw;
  std::string host;  // without brackets
  std::string port;  // decimal, 1 to 65535
};

// Whether `path` begins with one of the network schemes (then it is no file path, well-formed or
// not).
bool IsNetworkPath(const std::string& path);
// The address in a network path; nullopt when it is not one of the two forms with a host and a
// port number.
std::optional<NetworkAddress> ParseNetworkPath(const std::string& path);

class NetworkDevice final : public Device {
 public:
  static constexpr int kConnectTimeoutMs = 5000;
  static constexpr int kAnswerTimeoutMs = 3000;
  static constexpr int kControlWaitMs = 100;
  static constexpr int kBusyWaitMs = 100;
  static constexpr int kBusyRetryMs = 3000;
  static constexpr int kBusyPauseMs = 100;

  // Hears the text to log when a port in use is to be tried again.
  using BusyNotice = std::function<void(const std::string& text)>;
  void SetBusyNotice(BusyNotice notice) { busyNotice_ = std::move(notice); }

  NetworkDevice();
  ~NetworkDevice() override;
  NetworkDevice(const NetworkDevice&) = delete;
  NetworkDevice& operator=(const NetworkDevice&) = delete;

  int Open(const std::string& path) override;
  // What Open does once connected: takes over `fd`, a non-blocking stream to the server of
  // `address` (one end of a socket pair when the server is in this process), and negotiates.
  // Path() stays what the last Open was given.
  int Adopt(int fd, const NetworkAddress& address);
  // Waits for the server no longer than `ms` (0: only what has arrived already is looked at),
  // for a server in this process that has said all it will before each call.
  void LimitWaits(int ms) { waitCapMs_ = ms; }
  bool IsOpen() const override { return fd_ >= 0; }
  int SetEventMaskRxChar() override;
  int SetQueueSizes(std::size_t rx, std::size_t tx) override;
  int Purge(unsigned flags) override;
  // The settings last set on this connection (before that, 19200 baud 8N1).
  int GetSettings(LineSettings& out) override;
  int SetSettings(const LineSettings& settings) override;
  int RaiseDtr() override;
  int ClearError(LineStatus& out) override;
  long Read(char* buffer, std::size_t count) override;
  long Write(const char* data, std::size_t count) override;
  int Close() override;
  int LastError() const override { return lastError_; }
  std::string Path() const override { return path_; }
  int LineLost() const override;
  // The telnet layer keeps what it took off the socket, so the socket alone would poll empty with
  // characters waiting here: the descriptor is an epoll set of the socket and of an eventfd that
  // is readable exactly while characters are kept.
  int ReadableDescriptor() const override { return fd_ >= 0 ? readiness_ : -1; }
  bool OpenMayWait(const std::string& path) const override { return IsNetworkPath(path); }
  // Every wait of the device (the connection, the negotiation, an answer, the pause before
  // trying a port in use again) also watches an eventfd that Interrupt makes readable.
  void Interrupt() override;
  void ClearInterrupt() override;

 private:
  // One attempt at connecting and setting up the telnet side.
  int OpenOnce(const std::string& path);
  static void OnTelnetEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void HandleEvent(const telnet_event_t& event);
  int Fail(int err);
  int FailIfClosed();
  // Takes what the socket holds, waiting up to `waitMs` for the first of it. False once the
  // connection has failed or closed (lineError_ says why).
  bool Pump(int waitMs);
  // Pumps until `done` holds or `limitMs` has passed; whether it holds.
  template <typename Done>
  bool PumpUntil(Done done, int limitMs);
  // Sends on the socket, waiting while its buffer is full.
  bool SendRaw(const char* data, std::size_t count);
  // An RFC 2217 request; with `limitMs`, waits for its answer and returns it (nullopt when none
  // came in time or the line failed).
  void SendComPort(uint8_t command, const std::string& value);
  std::optional<std::string> AskComPort(uint8_t command, const std::string& value, int limitMs);
  // Records why the connection can carry no more (the first reason only).
  void LoseLine(int err);
  void NoteServerText(const std::string& text);
  // Data from the far port.
  void Receive(const char* data, std::size_t count);
  // Builds the readiness set for the socket just connected (none when the system refuses).
  void OpenReadiness();
  void CloseReadiness();
  // Makes the eventfd of the set say whether characters are kept.
  void SignalKept();
  bool Interrupted() const;

  int fd_ = -1;
  int readiness_ = -1;  // epoll set of fd_ and kept_
  int kept_ = -1;       // eventfd, readable while `received_` holds characters
  bool keptSignalled_ = false;
  NetworkAddress address_;
  telnet_t* telnet_ = nullptr;
  std::string received_;          // data received and not yet read
  bool dataTaken_ = false;        // Read has taken data since Open
  bool serverSaidInUse_ = false;  // before that, the server said the port is in use
  std::string path_;
  int lastError_ = 0;
  int lineError_ = 0;  // why the connection can carry no more, 0 while it can
  LineSettings settings_;
  // The COM-PORT-OPTION state of this connection.
  bool comPortAgreed_ = false;
  bool comPortRefused_ = false;
  int answerCommand_ = -1;  // the server-to-client command of the last answer
  std::string answerValue_;
  uint64_t answers_ = 0;  // how many answers have come
  bool purgeUnanswered_ = false;
  bool dtrUnanswered_ = false;
  int waitCapMs_ = kConnectTimeoutMs;
  int interrupt_ = -1;  // eventfd, readable from Interrupt to ClearInterrupt
  BusyNotice busyNotice_;
};

}  // namespace serial
