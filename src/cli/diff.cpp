// `diff`: whether two backup files hold the same programs, panel lock and device information;
// no processor, no window.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/backup_operand.h"
#include "cli/commands.h"
#include "cli/compare_out.h"
#include "cli/json.h"
#include "data/compare.h"

namespace cli {

int RunDiff(const Options& o) {
  const std::string& firstPath = o.operands[0];
  const std::string& secondPath = o.operands[1];
  auto first = std::make_unique<data::PcSide>();
  auto second = std::make_unique<data::PcSide>();
  // Both are read, so that a problem with each is said at once.
  const bool firstRead = ReadWholeBackupOperand(firstPath, *first);
  const bool secondRead = ReadWholeBackupOperand(secondPath, *second);
  if (!firstRead || !secondRead) return kUsage;

  const std::vector<data::Difference> differences = data::CompareSides(*first, *second);
  const LineOutput out = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
  if (o.json) {
    PrintComparisonJson(JsonPath(firstPath), JsonPath(secondPath), differences, out);
  } else {
    PrintComparisonText(differences, out);
  }
  std::fflush(stdout);
  return differences.empty() ? kDone : kDiffer;
}

}  // namespace cli
