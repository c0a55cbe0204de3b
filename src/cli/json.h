// JSON strings for what d700bk-cli prints with --json. Two kinds of text reach them, and each is
// turned into UTF-8 its own way:
//  - the processor's texts (program names, information, device information) are bytes that the
//    window shows as Latin-1 characters: every byte above 0x7F becomes that character;
//  - paths are the file system's bytes, which on this system are UTF-8 by convention: a valid UTF-8
//    sequence is kept as it is, and each byte that is not part of one becomes U+FFFD, the
//    replacement character. The output is then valid UTF-8 that every JSON parser reads; such a
//    path cannot be read back byte for byte (the script has it as it named it).
// In both, the quotation mark, the backslash and the control characters are escaped.
#pragma once

#include <string>
#include <string_view>

#include "data/program_data.h"

namespace cli {

// A JSON string, quotes included, of a text in the processor's character set.
std::string JsonLatin1(std::string_view text);

// A JSON string, quotes included, of a path.
std::string JsonPath(std::string_view path);

// The length of the well-formed UTF-8 sequence at `i` of `text`, 0 when none starts there: no
// overlong form, no surrogate, nothing above U+10FFFF, no sequence cut off by the end.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i);

// The JSON object of program slot `slot`: {"slot", "used", and for a used one "number",
// "recallLock", "protected", "name", "information"}.
std::string ProgramJson(int slot, const data::ProgramRecord& record);

}  // namespace cli
