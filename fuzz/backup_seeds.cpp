// Writes a few real backup files into the folder given, as seeds for fuzz_backup_reader.
#include <cstdio>
#include <fstream>
#include <string>

#include "data/backup_file.h"
#include "data/program_data.h"

namespace {

// Gives 1019 characters: 20 hex digits, a name padded or cut to 21, 256 fill characters, then 722
// hex digits whose starting point shifts with the number. The status is followed by its
// complement, so number 12 with status 255 starts 0c00ff00.
std::string ProgramData(int number, int status) {
  char head[32];
  std::snprintf(head, sizeof head, "%02x00%02x%02x0102030405a6", number, status, 255 - status);
  std::string text = head;
  text += (std::string("Seed ") + std::to_string(number) + std::string(21, ' ')).substr(0, 21);
  text += std::string(256, 'i');
  for (int i = 0; i < 722; ++i) text += "0123456789abcdef"[(i + number) % 16];
  return text;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  struct Seed {
    const char* name;
    const char* lock;
    int programs[3];
  };
  const Seed seeds[] = {{"empty.kxb", "", {0, 0, 0}},
                        {"locked.kxb", "D", {7, 12, 0}},
                        {"unlocked.kxb", "E", {1, 50, 2}}};
  for (const Seed& seed : seeds) {
    data::PcSide pc;
    for (int p : seed.programs) {
      // A 0 in the list means no program, so empty.kxb fills no block at all.
      if (p != 0) pc.blocks[p].Assign(ProgramData(p, p % 2 ? 0 : 255) + "\n");
    }
    // Slot 0 repeats the first program's data, number included: in locked.kxb it starts with 07,
    // not 00.
    if (seed.programs[0] != 0) pc.blocks[0].Assign(ProgramData(seed.programs[0], 0) + "\n");
    pc.panelLock.Assign(seed.lock);
    pc.deviceInfo.Assign("KXR-D700 seed device");
    Write(folder + "/" + seed.name, data::BackupFileBytes(pc));
  }
  return 0;
}
