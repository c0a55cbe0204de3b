// Program data texts as the processor sends them, for tests: hexadecimal status pairs, a name and
// an information text padded with blanks, then 722 characters of program data.
#pragma once

#include <cstdio>
#include <string>

namespace testing_support {

struct ProgramText {
  int number = 0;
  int notUsed = 0;
  int recallLock = 0;
  int overwriteAllowed = 0xff;
  std::string name = "Program";
  std::string info = "Information";

  // The 1019 characters of the program's data.
  std::string Data() const {
    char status[32];
    std::snprintf(status, sizeof status, "%02x%02x%02x%02x0102030405a6", number & 0xff,
                  notUsed & 0xff, recallLock & 0xff, overwriteAllowed & 0xff);
    std::string text = status;
    text += (name + std::string(21, ' ')).substr(0, 21);
    text += (info + std::string(256, ' ')).substr(0, 256);
    for (int i = 0; i < 722; ++i) text += "0123456789abcdef"[(i * 7 + number) % 16];
    return text;
  }
  // A pdatget reply of device `id` carrying it.
  std::string PdatgetReply(int id = 1) const {
    char header[16];
    std::snprintf(header, sizeof header, "(%02dQ%03d1019", id, number);
    return header + Data();
  }
  // A pinfget reply of device `id`: the first 297 characters of the data.
  std::string PinfgetReply(int id = 1) const {
    char header[16];
    std::snprintf(header, sizeof header, "(%02dI%03d0297", id, number);
    return header + Data().substr(0, 297);
  }
};

}  // namespace testing_support
