/*
 * Builds the contents of the simulated processors and converts slots to and from their text form
 * on the line. The ready-made models build on each other: a base with the fixed program, the demo
 * programs on top, then a version with the gaps filled; VariedModel alters a copy of any model for
 * further units on a line. InfoPayload and DataPayload turn a slot into fixed-width text, and
 * ApplyDataSet reads the same layout back without its first two pairs. Nothing here is random, so
 * equal arguments give equal contents.
 */
#include "sim/model.h"

#include <cstdio>

namespace sim {

std::string Pad(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string Hex2(std::uint8_t value) {
  char buffer[3];
  std::snprintf(buffer, sizeof buffer, "%02x", value);
  return buffer;
}

// Looks at the first two characters only and accepts both letter cases. `out` is written only on
// success, so a caller keeps its old value after a failure.
bool ParseHex2(std::string_view two, std::uint8_t& out) {
  if (two.size() < 2) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  const int high = digit(two[0]);
  const int low = digit(two[1]);
  if (high < 0 || low < 0) return false;
  out = static_cast<std::uint8_t>(high * 16 + low);
  return true;
}

namespace {

// Parameter values as hex digits; a small generator seeded by the number (and the processor's
// own seed) keeps them distinct.
std::string ProgramData(int number, int seed) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string data(kDataLength, '0');
  // With seed 0 the last term vanishes and the data depends on the number alone, which is what
  // MakeProgram uses. VariedModel passes its own seed to get other data for the same slot.
  std::uint32_t state = 2463534242u ^ static_cast<std::uint32_t>(number * 7919 + 17) ^
                        (static_cast<std::uint32_t>(seed) * 2654435761u);
  if (state == 0) state = 1;  // the generator would stay at zero
  for (char& c : data) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = kDigits[state & 15];
  }
  return data;
}

}  // namespace

Slot MakeProgram(int number, std::string_view name, std::string_view info, bool isProtected,
                 bool recallLock) {
  Slot slot;
  slot.used = true;
  slot.number = static_cast<std::uint8_t>(number);
  // The two flags have opposite senses: a set recall lock is nonzero, while a protected program
  // has zero in overwriteAllowed.
  slot.recallLock = recallLock ? 0xff : 0x00;
  slot.overwriteAllowed = isProtected ? 0x00 : 0xff;
  slot.extra = {0x01, 0x00, static_cast<std::uint8_t>(number), 0x00, 0x00, 0x00};
  slot.name = Pad(name, kNameLength);
  slot.info = Pad(info, kInfoLength);
  slot.data = ProgramData(number, 0);
  return slot;
}

namespace {

struct DemoProgram {
  int slot;
  const char* name;
  const char* info;
  bool isProtected;
  bool recallLock;
};

constexpr DemoProgram kDemo[] = {
    {2, "Large Concert Hall",
     "Long, dense hall for orchestral material. Decay 2.8 s, pre-delay 32 ms.", true, false},
    {3, "Small Hall", "Bright small hall for acoustic guitar and piano. Decay 1.4 s.", false,
     false},
    {4, "Cathedral", "Very long stone space. Use sparingly on choirs and organ.", false, false},
    {5, "Vocal Plate", "Classic plate for lead vocals. Low cut at 180 Hz.", true, false},
    {6, "Drum Room", "Short live room with strong early reflections for drums.", false, false},
    {7, "Gated Snare", "Gated reverb, 240 ms hold. Eighties snare sound.", false, false},
    {9, "Studio A Ambience", "Natural ambience of a medium studio, subtle and dark.", false, false},
    {10, "Stereo Delay 1/4", "Quarter-note delay at 120 BPM, feedback 35 %.", false, false},
    {12, "Ping Pong Delay", "Delay alternating left and right, dotted eighth.", false, false},
    {13, "Slap Back Echo", "Single 95 ms repeat for rockabilly vocals and guitar.", false, false},
    {15, "Tape Echo", "Warm echo with wow and flutter, three repeats.", false, true},
    {17, "Chorus Wide", "Two-voice chorus, wide stereo spread.", false, false},
    {18, "Flanger Slow", "Slow jet flanger, rate 0.12 Hz.", false, false},
    {20, "Phaser 4 Stage", "Four-stage phaser for electric piano.", false, false},
    {22, "Pitch Shift +12", "Octave up, mixed 30 % for doubling.", false, false},
    {24, "Rotary Speaker", "Rotary cabinet simulation, fast/slow on the pedal.", false, false},
    {30, "Spring Reverb", "Two-spring tank sound for guitar.", false, false},
    {33, "Vintage Chamber", "Echo chamber of a 1960s studio, mid-range rich.", true, false},
    {40, "Live Stage Reverb", "Medium reverb for front-of-house vocals. Decay 1.9 s.", false,
     false},
    {45, "Voice Over Booth", "Very short, dry room tone for speech.", false, false},
    {50, "Test Tone Bypass", "Bypass with a 1 kHz reference tone on the aux output.", false, false},
};

constexpr int kDemoCurrent = 9;  // the demo's current program was recalled from slot 09

Model BaseModel(int id) {
  Model model;
  model.id = id;
  model.slots[1] = MakeProgram(1, "Initial Data",
                               "Fixed factory program: flat response, no effect.", true, false);
  // Slot 0 is a copy including its number, so the current program counts as recalled from slot 01.
  model.slots[0] = model.slots[1];
  model.deviceInfo =
      Pad("KXR-D700 Digital Audio Processor / Studio B, rack 2 / serial 0412-7731 / firmware 1.10",
          kDeviceInfoLength);
  model.panelLock = 'E';
  // Free slots need their number too, because InfoPayload sends it even when the slot is not used.
  for (int i = 2; i <= kLastSlot; ++i) model.slots[i].number = static_cast<std::uint8_t>(i);
  return model;
}

}  // namespace

Model EmptyModel(int id) { return BaseModel(id); }

Model DemoModel(int id) {
  Model model = BaseModel(id);
  for (const DemoProgram& p : kDemo) {
    model.slots[p.slot] = MakeProgram(p.slot, p.name, p.info, p.isProtected, p.recallLock);
  }
  // Has to follow the loop, which fills the slot copied here. FullModel starts from this model and
  // so keeps the same current program.
  model.slots[0] = model.slots[kDemoCurrent];
  return model;
}

Model FullModel(int id) {
  Model model = DemoModel(id);
  for (int i = 2; i <= kLastSlot; ++i) {
    if (model.slots[i].used) continue;
    char name[32];
    std::snprintf(name, sizeof name, "User Program %02d", i);
    model.slots[i] = MakeProgram(i, name, "User program stored at the desk.");
  }
  return model;
}

Model VariedModel(const Model& base, int seed) {
  Model model = base;
  const unsigned s = static_cast<unsigned>(seed);
  for (int i = 2; i <= kLastSlot; ++i) {
    Slot& slot = model.slots[i];
    // Spreads the changes over the slots. With seed 1, slot 2 gives 27 % 9 = 0 and is freed if
    // used, slot 6 gives 55 % 9 = 1 and is filled if free, and slot 10 gives 83 % 9 = 2 and is
    // protected if used. The other results change only the data of used slots.
    const unsigned pick = (static_cast<unsigned>(i) * 7u + s * 13u) % 9u;
    if (slot.used && pick == 0) {
      slot = Slot{};
      slot.number = static_cast<std::uint8_t>(i);
      continue;
    }
    if (!slot.used && pick == 1) {
      char name[32];
      std::snprintf(name, sizeof name, "Unit %02d Program %02d", seed % 100, i);
      slot = MakeProgram(i, name, "Stored on this unit only.");
    }
    if (!slot.used) continue;
    // Also replaces the seed 0 data that MakeProgram has just put into a newly filled slot.
    slot.data = ProgramData(i, seed);
    if (pick == 2) slot.overwriteAllowed = 0;
  }
  // The current program is recalled from another used slot.
  for (unsigned k = 0; k < kLastSlot - 1; ++k) {
    // The search starts at a slot picked by the seed and wraps around within 2-50; seed 1 starts
    // at slot 7. It runs after the changes above so that the copy has the new data. If no slot is
    // used, slot 0 stays as in the base.
    const int i = 2 + static_cast<int>((s * 5u + k) % (kLastSlot - 1));
    if (model.slots[i].used) {
      model.slots[0] = model.slots[i];
      break;
    }
  }
  model.slots[1].recallLock = s % 2 == 1 ? 0xff : 0x00;
  model.panelLock = s % 3 == 0 ? 'D' : 'E';
  std::string info = base.deviceInfo;
  // For an all-blank text find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
  // string is erased.
  info.erase(info.find_last_not_of(' ') + 1);
  char unit[16];
  std::snprintf(unit, sizeof unit, "Unit %02d / ", seed % 100);
  // The unit prefix goes in front, so a long text loses its end when Pad cuts it to the fixed
  // width.
  model.deviceInfo = Pad(unit + info, kDeviceInfoLength);
  return model;
}

std::vector<Model> RackModels(const Model& base, const std::vector<int>& ids) {
  std::vector<Model> models;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    models.push_back(k == 0 ? base : VariedModel(base, ids[k]));
    // Both the plain copy and the varied one still carry the base's ID at this point.
    models.back().id = ids[k];
  }
  return models;
}

// Ten hex pairs come first: number, not-used flag, recall lock, overwrite flag and the six extra
// bytes. That is 20 characters, and 20 + 21 + 256 makes 297.
std::string InfoPayload(const Slot& slot) {
  std::string out;
  out.reserve(kDataPayloadLength);
  out += Hex2(slot.number);
  // Inverted against `used`: 00 means the slot holds a program, ff that it is free.
  out += Hex2(slot.used ? 0x00 : 0xff);
  out += Hex2(slot.recallLock);
  out += Hex2(slot.overwriteAllowed);
  for (std::uint8_t b : slot.extra) out += Hex2(b);
  out += Pad(slot.name, kNameLength);
  out += Pad(slot.info, kInfoLength);
  return out;
}

std::string DataPayload(const Slot& slot) {
  std::string out = InfoPayload(slot);
  std::string data = slot.data;
  data.resize(kDataLength, '0');
  out += data;
  return out;
}

bool ApplyDataSet(std::string_view text, Slot& slot) {
  if (text.size() < kDataSetLength) return false;
  // All parsing goes into a copy, so a bad pair found late cannot leave the slot half written.
  Slot next = slot;
  if (!ParseHex2(text.substr(0, 2), next.recallLock)) return false;
  if (!ParseHex2(text.substr(2, 2), next.overwriteAllowed)) return false;
  for (std::size_t i = 0; i < next.extra.size(); ++i) {
    if (!ParseHex2(text.substr(4 + 2 * i, 2), next.extra[i])) return false;
  }
  // The two flags take characters 0-3 and the extra bytes 4-15. The name then fills 16-36, the
  // information 37-292 and the data 293-1014. These three are taken as they come, without a check
  // of their characters.
  next.name = std::string(text.substr(16, kNameLength));
  next.info = std::string(text.substr(16 + kNameLength, kInfoLength));
  next.data = std::string(text.substr(16 + kNameLength + kInfoLength, kDataLength));
  next.used = true;
  slot = next;
  return true;
}

}  // namespace sim
