// Fuzz target: d700bk-cli's command line. The input is the arguments, each ended by a zero byte.
//
// Whatever the arguments, the parser and the check give an options value or a text; an ID list
// it takes holds IDs from 1 to 99, ascending, each once, and the same holds for every argument
// read as an ID list or a number on its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"

namespace {

void CheckIds(const std::vector<int>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] < 1 || ids[i] > 99 || (i > 0 && ids[i] <= ids[i - 1])) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::vector<std::string> args = {"d700bk-cli"};
  std::string_view in(reinterpret_cast<const char*>(bytes), size);
  while (!in.empty() && args.size() < 64) {
    const std::size_t zero = in.find('\0');
    args.emplace_back(in.substr(0, zero));
    in.remove_prefix(zero == std::string_view::npos ? in.size() : zero + 1);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  cli::Options options;
  if (!cli::ParseCommandLine(static_cast<int>(args.size()), argv.data(), options)) {
    CheckIds(options.ids);
    if (options.id && (*options.id < 1 || *options.id > 99)) __builtin_trap();
    if (options.waitMs != 0 && (options.waitMs < 10 || options.waitMs > 10000)) __builtin_trap();
    (void)cli::CheckCommand(options);
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::vector<int> ids;
    if (cli::ParseIdList(args[i], ids)) CheckIds(ids);
    int n = 0;
    if (cli::ParseNumber(args[i], 2, 50, n) && (n < 2 || n > 50)) __builtin_trap();
  }
  return 0;
}
