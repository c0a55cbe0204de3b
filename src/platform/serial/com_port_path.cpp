#include "platform/serial/com_port_path.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <utility>

#include "platform/serial/network_device.h"

namespace serial {
namespace {

namespace fs = std::filesystem;

fs::path Under(const std::string& root, const std::string& relative) {
  return fs::path(root) / relative;
}

// What a path finally leads to, links followed; empty when nothing is there.
fs::path Resolved(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  return ec ? fs::path() : resolved;
}

std::vector<std::string> EntryNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

// The number of a kernel name such as "ttyUSB10" for `prefix` "ttyUSB"; nullopt for any other
// name. Kernel names sort by number, so ttyS2 comes before ttyS10.
std::optional<long> KernelNumber(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
    return std::nullopt;
  }
  long number = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i])) || number > 100000) return std::nullopt;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

// The names in `folder` with `prefix` and a number, by number.
std::vector<std::string> NumberedNames(const fs::path& folder, const std::string& prefix) {
  std::vector<std::pair<long, std::string>> numbered;
  for (const std::string& name : EntryNames(folder)) {
    if (auto number = KernelNumber(name, prefix)) numbered.emplace_back(*number, name);
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> names;
  for (auto& [number, name] : numbered) names.push_back(std::move(name));
  return names;
}

// Whether sysfs shows a UART behind ttyS port `name`: a device it belongs to and a port type
// other than 0, PORT_UNKNOWN (what the kernel reports for the ttyS ports it makes for hardware
// that may or may not be there).
bool HasUart(const fs::path& sysTty, const std::string& name) {
  std::error_code ec;
  if (!fs::exists(sysTty / name / "device", ec)) return false;
  std::ifstream in(sysTty / name / "type");
  long type = 0;
  return static_cast<bool>(in >> type) && type != 0;
}

struct Configured {
  std::string path;
  ComPort::Source source = ComPort::Source::None;
};

Configured ConfiguredPath(int n, const ComPortSources& sources) {
  const std::string number = std::to_string(n);
  if (sources.env) {
    if (auto value = sources.env("D700BK_COM" + number); value && !value->empty()) {
      return {*value, ComPort::Source::Environment};
    }
  }
  if (sources.entries) {
    if (std::string value = sources.entries(n); !value.empty()) {
      return {value, ComPort::Source::Settings};
    }
  }
  return {};
}

std::string DefaultPath(int n, const std::string& root) {
  return Under(root, "dev/ttyS" + std::to_string(n - 1)).string();
}

// The device's name below /dev when the path leads there ("ttyUSB0", "pts/3"), a network path
// whole, else the path's own file name.
std::string LabelFor(const std::string& path, const std::string& root) {
  // A port on the network is shown as it was written: host and port are what tell it apart.
  if (IsNetworkPath(path)) return path;
  const fs::path target = Resolved(path);
  const fs::path dev = Resolved(Under(root, "dev"));
  if (!target.empty() && !dev.empty()) {
    const fs::path relative = target.lexically_relative(dev);
    if (!relative.empty() && *relative.begin() != "..") return relative.string();
  }
  const std::string name = fs::path(path).filename().string();
  return name.empty() ? path : name;
}

}  // namespace

std::vector<FoundDevice> FindSerialDevices(const std::string& root) {
  std::vector<FoundDevice> found;
  std::set<fs::path> seen;  // resolved targets: one entry per device however it is reached
  auto add = [&](const fs::path& path) {
    const fs::path target = Resolved(path);
    if (target.empty() || !seen.insert(target).second) return;
    found.push_back({path.string(), target.filename().string()});
  };

  const fs::path byId = Under(root, "dev/serial/by-id");
  std::vector<std::string> links = EntryNames(byId);
  std::sort(links.begin(), links.end());
  for (const std::string& link : links) add(byId / link);

  const fs::path dev = Under(root, "dev");
  for (const char* prefix : {"ttyACM", "ttyUSB"}) {
    for (const std::string& name : NumberedNames(dev, prefix)) add(dev / name);
  }

  const fs::path sysTty = Under(root, "sys/class/tty");
  for (const std::string& name : NumberedNames(sysTty, "ttyS")) {
    if (HasUart(sysTty, name)) add(dev / name);
  }
  return found;
}

std::vector<ComPort> ListComPorts(const ComPortSources& sources) {
  std::vector<ComPort> ports(kComPortCount);
  std::set<fs::path> configuredTargets;
  for (int n = 1; n <= kComPortCount; ++n) {
    ComPort& port = ports[n - 1];
    port.number = n;
    Configured configured = ConfiguredPath(n, sources);
    if (configured.source == ComPort::Source::None) continue;
    port.path = std::move(configured.path);
    port.source = configured.source;
    port.label = LabelFor(port.path, sources.root);
    if (fs::path target = Resolved(port.path); !target.empty()) configuredTargets.insert(target);
  }

  const std::vector<FoundDevice> found = FindSerialDevices(sources.root);
  std::set<fs::path> taken = configuredTargets;
  auto next = found.begin();
  for (ComPort& port : ports) {
    if (port.source != ComPort::Source::None) continue;
    while (next != found.end() && configuredTargets.count(Resolved(next->path)) != 0) ++next;
    if (next == found.end()) continue;
    port.path = next->path;
    port.label = next->label;
    port.source = ComPort::Source::Found;
    taken.insert(Resolved(next->path));
    ++next;
  }
  for (ComPort& port : ports) {
    if (port.source != ComPort::Source::None) continue;
    std::string fallback = DefaultPath(port.number, sources.root);
    const fs::path target = Resolved(fallback);
    if (target.empty() || taken.count(target) == 0) port.path = std::move(fallback);
  }
  return ports;
}

std::string ComPortPath(int n, const ComPortSources& sources) {
  if (n >= 1 && n <= kComPortCount) return ListComPorts(sources)[n - 1].path;
  Configured configured = ConfiguredPath(n, sources);
  if (configured.source != ComPort::Source::None) return configured.path;
  return DefaultPath(n, sources.root);
}

std::string ComPortPath(int n, const ComPortEntries& entries, const EnvLookup& env) {
  return ComPortPath(n, ComPortSources{entries, env, "/"});
}

std::string LineName(const std::string& port) {
  std::string name;
  if (!port.empty() &&
      std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    name = "COM" + port;
  } else {
    const std::size_t slash = port.rfind('/');
    name = IsNetworkPath(port) || slash == std::string::npos ? port : port.substr(slash + 1);
  }
  std::string safe;
  for (char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-';
    if (plain) {
      safe += c;
    } else if (safe.empty() || safe.back() != '_') {
      safe += '_';
    }
  }
  return safe.empty() || safe == "." || safe == ".." ? "line" : safe;
}

}  // namespace serial
