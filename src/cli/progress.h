// Progress on standard error: a bar redrawn in place when standard error is a terminal, plain
// lines otherwise (a log file, a cron mail), one whenever the count moves.
//
// The counts come from the operation's own cursors, read between the ticks of the run; nothing
// here guesses from time. Anything else written to standard error goes through Print, which takes
// the bar away first so that a message never lands in the middle of it.
//
// Several lines worked on at once each have a Progress of their own, with plain lines that begin
// with the line's name; every write is one whole line, so the lines of two runs never mix.
#pragma once

#include <string>

namespace cli {

class Progress {
 public:
  // `terminal`: draw a bar (standard error is a terminal); else plain lines, each beginning with
  // `prefix`.
  explicit Progress(bool terminal, std::string prefix = "");
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `label`: `done` of `total`. Shown only when something changed.
  void Show(const std::string& label, int done, int total);
  // Takes the bar away; the next Show draws it anew.
  void Clear();
  // Writes `text` and a line end to standard error, the bar taken away first.
  void Print(const std::string& text);

 private:
  // One line on standard error, whole.
  void Write(const std::string& line);

  bool terminal_;
  std::string prefix_;
  bool shown_ = false;
  std::string label_;
  int done_ = -1;
  int total_ = -1;
};

}  // namespace cli
