// Writes the seed corpus of fuzz_line into the folder given: sessions with the simulated
// processor, recorded reply by reply (line_input.h), each also cut after each of its calls (a
// connect alone, a connect and a back-up, ...); and fuzz_line.dict, the protocol's tokens from
// the command table.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/line_input.h"
#include "fuzz/line_session.h"
#include "link/command_set.h"
#include "sim/model.h"
#include "sim/processor.h"
#include "sim/sim_device.h"

namespace {

// The simulator's line, with every reply recorded: what is read after a frame is written belongs
// to that frame's record.
class Recording final : public serial::Device {
 public:
  explicit Recording(serial::Device& inner) : inner_(inner) {}
  int Open(const std::string& path) override { return inner_.Open(path); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  int SetEventMaskRxChar() override { return inner_.SetEventMaskRxChar(); }
  int SetQueueSizes(std::size_t rx, std::size_t tx) override {
    return inner_.SetQueueSizes(rx, tx);
  }
  int Purge(unsigned flags) override { return inner_.Purge(flags); }
  int GetSettings(serial::LineSettings& out) override { return inner_.GetSettings(out); }
  int SetSettings(const serial::LineSettings& s) override { return inner_.SetSettings(s); }
  int RaiseDtr() override { return inner_.RaiseDtr(); }
  int ClearError(serial::LineStatus& out) override { return inner_.ClearError(out); }
  long Read(char* buffer, std::size_t count) override {
    const long n = inner_.Read(buffer, count);
    if (n > 0 && !replies.empty()) replies.back().bytes.append(buffer, static_cast<std::size_t>(n));
    return n;
  }
  long Write(const char* data, std::size_t count) override {
    replies.push_back({piece, ""});
    return inner_.Write(data, count);
  }
  int Close() override { return inner_.Close(); }
  int LastError() const override { return inner_.LastError(); }

  std::size_t piece = 0;
  std::vector<fuzzing::LineReply> replies;

 private:
  serial::Device& inner_;
};

struct Scenario {
  const char* name;
  sim::Model model;
  bool fast = false;
  std::size_t piece = 0;
  // Slots the processor holds at the list read and at the restore, but not during the back-up:
  // the back-up finds them free, and the restore deletes them.
  std::vector<int> goneDuringBackUp;
  sim::Faults faults;
};

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void Record(const std::string& folder, Scenario s) {
  sim::Processor processor(s.model, s.faults);
  const std::string backup = folder + "/" + s.name + ".kxb";
  loop::LoopHost* host = nullptr;
  sim::SimDevice simulated(processor, [&host] { return host->NowMs(); });
  Recording line(simulated);
  line.piece = s.piece;
  fuzzing::LineSession session(line, backup, s.fast);
  host = &session.host;
  std::vector<sim::Slot> kept;
  std::vector<std::size_t> cuts;  // records before each call
  session.beforeCall = [&](fuzzing::Call call) {
    cuts.push_back(line.replies.size());
    if (call == fuzzing::Call::BackUpAll) {
      for (int slot : s.goneDuringBackUp) {
        kept.push_back(processor.model().slots[slot]);
        processor.model().slots[slot].used = false;
      }
    } else if (call == fuzzing::Call::RestoreAll) {
      for (std::size_t i = 0; i < kept.size(); ++i) {
        processor.model().slots[s.goneDuringBackUp[i]] = kept[i];
      }
    }
  };
  const std::vector<fuzzing::LineSession::Told> told = session.Run();
  std::remove(backup.c_str());
  // A seed that does not get through its connect and back-up would leave most of the code unseen.
  for (std::size_t call = 0; call < 2; ++call) {
    if (told[call].outcomes.empty() || !told[call].outcomes.back().Ok()) {
      std::fprintf(stderr, "%s: call %zu did not end done\n", s.name, call);
      std::exit(1);
    }
  }
  cuts.push_back(line.replies.size());
  for (std::size_t c = 1; c < cuts.size(); ++c) {
    fuzzing::LineInput input{s.fast, {line.replies.begin(), line.replies.begin() + cuts[c]}};
    Write(folder + "/" + s.name + "-" + std::to_string(c), fuzzing::LineInputBytes(input));
  }
}

// The frames' codes, the reply headers and the error replies of the command table.
void WriteDictionary(const std::string& path) {
  devlink::CommandTable table;
  devlink::BuildCommandTable(table);
  std::set<std::string> tokens = {"(01",    "(01Q", "(01I", "(01e11", "(01e16", "(01e17",
                                  "(01e13", "(00",  "(99",  "E",      "D"};
  for (const devlink::CommandEntry& c : table) {
    tokens.insert(c.code);
    tokens.insert(std::string("(01") + c.code[0]);
  }
  // The counts in the headers of the program replies.
  for (int command : {devlink::cmd::pdatget, devlink::cmd::pinfget}) {
    char count[8];
    std::snprintf(count, sizeof count, "%04d", table[command].replyLength - 11);
    tokens.insert(count);
  }
  std::ofstream out(path);
  for (const std::string& t : tokens) {
    out << '"';
    for (unsigned char ch : t) {
      if (ch == '"' || ch == '\\' || ch < 0x20 || ch > 0x7e) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", ch);
        out << hex;
      } else {
        out << ch;
      }
    }
    out << "\"\n";
  }
}

}  // namespace

void WriteLineSeeds(const std::string& folder, const std::string& dictionary) {
  sim::Model small = sim::EmptyModel(1);
  small.slots[7] = sim::MakeProgram(7, "Seven", "Kept", true);
  small.slots[12] = sim::MakeProgram(12, "Twelve", "Gone");
  small.panelLock = 'D';
  sim::Faults chunks;
  chunks.chunkSize = 5;
  chunks.chunkGapMs = 20;
  sim::Faults refused;
  refused.errorCommand = "pdatset";
  refused.errorSlot = 7;
  refused.errorNumber = 13;
  const sim::Faults none;
  Record(folder, {"demo", sim::DemoModel(1), false, 0, {}, none});
  Record(folder, {"small-fast", small, true, 0, {}, none});
  Record(folder, {"deletes", small, false, 0, {7, 12}, none});
  Record(folder, {"deletes-chunked", small, false, 0, {12}, chunks});
  Record(folder, {"refused", small, true, 0, {}, refused});
  Record(folder, {"pieces", sim::EmptyModel(1), false, 9, {}, none});
  WriteDictionary(dictionary);
}
