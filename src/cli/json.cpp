/*
 * Turns text and program records into JSON. JsonLatin1 and JsonPath walk their input byte by byte
 * and share AppendAscii for whatever lies below 0x80; they differ in how they treat the bytes
 * above it. JsonPath asks Utf8SequenceAt how many bytes to copy, and ProgramJson builds its object
 * from JsonLatin1 strings. Nothing here keeps state between calls.
 */
#include "cli/json.h"

#include <cstdio>

namespace cli {

namespace {

// An ASCII character (below 0x80) as it stands in a JSON string.
void AppendAscii(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      if (c < 0x20 || c == 0x7f) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
        out += escaped;
      } else {
        out += static_cast<char>(c);
      }
  }
}

}  // namespace

// The length of the well-formed UTF-8 sequence at `i`, 0 when none starts there: no overlong
// form, no surrogate, nothing above U+10FFFF, no sequence cut off by the end.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
  // `i` must lie inside `text`, since the lead byte is read before the length is checked.
  const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  // 0xc0 and 0xc1 could only begin overlong forms, and 0x80 to 0xbf are continuation bytes, so
  // neither can lead.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char c = byte(i + k);
    if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xbf)) return 0;
  }
  return length;
}

std::string JsonLatin1(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      AppendAscii(out, c);
    } else {
      // Two bytes hold the eight bits: 0xe9 gives 0xc3 (top two bits) and 0xa9 (low six).
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out + "\"";
}

std::string JsonPath(std::string_view path) {
  std::string out = "\"";
  for (std::size_t i = 0; i < path.size();) {
    const std::size_t length = Utf8SequenceAt(path, i);
    if (length == 1) {
      AppendAscii(out, static_cast<unsigned char>(path[i]));
    } else if (length > 1) {
      out.append(path.substr(i, length));
    } else {
      out += "\xef\xbf\xbd";  // U+FFFD
    }
    // An invalid byte advances by one, so the loop always ends and a sequence cut after two bytes
    // yields two replacement characters.
    i += length == 0 ? 1 : length;
  }
  return out + "\"";
}

std::string ProgramJson(int slot, const data::ProgramRecord& r) {
  const std::string head = "{\"slot\": " + std::to_string(slot);
  // An unused slot ends here, so its remaining fields are never printed.
  if (r.notUsed != 0) return head + ", \"used\": false}";
  return head + ", \"used\": true, \"number\": " + std::to_string(r.programNumber) +
         ", \"recallLock\": " + (r.recallLock != 0 ? "true" : "false") +
         ", \"protected\": " + (r.overwriteAllowed == 0 ? "true" : "false") +
         ", \"name\": " + JsonLatin1(data::FieldText(r.programName, data::kNameLength)) +
         ", \"information\": " + JsonLatin1(data::FieldText(r.infoText, data::kInfoLength)) + "}";
}

}  // namespace cli
