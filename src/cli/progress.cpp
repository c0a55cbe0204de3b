#include "cli/progress.h"

#include <algorithm>
#include <cstdio>

namespace cli {

namespace {
constexpr int kBarWidth = 30;
}  // namespace

Progress::Progress(bool terminal) : terminal_(terminal) {}

Progress::~Progress() { Clear(); }

void Progress::Show(const std::string& label, int done, int total) {
  if (total <= 0) return;
  done = std::clamp(done, 0, total);
  if (label == label_ && done == done_ && total == total_) return;
  label_ = label;
  done_ = done;
  total_ = total;
  if (!terminal_) {
    std::fprintf(stderr, "%s: %d/%d\n", label.c_str(), done, total);
    std::fflush(stderr);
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
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  // The run goes on: the bar comes back under the message.
  if (terminal_ && wasShown) Show(label, done, total);
}

}  // namespace cli
