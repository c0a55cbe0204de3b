// Progress and messages on standard error, in one of three forms:
//  - Bar: standard error is a terminal; a bar redrawn in place whenever the count moves;
//  - Lines: a log file, a cron mail; a plain line when a run begins, at each further tenth of it
//    and at its end, so a back-up of 51 programs writes eleven lines, not one per step;
//  - Problems (--quiet): no progress and no notices; warnings and errors alone.
//
// The counts come from the operation's own cursors, read between the ticks of the run; nothing
// here guesses from time. Anything else written to standard error goes through Print (a notice,
// a question and its answer) or Warn (what makes the run fail), which take the bar away first so
// that a message never lands in the middle of it.
//
// Several lines worked on at once each have a Progress of their own (ForLine), with plain lines
// that begin with the line's name; every write is one whole line, so the lines of two runs never
// mix.
#pragma once

#include <string>

namespace cli {

class Progress {
 public:
  enum class Shows { Bar, Lines, Problems };

  // A prefix begins every line written; a Progress with one draws no bar, but lines.
  explicit Progress(Shows shows, std::string prefix = "");
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // What one of several lines worked on at once shows: the same, in lines that begin with
  // `prefix`.
  Progress ForLine(std::string prefix) const { return Progress(shows_, std::move(prefix)); }

  // `label`: `done` of `total`. Shown only when something changed (as Lines: when it went into
  // a further tenth of `total` or reached it).
  void Show(const std::string& label, int done, int total);
  // Takes the bar away; the next Show draws it anew.
  void Clear();
  // Writes `text` and a line end to standard error, the bar taken away first; not when only
  // problems are shown.
  void Print(const std::string& text);
  // The same for a warning or an error, which is always written.
  void Warn(const std::string& text);

 private:
  // One message on standard error, each of its lines whole and with the prefix.
  void Write(const std::string& text);

  Shows shows_;
  std::string prefix_;
  bool shown_ = false;
  std::string label_;
  int done_ = -1;
  int total_ = -1;
};

}  // namespace cli
