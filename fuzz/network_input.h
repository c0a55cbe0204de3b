// The input of the network device's fuzz target: a flag byte (bit 0: a raw socket:// line, else
// rfc2217://), then steps, each an operation byte (its value modulo 8) and its arguments:
//
//   0 u16 size, bytes   the server sends the bytes (little-endian size)
//   1 u8 settings       SetSettings: baud rate (bits 0-1), data bits - 5 (2-3), parity (4-5),
//                       stop bits - 1 (6)
//   2 u8 flags          Purge(flags & 15)
//   3                   RaiseDtr
//   4 u8 size, bytes    Write the bytes
//   5 u8 count          Read up to count + 1 characters
//   6                   ClearError
//   7                   the server sends no more (it shuts its side down)
//
// Before the steps, the server of an rfc2217:// line agrees to the COM port option.
#pragma once

#include <cstdint>
#include <string>

namespace fuzzing {

enum NetworkStep : uint8_t {
  kServerSends = 0,
  kSetSettings = 1,
  kPurge = 2,
  kRaiseDtr = 3,
  kWrite = 4,
  kRead = 5,
  kClearError = 6,
  kServerShutsDown = 7,
};

inline std::string ServerSends(const std::string& bytes) {
  std::string step(1, static_cast<char>(kServerSends));
  step += static_cast<char>(bytes.size() & 0xff);
  step += static_cast<char>(bytes.size() >> 8 & 0xff);
  return step + bytes;
}

inline std::string WriteStep(const std::string& bytes) {
  return std::string(1, static_cast<char>(kWrite)) + static_cast<char>(bytes.size()) + bytes;
}

}  // namespace fuzzing
