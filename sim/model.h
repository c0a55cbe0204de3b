// The simulated processor's memory: 51 program slots, device information and the panel lock,
// plus the texts those are sent as on the line.
//
// Slot 00 is the current program; its `number` is the stored program it was recalled from.
// Slot 01 is the fixed program: only its recall lock may change. Slots 02-50 are the stored
// programs. Text fields always hold exactly their width (padded with blanks), so every payload
// built from a slot has the length the protocol promises.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

inline constexpr int kSlotCount = 51;
inline constexpr int kLastSlot = 50;
inline constexpr std::size_t kNameLength = 21;
inline constexpr std::size_t kInfoLength = 256;
inline constexpr std::size_t kDataLength = 722;
inline constexpr std::size_t kDeviceInfoLength = 256;
// Status pairs + name + information: the payload of a program-information reply.
inline constexpr std::size_t kInfoPayloadLength = 20 + kNameLength + kInfoLength;    // 297
inline constexpr std::size_t kDataPayloadLength = kInfoPayloadLength + kDataLength;  // 1019
// What a program-data write carries: the payload without its first two pairs (number, not-used),
// which the processor decides itself.
inline constexpr std::size_t kDataSetLength = kDataPayloadLength - 4;  // 1015

struct Slot {
  bool used = false;
  std::uint8_t number = 0;
  std::uint8_t recallLock = 0;           // 0: none; anything else: set
  std::uint8_t overwriteAllowed = 0xff;  // 0: protected
  std::array<std::uint8_t, 6> extra{};
  std::string name = std::string(kNameLength, ' ');
  std::string info = std::string(kInfoLength, ' ');
  std::string data = std::string(kDataLength, '0');

  bool IsProtected() const { return overwriteAllowed == 0; }
};

struct Model {
  int id = 1;
  std::array<Slot, kSlotCount> slots{};
  std::string deviceInfo = std::string(kDeviceInfoLength, ' ');
  char panelLock = 'E';  // 'E' not locked, 'D' locked
};

// `text` cut or padded with blanks to `width`.
std::string Pad(std::string_view text, std::size_t width);
std::string Hex2(std::uint8_t value);  // lower-case, as the processor sends it
bool ParseHex2(std::string_view two, std::uint8_t& out);

// A used program for slot `number` with blank-padded texts and program data derived from the
// number, so two programs never carry the same data by accident.
Slot MakeProgram(int number, std::string_view name, std::string_view info, bool isProtected = false,
                 bool recallLock = false);

// Built-in contents. Every one has a current program and the fixed program 01.
Model DemoModel(int id = 1);   // about twenty named programs, a few protected, one recall-locked
Model EmptyModel(int id = 1);  // slots 02-50 free
Model FullModel(int id = 1);   // the demo programs, every other slot filled too

// The contents of another processor of the same rack, made from `base` with `seed` (its ID, say):
// every program carries other data, some programs are gone and others have appeared, others are
// protected, the current program and the panel lock differ, and the device information names the
// unit. Processors that share a line hold different programs this way, so a test can tell whose
// programs it got. The same base and seed always give the same contents.
Model VariedModel(const Model& base, int seed);
// What each processor holds when the processors with `ids` share a line: the first one `base`,
// each further one VariedModel(base, its ID); every one with its own ID.
std::vector<Model> RackModels(const Model& base, const std::vector<int>& ids);

// The 297 characters of a program-information reply's payload.
std::string InfoPayload(const Slot& slot);
// The 1019 characters of a program-data reply's payload.
std::string DataPayload(const Slot& slot);
// Takes the 1015 characters of a program-data write into `slot` (used, its number untouched).
// False, and `slot` unchanged, when a status pair is not hexadecimal or the text is short.
bool ApplyDataSet(std::string_view text, Slot& slot);

}  // namespace sim
