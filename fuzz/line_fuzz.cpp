// Fuzz target: a whole session of the desk (connect, list read, back-up, restore with deletes,
// disconnect) on an in-memory line whose far end sends the input's replies, one per frame the
// tool writes, in pieces of the input's size per tick (line_input.h), in virtual time.
//
// Whatever comes, every run that starts ends with outcomes of the kinds the desk knows, and none
// hangs.
// A back-up that ends Done holds only what well-formed replies gave: every program of the PC side
// is what the parser makes of a whole program reply found, unbroken, in what the far end sent,
// and a slot without data was said to be free; and its backup file reads back as it.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/backup_file.h"
#include "data/program_data.h"
#include "data/sides.h"
#include "fuzz/line_input.h"
#include "fuzz/line_session.h"
#include "link/command_set.h"
#include "link/exchange.h"
#include "ops/outcome.h"
#include "support/memory_device.h"

namespace {

bool Typed(const ops::Outcome& o) {
  return o.end >= ops::End::Done && o.end <= ops::End::Cancelled && o.step >= ops::Step::None &&
         o.step <= ops::Step::Snapshot && o.program >= -1 && o.program < data::kProgramCount;
}

// Whether `block` and `record` are what a whole pdatget reply somewhere in `sent` gives: its
// header that of this processor's program data, with the count of a whole program.
bool FromAReply(std::string_view sent, const devlink::CommandTable& table,
                const data::ProgramDataBlock& block, const data::ProgramRecord& record) {
  const std::size_t length = static_cast<std::size_t>(table[devlink::cmd::pdatget].replyLength);
  data::ProgramTable parsed{};
  data::ProgramDataBlock stored;
  for (std::size_t at = sent.find("(01Q");
       at != std::string_view::npos && at + length <= sent.size(); at = sent.find("(01Q", at + 1)) {
    const std::string_view reply = sent.substr(at, length);
    // The count the header gives is that of a whole program's data, in four digits.
    char count[8];
    std::snprintf(count, sizeof count, "%04zu", length - devlink::kProgramPayloadAt);
    if (reply.substr(7, 4) != count) continue;
    if (data::ParseProgramReply(reply, table, parsed, 0) != data::kReplyFilled) continue;
    // The program's characters, a line break kept as a blank (a backup file's line holds it).
    std::string program(reply.substr(devlink::kProgramPayloadAt, data::kProgramDataLength));
    std::replace(program.begin(), program.end(), '\n', ' ');
    std::replace(program.begin(), program.end(), '\r', ' ');
    data::StoreProgramData(stored, program);
    if (stored == block && std::memcmp(&parsed[0], &record, sizeof record) == 0) return true;
  }
  return false;
}

void CheckBackUp(const data::PcSide& pc, std::string_view sent) {
  devlink::CommandTable table;
  devlink::BuildCommandTable(table);
  for (int slot = 0; slot < data::kProgramCount; ++slot) {
    const data::ProgramDataBlock& block = pc.blocks[slot];
    if (block.Empty()) {
      if (pc.table[slot].notUsed == 0) __builtin_trap();  // a program without data
    } else if (!FromAReply(sent, table, block, pc.table[slot])) {
      __builtin_trap();
    }
  }
  if (sent.find(pc.deviceInfo.Text()) == std::string_view::npos) __builtin_trap();
}

// The backup file written reads back as the PC side it was written from: every program the
// format holds (slot 00, and each slot whose data carries its own number) with the same
// characters, and no other.
void CheckFile(const data::PcSide& pc, const std::string& path) {
  const auto back = std::make_unique<data::PcSide>();
  if (data::ReadBackupFile(path, *back) != data::BackupReadResult::Read) __builtin_trap();
  if (!back->Complete()) __builtin_trap();
  for (int slot = 0; slot < data::kProgramCount; ++slot) {
    const data::ProgramDataBlock& block = pc.blocks[slot];
    const bool held = slot == 0 || (data::HexPair({block.data(), 2}) & 0xff) == slot;
    // A block read from a file keeps the line's line feed after the program's characters.
    const data::ProgramDataBlock& read = back->blocks[slot];
    if (held ? std::memcmp(read.data(), block.data(), data::kProgramDataLength) != 0
             : !read.Empty()) {
      __builtin_trap();
    }
  }
}

struct TempFolder {
  std::string path;
  TempFolder() {
    char name[] = "/tmp/d700-fuzz-line-XXXXXX";
    if (::mkdtemp(name) == nullptr) __builtin_trap();
    path = name;
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const fuzzing::LineInput input =
      fuzzing::ParseLineInput({reinterpret_cast<const char*>(bytes), size});
  TempFolder folder;
  serial::MemoryDevice device;
  fuzzing::LineSession session(device, folder.path + "/all.kxb", input.fast);

  // Each frame written takes the next reply; its pieces go out at once and then one per tick.
  std::size_t next = 0;
  std::size_t piece = 0;
  std::deque<char> waiting;
  std::string sent;
  const auto sendPiece = [&] {
    std::size_t n = piece == 0 ? waiting.size() : std::min(piece, waiting.size());
    if (n == 0) return;
    std::string chunk(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(n));
    waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(n));
    device.Feed(chunk);
    sent += chunk;
  };
  device.SetWriteHandler([&](const std::string&) {
    if (next >= input.replies.size()) return;
    const fuzzing::LineReply& reply = input.replies[next++];
    piece = reply.piece;
    waiting.insert(waiting.end(), reply.bytes.begin(), reply.bytes.end());
    sendPiece();
  });
  session.OnTick(sendPiece);

  session.beforeCall = [&](fuzzing::Call call) {
    if (call != fuzzing::Call::RestoreAll) return;
    // The back-up has just ended.
    for (const ops::Outcome& o : session.events.outcomes) {
      if (o.end == ops::End::Done) {
        CheckBackUp(session.state.pc, sent);
        CheckFile(session.state.pc, o.path);
      }
    }
  };
  std::vector<fuzzing::LineSession::Told> told;
  try {
    told = session.Run();
  } catch (const loop::Stuck&) {
    __builtin_trap();  // a run that does not end by itself
  }
  for (const fuzzing::LineSession::Told& call : told) {
    // A run that started ends with an outcome (a call refused at once may say nothing).
    if (call.started && call.outcomes.empty()) __builtin_trap();
    for (const ops::Outcome& o : call.outcomes) {
      if (!Typed(o)) __builtin_trap();
    }
  }
  return 0;
}
