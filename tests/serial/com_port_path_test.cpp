/*
 * Checks which device path ends up behind each COM number. FindSerialDevices searches a root
 * folder for adapters and UARTs, ListComPorts merges that list with the environment and the
 * settings, and ComPortPath answers for a single number. FakeRoot builds small dev and sys trees
 * in a temporary folder whose path is passed as the root, so most results do not depend on the
 * ports of the machine running the tests. The last test passes no root and uses configured paths
 * only.
 */
#include "platform/serial/com_port_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using serial::ComPort;
using Source = serial::ComPort::Source;

// A folder standing in for / : device nodes are plain files, links are relative as udev makes
// them, sysfs is a few folders and `type` files.
class FakeRoot {
 public:
  // A constructor cannot use the ASSERT macros, so a failure leaves root_ empty. Tests that build
  // a tree check Root() first; with an empty root, Path("dev/x") would be a relative path and the
  // files would land in the working directory.
  FakeRoot() {
    std::string folder = (fs::path(::testing::TempDir()) / "d700bk-root-XXXXXX").string();
    if (::mkdtemp(folder.data()) != nullptr) root_ = folder;
  }
  ~FakeRoot() {
    // An empty root_ means that no folder was made, so there is nothing to delete.
    if (!root_.empty()) fs::remove_all(root_);
  }
  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const {
    // The argument must not start with a slash: joining an absolute path would discard root_ and
    // point at the real system.
    return (fs::path(root_) / relative).string();
  }

  void Node(const std::string& name) const { Touch("dev/" + name); }
  void ById(const std::string& link, const std::string& target) const {
    fs::create_directories(Path("dev/serial/by-id"));
    // The link lies in dev/serial/by-id, so "../../ttyUSB0" leads to dev/ttyUSB0. The target need
    // not exist, which is how a stale link is made.
    fs::create_symlink("../../" + target, Path("dev/serial/by-id/" + link));
  }
  // A ttyS port as sysfs shows it; type -1 leaves the `type` file out.
  void SysTty(const std::string& name, bool withDevice, int type) const {
    fs::create_directories(Path("sys/class/tty/" + name));
    if (withDevice) fs::create_directories(Path("sys/class/tty/" + name + "/device"));
    if (type >= 0) std::ofstream(Path("sys/class/tty/" + name + "/type")) << type << "\n";
  }
  void Touch(const std::string& relative) const {
    // Creating the parent folders lets nested names such as "pts/3" work.
    fs::create_directories(fs::path(Path(relative)).parent_path());
    std::ofstream(Path(relative)) << "";
  }

 private:
  std::string root_;
};

// By name these links sort as Arduino, FTDI, Prolific. The kernel numbers run differently, since
// BuildLaptop gives ttyUSB0 to Prolific, so the expected lists show which order is used.
constexpr const char* kArduino = "usb-Arduino_Uno_7563-if00";
constexpr const char* kFtdi = "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0";
constexpr const char* kProlific = "usb-Prolific_USB-Serial_Controller-if00-port0";

// A laptop with three adapters that udev named, two it did not (no by-id link), a stale by-id
// link of an adapter just pulled out, and the usual row of ttyS ports of which two have a UART.
void BuildLaptop(const FakeRoot& t) {
  // ttyUSB2 and ttyUSB10 tell sorting by number from sorting by text, which would put "10" before
  // "2".
  for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB10", "ttyACM0", "ttyACM1"}) {
    t.Node(name);
  }
  t.ById(kProlific, "ttyUSB0");
  t.ById(kFtdi, "ttyUSB1");
  t.ById(kArduino, "ttyACM0");
  // No node ttyUSB7 is created, so this link leads nowhere and must not be listed.
  t.ById("usb-Pulled_Out-if00-port0", "ttyUSB7");
  for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyS10"}) t.Node(name);
  t.SysTty("ttyS0", true, 4);   // 16550A
  t.SysTty("ttyS1", true, 0);   // the kernel's placeholder: type unknown
  t.SysTty("ttyS2", false, 4);  // no device behind it
  t.SysTty("ttyS3", true, -1);  // nothing says what it is
  t.SysTty("ttyS10", true, 4);  // sorts by number, after ttyS3
  t.SysTty("ttyS4", true, 4);   // a UART without a device node
  t.Node("ttyprintk");          // names that only start like ours
  t.Node("ttyUSBx");
}

TEST(FindSerialDevices, AdaptersByIdThenUnnamedAdaptersThenUartsByNumber) {
  FakeRoot t;
  ASSERT_FALSE(t.Root().empty());
  BuildLaptop(t);
  const std::string byId = t.Path("dev/serial/by-id/");
  std::vector<std::pair<std::string, std::string>> found;
  for (const serial::FoundDevice& d : serial::FindSerialDevices(t.Root())) {
    found.emplace_back(d.path, d.label);
  }
  // Linked adapters come first under their by-id path and are not repeated under their kernel
  // name; the label is the kernel name either way. Of the ttyS ports only ttyS0 and ttyS10 remain,
  // having a node, a device and a known type.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {byId + kArduino, "ttyACM0"},       {byId + kFtdi, "ttyUSB1"},
      {byId + kProlific, "ttyUSB0"},      {t.Path("dev/ttyACM1"), "ttyACM1"},
      {t.Path("dev/ttyUSB2"), "ttyUSB2"}, {t.Path("dev/ttyUSB10"), "ttyUSB10"},
      {t.Path("dev/ttyS0"), "ttyS0"},     {t.Path("dev/ttyS10"), "ttyS10"},
  };
  EXPECT_EQ(found, expected);
}

TEST(FindSerialDevices, NothingToFindIsNoError) {
  FakeRoot t;
  // The root exists but has no dev folder; in the next line the root itself does not exist.
  EXPECT_TRUE(serial::FindSerialDevices(t.Root()).empty());
  EXPECT_TRUE(serial::FindSerialDevices(t.Path("missing")).empty());
}

TEST(ListComPorts, ConfiguredNumbersKeepTheirDeviceAndFoundDevicesFillTheRest) {
  FakeRoot t;
  ASSERT_FALSE(t.Root().empty());
  BuildLaptop(t);
  t.Node("pts/3");
  fs::create_directories(t.Path("run"));
  // Relative to the run folder. The label expected for this path is "pts/3", the target's name
  // below dev and not the link's own name.
  fs::create_symlink("../dev/pts/3", t.Path("run/com1"));
  const std::string byId = t.Path("dev/serial/by-id/");
  const std::string arduino = byId + kArduino, ftdi = byId + kFtdi, prolific = byId + kProlific;
  const std::string acm1 = t.Path("dev/ttyACM1");

  // Each case states what is configured and what COM 1 to COM 4 then become. In the second, COM 2
  // is set to ttyUSB0, which is the Prolific adapter. That adapter leaves the found list, and the
  // rest fill the free numbers in order: Arduino on 1, FTDI on 3, ttyACM1 on 4. In the fourth, the
  // settings for 3 and 4 are overridden and reserve nothing, so Arduino is still free for COM 1.
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::map<int, std::string> entries;
    // path, label and source of COM 1 to COM 4
    std::vector<std::tuple<std::string, std::string, Source>> ports;
  } cases[] = {
      {"nothing configured",
       {},
       {},
       {{arduino, "ttyACM0", Source::Found},
        {ftdi, "ttyUSB1", Source::Found},
        {prolific, "ttyUSB0", Source::Found},
        {acm1, "ttyACM1", Source::Found}}},
      {"a configured kernel name takes its adapter out of the order",
       {{"D700BK_COM2", t.Path("dev/ttyUSB0")}},
       {},
       {{arduino, "ttyACM0", Source::Found},
        {t.Path("dev/ttyUSB0"), "ttyUSB0", Source::Environment},
        {ftdi, "ttyUSB1", Source::Found},
        {acm1, "ttyACM1", Source::Found}}},
      {"settings file; an empty variable counts as not set",
       {{"D700BK_COM1", ""}},
       {{1, ftdi}, {3, ""}},
       {{ftdi, "ttyUSB1", Source::Settings},
        {arduino, "ttyACM0", Source::Found},
        {prolific, "ttyUSB0", Source::Found},
        {acm1, "ttyACM1", Source::Found}}},
      {"the environment beats the file; paths outside /dev are named by their file name",
       {{"D700BK_COM4", t.Path("run/com1")}, {"D700BK_COM3", "/nowhere/com9"}},
       {{3, arduino}, {4, prolific}},
       {{arduino, "ttyACM0", Source::Found},
        {ftdi, "ttyUSB1", Source::Found},
        {"/nowhere/com9", "com9", Source::Environment},
        {t.Path("run/com1"), "pts/3", Source::Environment}}},
      {"a port on the network is named as it was written and takes no device",
       {{"D700BK_COM2", "rfc2217://rack1:4001"}},
       {{3, "socket://[::1]:4002"}},
       {{arduino, "ttyACM0", Source::Found},
        {"rfc2217://rack1:4001", "rfc2217://rack1:4001", Source::Environment},
        {"socket://[::1]:4002", "socket://[::1]:4002", Source::Settings},
        {ftdi, "ttyUSB1", Source::Found}}},
      {"one device configured twice is still taken out once",
       {{"D700BK_COM1", arduino}, {"D700BK_COM2", arduino}},
       {{3, t.Path("dev/ttyACM0")}},
       {{arduino, "ttyACM0", Source::Environment},
        {arduino, "ttyACM0", Source::Environment},
        {t.Path("dev/ttyACM0"), "ttyACM0", Source::Settings},
        {ftdi, "ttyUSB1", Source::Found}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The settings lookup reports a missing entry as an empty string, while the environment lookup
    // can also return nullopt. Empty counts as not configured in both.
    const serial::ComPortSources sources{
        [&c](int n) {
          auto it = c.entries.find(n);
          return it == c.entries.end() ? std::string() : it->second;
        },
        [&c](const std::string& name) -> std::optional<std::string> {
          auto it = c.env.find(name);
          if (it == c.env.end()) return std::nullopt;
          return it->second;
        },
        t.Root(),
    };
    const std::vector<ComPort> ports = serial::ListComPorts(sources);
    // The loop indexes four elements, so the count has to be certain first.
    ASSERT_EQ(ports.size(), 4u);
    for (int n = 1; n <= 4; ++n) {
      // Numbers start at 1 and the vectors at 0, hence n - 1.
      const auto& [path, label, source] = c.ports[n - 1];
      EXPECT_EQ(ports[n - 1].number, n);
      EXPECT_EQ(ports[n - 1].path, path) << "COM" << n;
      EXPECT_EQ(ports[n - 1].label, label) << "COM" << n;
      EXPECT_EQ(ports[n - 1].source, source) << "COM" << n;
      // Asking for one number must give the same path as the full list, including the effect of
      // the other numbers on the found devices.
      EXPECT_EQ(serial::ComPortPath(n, sources), path) << "COM" << n;
    }
  }
}

TEST(ListComPorts, NumbersWithoutADeviceKeepTheOldDefaultAndNoLabel) {
  FakeRoot t;
  ASSERT_FALSE(t.Root().empty());
  for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyS3"}) t.Node(name);
  // Type 0 rules ttyS0 out and the ports after ttyS1 have no sysfs entry, so ttyS1 is the only
  // device found.
  t.SysTty("ttyS0", true, 0);
  t.SysTty("ttyS1", true, 4);
  // Null lookup functions are accepted and mean that nothing is configured.
  const serial::ComPortSources sources{nullptr, nullptr, t.Root()};
  const std::vector<ComPort> ports = serial::ListComPorts(sources);
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[0].path, t.Path("dev/ttyS1"));
  EXPECT_EQ(ports[0].label, "ttyS1");
  // COM 2's default, ttyS1, is COM 1's device already.
  const std::string defaults[] = {"", t.Path("dev/ttyS2"), t.Path("dev/ttyS3")};
  for (int n = 2; n <= 4; ++n) {
    EXPECT_EQ(ports[n - 1].path, defaults[n - 2]) << "COM" << n;
    EXPECT_EQ(ports[n - 1].label, "") << "COM" << n;
    EXPECT_EQ(ports[n - 1].source, Source::None) << "COM" << n;
  }
  // Numbers the tool does not offer take no found device.
  EXPECT_EQ(serial::ComPortPath(7, sources), t.Path("dev/ttyS6"));
}

TEST(ComPortPath, ConfiguredPathOnTheRealMachineIsTakenAsItIs) {
  const serial::EnvLookup env = [](const std::string& name) -> std::optional<std::string> {
    if (name == "D700BK_COM1") return "/tmp/d700bk-link";
    return std::nullopt;
  };
  // The path is returned unchanged, without being resolved or required to exist.
  EXPECT_EQ(serial::ComPortPath(1, nullptr, env), "/tmp/d700bk-link");
  // The environment lookup knows only COM 1, so the answer for COM 2 comes from the settings
  // function.
  EXPECT_EQ(serial::ComPortPath(
                2, [](int n) { return n == 2 ? "/dev/from-file" : ""; }, env),
            "/dev/from-file");
}

}  // namespace
