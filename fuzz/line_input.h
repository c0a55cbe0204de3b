// The input of the line's fuzz target, and of the sessions its seed writer records: a flag byte
// (bit 0: exchanges at line speed), then one record per frame the tool writes, in order:
//
//   u8 piece   characters the far end sends per timer tick (0: the whole reply at once)
//   u16 size   little-endian
//   bytes      what the far end sends after that frame
//
// A record cut short by the end of the input sends what it has; frames after the last record get
// no answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

struct LineReply {
  std::size_t piece = 0;
  std::string bytes;
};

struct LineInput {
  bool fast = false;
  std::vector<LineReply> replies;
};

inline LineInput ParseLineInput(std::string_view in) {
  LineInput out;
  if (in.empty()) return out;
  out.fast = (static_cast<unsigned char>(in[0]) & 1) != 0;
  in.remove_prefix(1);
  while (in.size() >= 3) {
    LineReply r;
    r.piece = static_cast<unsigned char>(in[0]);
    const std::size_t size =
        static_cast<unsigned char>(in[1]) | (static_cast<std::size_t>(in[2]) & 0xff) << 8;
    in.remove_prefix(3);
    r.bytes = std::string(in.substr(0, size));
    in.remove_prefix(r.bytes.size());
    out.replies.push_back(std::move(r));
  }
  return out;
}

inline std::string LineInputBytes(const LineInput& input) {
  std::string out(1, input.fast ? '\1' : '\0');
  for (const LineReply& r : input.replies) {
    out += static_cast<char>(r.piece);
    out += static_cast<char>(r.bytes.size() & 0xff);
    out += static_cast<char>(r.bytes.size() >> 8 & 0xff);
    out += r.bytes;
  }
  return out;
}

}  // namespace fuzzing
