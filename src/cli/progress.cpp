#include "cli/progress.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

namespace cli {

namespace {
constexpr int kBarWidth = 30;
// Standard error is shared by the runs on several lines.
std::mutex writing;
}  // namespace

Progress::Progress(bool terminal, std::string prefix)
    : terminal_(terminal && prefix.empty()), prefix_(std::move(prefix)) {}

void Progress::Write(const std::string& line) {
  std::string text;
  // Every line of a message carries the prefix.
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find('\n', start);
    text += prefix_ + line.substr(start, end - start) + "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const std::lock_guard<std::mutex> lock(writing);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

Progress::~Progress() { Clear(); }

void Progress::Show(const std::string& label, int done, int total) {
  if (total <= 0) return;
  done = std::clamp(done, 0, total);
  if (label == label_ && done == done_ && total == total_) return;
  label_ = label;
  done_ = done;
  total_ = total;
  if (!terminal_) {
    Write(label + ": " + std::to_string(done) + "/" + std::to_string(total));
    return;
  }
  const int filled = done * kBarWidth / total;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kBarWidth, '.');
  // Back to the start of the line and the rest of it cleared: the bar is drawn over itself.
  std::fprintf(stderr, "\r\033[K%s [%s] %d/%d", label.c_str(), bar.c_str(), done, total);
  std::fflush(stderr);
  shown_ = true;
}

void Progress::Clear() {
  if (terminal_ && shown_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
  shown_ = false;
  label_.clear();
  done_ = total_ = -1;
}

void Progress::Print(const std::string& text) {
  const bool wasShown = shown_;
  const std::string label = label_;
  const int done = done_, total = total_;
  Clear();
  Write(text);
  // The run goes on: the bar comes back under the message.
  if (terminal_ && wasShown) Show(label, done, total);
}

}  // namespace cli
