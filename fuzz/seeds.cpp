// Seeds of fuzz_network, fuzz_program_file, fuzz_settings and fuzz_options, made by the project's
// own writers: the server streams by libtelnet (as a server's telnet side makes them), program
// data and backup files by the simulator's programs and the backup writer, settings files by
// profile::File, command lines from the usage text's examples; and the dictionaries of the
// network and command-line targets.
// libtelnet.h uses size_t without including what declares it.
// clang-format off
#include <cstddef>
#include <libtelnet.h>
// clang-format on
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "data/backup_file.h"
#include "data/program_data.h"
#include "data/sides.h"
#include "fuzz/network_input.h"
#include "platform/profile/file.h"
#include "sim/model.h"

using namespace std::string_literals;

namespace {

constexpr unsigned char kComPortOption = 44;

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string DictionaryLine(const std::string& token) {
  std::string line = "\"";
  for (unsigned char ch : token) {
    if (ch == '"' || ch == '\\' || ch < 0x20 || ch > 0x7e) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", ch);
      line += hex;
    } else {
      line += static_cast<char>(ch);
    }
  }
  return line + "\"\n";
}

// What a server's telnet side sends, as libtelnet makes it.
class ServerStream {
 public:
  ServerStream() { telnet_ = telnet_init(kOptions, &ServerStream::Event, 0, this); }
  ~ServerStream() { telnet_free(telnet_); }
  std::string Take() { return std::exchange(out_, std::string()); }
  ServerStream& Negotiate(unsigned char command, unsigned char option) {
    telnet_negotiate(telnet_, command, option);
    return *this;
  }
  // An RFC 2217 answer: the request's command + 100 and the value.
  ServerStream& Answer(unsigned char command, const std::string& value) {
    const std::string body = std::string(1, static_cast<char>(command + 100)) + value;
    telnet_subnegotiation(telnet_, kComPortOption, body.data(), body.size());
    return *this;
  }
  ServerStream& Data(const std::string& data) {
    telnet_send(telnet_, data.data(), data.size());
    return *this;
  }

 private:
  static constexpr telnet_telopt_t kOptions[] = {{-1, 0, 0}};
  static void Event(telnet_t*, telnet_event_t* event, void* self) {
    if (event->type == TELNET_EV_SEND) {
      static_cast<ServerStream*>(self)->out_.append(event->data.buffer, event->data.size);
    }
  }
  telnet_t* telnet_;
  std::string out_;
};

std::string Step(fuzzing::NetworkStep step, std::string args = "") {
  return std::string(1, static_cast<char>(step)) + args;
}

void WriteNetworkSeeds(const std::string& folder, const std::string& dictionary) {
  using namespace fuzzing;
  const std::string reply = "(01Q" + std::string(20, '0') + "\xff" + "name";
  ServerStream s;
  // The settings of 19200 8N1 set and answered one by one, DTR and a purge answered, then a
  // reply with an escaped 0xFF in it.
  std::string good = "\0"s;
  good += ServerSends(s.Negotiate(TELNET_WILL, TELNET_TELOPT_BINARY)
                          .Negotiate(TELNET_DO, TELNET_TELOPT_BINARY)
                          .Answer(1, std::string("\0\0\x4b\0", 4))
                          .Take());
  good += Step(kSetSettings, "\x00"s);
  good += ServerSends(s.Answer(5, "\x08").Take()) + Step(kRaiseDtr);
  good += ServerSends(s.Answer(12, "\x03").Take()) + Step(kPurge, "\x0c");
  good += WriteStep("(01hello\xff") + ServerSends(s.Data(reply).Take());
  good += Step(kClearError) + Step(kRead, "\xff") + Step(kRead, "\x10");
  Write(folder + "/rfc2217-session", good);
  // A notification between requests and answers, an option offered that nobody asked for, a
  // subnegotiation of another option, the server's end.
  std::string odd = "\0"s;
  odd += ServerSends(s.Answer(6, "\x01").Negotiate(TELNET_WILL, TELNET_TELOPT_ECHO).Take());
  odd += Step(kSetSettings, "\x00"s) + Step(kRead, "\x08");
  odd += ServerSends(s.Data("(01e13").Take()) +
         Step(kWrite,
              "\x03"
              "abc") +
         Step(kRead, "\x05");
  odd += Step(kServerShutsDown) + Step(kRead, "\x01") + Step(kClearError);
  Write(folder + "/rfc2217-odd", odd);
  // A raw line: the data as it is, then the server closes.
  std::string raw = "\x01"s;
  raw += WriteStep("(01devinfget") + ServerSends("(01D" + std::string(40, 'x')) +
         Step(kRead, "\x40") + Step(kServerShutsDown) + Step(kRead, "\x01");
  Write(folder + "/raw-session", raw);

  std::ofstream out(dictionary);
  for (const std::string& t : {std::string("\xff\xfa\x2c"), std::string("\xff\xf0"),
                               std::string("\xff\xff"),     std::string("\xff\xfb\x2c"),
                               std::string("\xff\xfd\x2c"), std::string("\xff\xfe\x2c"),
                               std::string("\xff\xfc\x2c"), std::string("\xff\xfb\x00"),
                               std::string("\xff\xfd\x00"), std::string("\xff\xfb\x03"),
                               std::string("\xff\xfd\x01"), std::string("\x65"),
                               std::string("\x66"),         std::string("\x67"),
                               std::string("\x68"),         std::string("\x69"),
                               std::string("\x70"),         std::string("\x6a"),
                               std::string("\xff\xf1"),     std::string("\xff\xf4"),
                               std::string("in use"),       std::string("\x00\x00\x4b\x00", 4)}) {
    out << DictionaryLine(t);
  }
}

void WriteProgramFileSeeds(const std::string& folder) {
  const sim::Model demo = sim::DemoModel(1);
  int written = 0;
  for (int slot = 0; slot < data::kProgramCount && written < 4; ++slot) {
    if (!demo.slots[slot].used) continue;
    Write(folder + "/program-" + std::to_string(slot),
          std::string(1, static_cast<char>(slot)) + sim::DataPayload(demo.slots[slot]));
    ++written;
  }
  // A backup file of three programs.
  data::PcSide pc;
  for (int slot : {0, 2, 12}) {
    if (!demo.slots[slot].used) continue;
    data::StoreProgramData(pc.blocks[slot], sim::DataPayload(demo.slots[slot]));
  }
  pc.panelLock.Assign("E");
  pc.deviceInfo.Assign("KXR-D700 seed device");
  Write(folder + "/backup", "\x80" + data::BackupFileBytes(pc));
}

void WriteSettingsSeeds(const std::string& folder) {
  const std::string file = folder + "/settings.ini";
  profile::File settings(file);
  settings.WriteProfileString("COM_PORTS", "COM1", "/dev/ttyUSB0");
  settings.WriteProfileString("COM_PORTS", "COM2", "rfc2217://rack1:4001");
  settings.WriteProfileString("LAST", "Port", "2");
  settings.WriteProfileString("LAST", "ID", "5");
  settings.WriteProfileString("EXCHANGE", "Fast", "1");
  std::ifstream in(file, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  // Made by hand: a comment, CR LF line ends, blanks of every kind around names and values.
  const std::string comments =
      "; written by hand\r\n[ com_ports ]\r\n  com1 =\t/dev/ttyS0  \r\n\tCOM2= 2\t\r\n";
  Write(folder + "/read", std::string("COM_PORTS\0COM1\0/dev/ttyS1\0", 26) + content);
  Write(folder + "/write-new", std::string("NEW\0Entry\0  value  \0", 20) + content);
  Write(folder + "/hand-made", std::string("COM_PORTS\0com1\0x\0", 17) + comments);
}

// The tokens of the settings file's lines.
void WriteSettingsDictionary(const std::string& path) {
  std::ofstream out(path);
  for (const char* t : {"[", "]", "=", ";", " ", "\t", "\r", "\r\n", "\n", "\n[", "COM_PORTS",
                        "COM1", "LAST", "EXCHANGE"}) {
    out << DictionaryLine(t);
  }
}

void WriteOptionsSeeds(const std::string& folder, const std::string& dictionary) {
  const std::vector<std::vector<std::string>> lines = {
      {"scan", "--port", "/dev/ttyUSB0", "--ids", "1-20,33", "--wait", "200"},
      {"list", "--id", "5"},
      {"backup", "rack.kxb", "--id", "5", "--fast"},
      {"backup", "--all-ids", "/srv/d700", "--port", "rfc2217://rack1:4001", "--port",
       "/dev/ttyUSB0"},
      {"save-program", "12", "hall.kxd", "--id", "5"},
      {"restore", "rack.kxb", "--id", "5", "--protected=skip", "--delete-free", "--dry-run"},
      {"restore", "rack.kxb", "--snapshot", "before.kxb", "--quiet"},
      {"verify", "rack.kxb", "--id", "5"},
      {"store", "rack.kxb", "12", "new", "--id", "5"},
      {"store", "rack.kxb", "12", "30", "--replace"},
      {"show", "--", "-x.kxb", "--json"},
      {"diff", "monday.kxb", "today.kxb", "--json"},
      {"--help"},
      {"--version"},
  };
  int n = 0;
  for (const std::vector<std::string>& line : lines) {
    std::string bytes;
    for (const std::string& arg : line) bytes += arg + '\0';
    Write(folder + "/line-" + std::to_string(++n), bytes);
  }
  // Every option the usage text names.
  std::set<std::string> tokens;
  const std::string usage = cli::UsageText();
  for (std::size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
    std::size_t end = at + 2;
    while (end < usage.size() && (std::isalnum(static_cast<unsigned char>(usage[end])) ||
                                  usage[end] == '-' || usage[end] == '=')) {
      ++end;
    }
    tokens.insert(usage.substr(at, end - at));
  }
  std::ofstream out(dictionary);
  for (const std::string& t : tokens) out << DictionaryLine(t);
}

}  // namespace

void WriteLineSeeds(const std::string& folder, const std::string& dictionary);

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  for (const char* f : {"line", "network", "program_file", "settings", "options"}) {
    std::filesystem::create_directories(root + "/corpus/" + f);
  }
  WriteLineSeeds(root + "/corpus/line", root + "/line.dict");
  WriteNetworkSeeds(root + "/corpus/network", root + "/network.dict");
  WriteProgramFileSeeds(root + "/corpus/program_file");
  WriteSettingsSeeds(root + "/corpus/settings");
  WriteSettingsDictionary(root + "/settings.dict");
  WriteOptionsSeeds(root + "/corpus/options", root + "/options.dict");
  return 0;
}
