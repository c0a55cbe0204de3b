// SequenceGuard: one sequence with the processor at a time.
//
// Every chain of exchanges (the list read, the one-slot refresh, a download, a restore, the Store
// dialog with its re-read) shares the one engine, the one set of cursors and the PC side. A second
// start while one runs would mix two chains over the same cursors, and a File-Open during a
// download would half replace a PC side that is being written. So each sequence calls Begin when
// it starts, which refuses while another runs, and End on every way out (finished, failed,
// cancelled, stopped). While it is held, the main dialog's enabling (ops/enabling.h) offers no
// button but "Exit"; the begin and end actions let the dialog show that at once.
#pragma once

#include <functional>
#include <utility>

namespace ops {

class SequenceGuard {
 public:
  // False, and nothing changes, while a sequence runs; otherwise the guard is held and the begin
  // action runs.
  bool Begin();
  // Releases the guard and runs the end action. Harmless when no sequence runs.
  void End();
  // Run at every Begin and End: what a run changes on the screen while it runs (its buttons out of
  // reach, its progress) is shown and taken away here, so no way out can leave it.
  void OnBegin(std::function<void()> action) { onBegin_ = std::move(action); }
  void OnEnd(std::function<void()> action) { onEnd_ = std::move(action); }
  bool Busy() const { return busy_; }

 private:
  bool busy_ = false;
  std::function<void()> onBegin_;
  std::function<void()> onEnd_;
};

}  // namespace ops
