/*
 * Turns a list of differences into output, as text for a person or as JSON, handing it to the
 * caller's LineOutput one line at a time. The text printers share one pass that gathers
 * neighbouring differences of a slot into a line, then add a closing verdict. The JSON printer
 * keeps one object per difference and leaves the joining to its reader. Both rely on the order of
 * the list, which is never sorted here.
 */
#include "cli/compare_out.h"

#include <cstdio>
#include <string_view>

#include "cli/json.h"

namespace cli {

namespace {

using data::Difference;
using data::DifferenceKind;

// Control bytes become hex escapes, so a tab prints as \x09 and a stored line break cannot split
// an output line. Bytes from 0x80 up pass through unchanged.
std::string Visible(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the test below as
    // control characters.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += ch;
    }
  }
  return out;
}

// One difference as its line shows it.
std::string Part(const Difference& d) {
  const std::string values = Visible(d.first) + " / " + Visible(d.second);
  const std::string quoted = "\"" + Visible(d.first) + "\" / \"" + Visible(d.second) + "\"";
  const std::string from = " from character " + std::to_string(d.at) + ": " + quoted;
  switch (d.kind) {
    case DifferenceKind::Used:
      return values;
    case DifferenceKind::Name:
      return "name " + quoted;
    case DifferenceKind::RecallLock:
      return "recall lock " + values;
    case DifferenceKind::Protected:
      return "protected " + values;
    case DifferenceKind::ProgramData:
      return "program data" + from;
    case DifferenceKind::PanelLock:
      return "Panel lock: " + values;
    case DifferenceKind::DeviceInformation:
      return "Device information" + from;
  }
  return values;
}

// These strings are the "what" values of the JSON output, so changing one changes what its readers
// must match.
const char* What(DifferenceKind kind) {
  switch (kind) {
    case DifferenceKind::Used:
      return "used";
    case DifferenceKind::Name:
      return "name";
    case DifferenceKind::RecallLock:
      return "recallLock";
    case DifferenceKind::Protected:
      return "protected";
    case DifferenceKind::ProgramData:
      return "programData";
    case DifferenceKind::PanelLock:
      return "panelLock";
    case DifferenceKind::DeviceInformation:
      return "deviceInformation";
  }
  return "";
}

bool Differs(const std::vector<Difference>& differences, DifferenceKind kind) {
  for (const Difference& d : differences) {
    if (d.kind == kind) return true;
  }
  return false;
}

}  // namespace

// With one differing program and a differing panel lock, this gives "1 of", the program count,
// then "programs differs; the panel lock differs". If only the panel lock differs, it starts with
// "the programs are the same".
std::string ComparisonSummary(const std::vector<Difference>& differences) {
  if (differences.empty()) {
    return "the same: " + std::to_string(data::kProgramCount) +
           " programs, the panel lock and the device information";
  }
  const int programs = data::ProgramsThatDiffer(differences);
  std::string summary =
      programs == 0 ? "the programs are the same"
                    : std::to_string(programs) + " of " + std::to_string(data::kProgramCount) +
                          (programs == 1 ? " programs differs" : " programs differ");
  if (Differs(differences, DifferenceKind::PanelLock)) summary += "; the panel lock differs";
  if (Differs(differences, DifferenceKind::DeviceInformation)) {
    summary += "; the device information differs";
  }
  return summary;
}

namespace {

// Differences of one slot must be adjacent, or that slot gets several lines. Two for slot 5 give
// "Program 05: ", the first part, "; " and the second.
void PrintLines(const std::vector<Difference>& differences, const LineOutput& out) {
  std::string line;
  int slot = Difference::kNoSlot;
  for (const Difference& d : differences) {
    // Differences without a slot never join, so each gets its own line; this also keeps the
    // initial kNoSlot from matching.
    if (d.slot != Difference::kNoSlot && d.slot == slot) {
      line += "; " + Part(d);
      continue;
    }
    if (!line.empty()) out(line);
    slot = d.slot;
    char head[16] = "";
    if (d.slot != Difference::kNoSlot) std::snprintf(head, sizeof head, "Program %02d: ", d.slot);
    line = head + Part(d);
  }
  // The loop emits a line only when the next begins, so the last is still pending here.
  if (!line.empty()) out(line);
}

}  // namespace

void PrintComparisonText(const std::vector<Difference>& differences, const LineOutput& out) {
  PrintLines(differences, out);
  out(ComparisonSummary(differences));
}

void PrintProgramComparisonText(int program, const std::vector<Difference>& differences,
                                const LineOutput& out) {
  PrintLines(differences, out);
  char number[16];
  std::snprintf(number, sizeof number, "%02d", program);
  out(differences.empty() ? "the same: program " + std::string(number)
                          : "program " + std::string(number) + " differs");
}

// The first and second arguments go in unquoted and unescaped, so they must already be valid JSON
// values.
void PrintComparisonJson(const std::string& first, const std::string& second,
                         const std::vector<Difference>& differences, const LineOutput& out) {
  out("{");
  out("  \"first\": " + first + ",");
  out("  \"second\": " + second + ",");
  out(std::string("  \"same\": ") + (differences.empty() ? "true" : "false") + ",");
  out("  \"programsThatDiffer\": " + std::to_string(data::ProgramsThatDiffer(differences)) + ",");
  if (differences.empty()) {
    out("  \"differences\": []");
  } else {
    out("  \"differences\": [");
    for (std::size_t i = 0; i < differences.size(); ++i) {
      const Difference& d = differences[i];
      std::string item = "    {\"slot\": ";
      item += d.slot == Difference::kNoSlot ? "null" : std::to_string(d.slot);
      item += std::string(", \"what\": \"") + What(d.kind) +
              "\", \"first\": " + JsonLatin1(d.first) + ", \"second\": " + JsonLatin1(d.second);
      // Zero counts as no position, so the key is omitted.
      if (d.at != 0) item += ", \"at\": " + std::to_string(d.at);
      out(item + (i + 1 < differences.size() ? "}," : "}"));
    }
    out("  ]");
  }
  out("}");
}

}  // namespace cli
