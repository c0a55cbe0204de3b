// How d700bk-cli prints a comparison of two backups: `diff` (two files) and `verify` (the
// processor, read into memory, and a file) print their data::CompareSides result the same way,
// one line at a time through an output they hand in.
//
// Text: one line for each slot that differs, all of its differences on it, the two values of each
// in the order of the sides; a line for the panel lock and one for the device information when
// they differ; then the summary line:
//
//   Program 07: name "Hall A" / "Hall B"; protected yes / no
//   Program 12: in use (Vocal) / not used
//   Panel lock: No / Yes
//   2 of 51 programs differ; the panel lock differs
//
// The values are the processor's bytes, as `show` prints them; a control character in one is
// written as \xNN, so that a line stays one line and a terminal is sent no control sequence.
//
// JSON: an object with the two sides ("first", "second", as the caller names them), "same",
// "programsThatDiffer" and "differences", an array of objects {"slot" (null for the panel lock and
// the device information), "what" (used, name, recallLock, protected, programData, panelLock,
// deviceInformation), "first", "second", and "at" (programData, deviceInformation: the first
// character that differs, from 1)}.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/compare.h"

namespace cli {

// Takes one line, without its line end.
using LineOutput = std::function<void(const std::string& line)>;

void PrintComparisonText(const std::vector<data::Difference>& differences, const LineOutput& out);

// The same for program `program` alone (its differences, from data::CompareProgram): its line when
// it differs, then "the same: program NN" or "program NN differs".
void PrintProgramComparisonText(int program, const std::vector<data::Difference>& differences,
                                const LineOutput& out);

// `first` and `second` are JSON values already: a path through JsonPath, an object that names a
// processor.
void PrintComparisonJson(const std::string& first, const std::string& second,
                         const std::vector<data::Difference>& differences, const LineOutput& out);

// The summary line: "the same: ..." or what differs.
std::string ComparisonSummary(const std::vector<data::Difference>& differences);

}  // namespace cli
