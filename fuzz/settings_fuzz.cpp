// Fuzz target: the settings file's reader and writer (profile::File) on a file of any bytes. The
// input is a section name, an entry name and a value, each ended by a zero byte, then the file.
//
// Whatever the file holds, a value read is one line's, blanks around it removed, at most
// kMaxValueLength characters, and names match without regard to case. A value written (names of
// the kind the tool uses) reads back as written, and the entry beside it keeps its value.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/profile/file.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trimmed(std::string text) {
  while (!text.empty() && IsBlank(text.back())) text.pop_back();
  const std::size_t first = text.find_first_not_of(" \t\r");
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A name as the tool's own: letters, digits and underscores.
bool PlainName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

void CheckValue(const std::string& value) {
  if (value.size() > profile::kMaxValueLength) __builtin_trap();
  if (value.find('\n') != std::string::npos) __builtin_trap();
  if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()))) __builtin_trap();
}

std::string Field(std::string_view& in) {
  const std::size_t zero = in.find('\0');
  const std::string field(in.substr(0, zero));
  in.remove_prefix(zero == std::string_view::npos ? in.size() : zero + 1);
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(bytes), size);
  const std::string section = Field(in);
  const std::string entry = Field(in);
  const std::string value = Field(in);

  char path[] = "/tmp/d700-fuzz-settings-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return 0;
  if (::write(fd, in.data(), in.size()) != static_cast<ssize_t>(in.size())) __builtin_trap();
  ::close(fd);

  profile::FileSystemCalls calls;
  calls.fsync = [](int) { return 0; };
  profile::File file(path, calls);
  const std::string read = file.GetProfileString(section, entry, "");
  CheckValue(read);
  if (file.GetProfileString(Upper(section), Upper(entry), "") != read) __builtin_trap();

  const std::string beside = entry + "_2";
  const std::string besideBefore = file.GetProfileString(section, beside, "none");
  if (PlainName(section) && PlainName(entry) && file.WriteProfileString(section, entry, value)) {
    std::string expected = Trimmed(value);
    if (expected.size() > profile::kMaxValueLength) expected.resize(profile::kMaxValueLength);
    if (file.GetProfileString(section, entry, "") != expected) __builtin_trap();
    if (file.GetProfileString(section, beside, "none") != besideBefore) __builtin_trap();
  }
  ::unlink(path);
  return 0;
}
