// Which device path stands for COM n.
//
// A configured number keeps its device. Strongest first: the environment variable D700BK_COMn,
// then entry COMn of section [COM_PORTS] of the settings file; an empty value counts as not set.
// A configured value may be a device path or a port on the network (rfc2217://HOST:PORT,
// socket://HOST:PORT, opened by serial::LineDevice).
// This layer reads no settings itself: the caller hands in the entries and the environment.
//
// Every other number takes the next serial device found on the machine (FindSerialDevices), from
// COM 1 up, skipping devices that are configured for some number, so that no device is reached
// through two numbers:
//   1. USB and ACM adapters, ordered by their names in /dev/serial/by-id. Those names carry the
//      adapter's maker, model and serial number, so an adapter keeps its COM number across
//      plugging, whichever socket it is in and whatever ttyUSB number the kernel gave it. The
//      by-id path is what is opened: it still leads to the same adapter when the kernel numbers
//      change between listing the ports and opening one (another adapter plugged in meanwhile),
//      where ttyUSB0 could by then be somebody else's adapter. Adapters without such a link (no
//      udev) follow, by kernel name and number: ttyACM0, ttyACM1, ..., ttyUSB0, ...
//   2. ttyS ports with a UART behind them, by number. The kernel makes ttyS0 to ttyS31 whether or
//      not there is hardware; a real port has /sys/class/tty/ttySn/device and a `type` there that
//      is not 0 (unknown). That is read from sysfs rather than asked with TIOCGSERIAL, because
//      opening a port to ask raises its modem lines (DTR, RTS) towards whatever is attached, and
//      is refused while another program holds the port exclusively.
// A number that finds no device keeps the old default /dev/ttyS(n-1), so a port that sysfs does
// not show (a container without /sys) is still reached the old way; opening a port that is not
// there says so. When that default is already another number's device the path stays empty
// instead: no device is reached through two numbers.
//
// Nothing is cached: every call looks at the machine again, so an adapter plugged in while the
// tool runs is found on the next open.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace serial {

// The COM numbers the tool offers.
inline constexpr int kComPortCount = 4;

// Looks up an environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
// The value of entry COMn of section [COM_PORTS] for COM n; empty when not set.
using ComPortEntries = std::function<std::string(int n)>;

struct ComPortSources {
  ComPortEntries entries;  // empty: no settings file
  EnvLookup env;           // empty: no environment
  // Where dev/ and sys/ are looked up; tests hand in a folder that imitates them.
  std::string root = "/";
};

// A serial device found on the machine.
struct FoundDevice {
  std::string path;   // what is opened: the by-id link of an adapter, else /dev/<name>
  std::string label;  // the kernel's name for it: "ttyUSB0", "ttyACM1", "ttyS0"
};

struct ComPort {
  enum class Source { Environment, Settings, Found, None };
  int number = 0;
  std::string path;
  // A short name for a list of ports: the device's name below /dev ("ttyUSB0", "pts/3"), a
  // network port as configured ("rfc2217://rack1:4001") or, for a configured path outside /dev,
  // its file name. Empty when the number has no device
  // (Source::None); the path is then the default or empty.
  std::string label;
  Source source = Source::None;
};

// The machine's serial devices in the order they take COM numbers.
std::vector<FoundDevice> FindSerialDevices(const std::string& root = "/");

// COM 1 to COM kComPortCount with their paths and labels.
std::vector<ComPort> ListComPorts(const ComPortSources& sources);

// The path of COM n: ListComPorts(sources)[n - 1].path. A number outside 1..kComPortCount takes
// part in no automatic order: it is its configured path or /dev/ttyS(n-1).
std::string ComPortPath(int n, const ComPortSources& sources);
// The same on the real file system.
std::string ComPortPath(int n, const ComPortEntries& entries, const EnvLookup& env);

// A name for the line that `port` leads to, fit for a file name and telling lines apart: COM1 for
// a COM number ("1"), a device path's file name (ttyUSB0), a network port with "/" and ":" as "_"
// (rfc2217_rack1_4001). Back-ups and snapshots of several lines are named by it.
std::string LineName(const std::string& port);

}  // namespace serial
