#include "cli/progress.h"

#include <algorithm>
#include <utility>

#include "cli/out.h"

namespace cli {

namespace {
constexpr int kBarWidth = 30;
}  // namespace

Progress::Progress(Shows shows, std::string prefix)
    : shows_(shows == Shows::Bar && !prefix.empty() ? Shows::Lines : shows),
      prefix_(std::move(prefix)) {}

void Progress::Write(const std::string& text) {
  std::string lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines += prefix_ + text.substr(start, end - start) + "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Written whole: standard error is shared by the runs on several lines.
  out::Message(lines);
}

Progress::~Progress() { Clear(); }

void Progress::Show(const std::string& label, int done, int total) {
  if (total <= 0 || shows_ == Shows::Problems) return;
  done = std::clamp(done, 0, total);
  const bool sameRun = label == label_ && total == total_;
  if (sameRun && done == done_) return;
  // A line for each tenth at most: the count of the last line written is in done_.
  if (shows_ == Shows::Lines && sameRun && done != total &&
      done * 10 / total <= done_ * 10 / total) {
    return;
  }
  label_ = label;
  done_ = done;
  total_ = total;
  if (shows_ == Shows::Lines) {
    Write(label + ": " + std::to_string(done) + "/" + std::to_string(total));
    return;
  }
  const int filled = done_ * kBarWidth / total_;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kBarWidth, '.');
  // Back to the start of the line and the rest of it cleared: the bar is drawn over itself.
  const std::string line = "\r\033[K" + label_ + " [" + bar + "] " + std::to_string(done_) + "/" +
                           std::to_string(total_);
  out::Message(line);
  shown_ = true;
}

void Progress::Clear() {
  if (shown_) out::Message("\r\033[K");
  shown_ = false;
  label_.clear();
  done_ = total_ = -1;
}

void Progress::Print(const std::string& text) {
  if (shows_ != Shows::Problems) Warn(text);
}

void Progress::Warn(const std::string& text) {
  if (!shown_) {
    Write(text);
    return;
  }
  const std::string label = label_;
  const int done = done_, total = total_;
  Clear();
  Write(text);
  // The run goes on: the bar comes back under the message.
  Show(label, done, total);
}

}  // namespace cli
