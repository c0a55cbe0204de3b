// SequenceGuard: one sequence with the processor at a time, and the buttons that could start or
// disturb another kept out of reach meanwhile.
//
// Every chain of exchanges (the list read, the one-slot refresh, a download, a restore, the Store
// dialog with its re-read) shares the one engine, the one set of cursors and the PC side. A second
// start while one runs would mix two chains over the same cursors, and a File-Open during a
// download would half replace a PC side that is being written. So each sequence calls Begin when
// it starts, which refuses while another runs and otherwise disables every guarded control, and
// End on every way out (finished, failed, cancelled, stopped).
//
// The guard also keeps what each guarded control should show when no sequence runs: code that
// switches a guarded control calls Enable, never EnableWindow. While a sequence runs the change is
// only remembered; End shows the remembered state of every guarded control, once. So the state
// after a run is exactly what the enabling rules gave for the events of the run, and nothing a
// handler switched on during the run can be pressed before it ends.
#pragma once

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace win {
class Control;
}

namespace ops {

class SequenceGuard {
 public:
  // The controls to guard, with the state each shows now as its remembered state.
  void Guard(std::initializer_list<win::Control*> controls);

  // Remembers `enable` for `control` and shows it, or keeps it disabled while a sequence runs.
  // A control that is not guarded is switched at once.
  void Enable(win::Control& control, bool enable);
  // The remembered state of a guarded control; the shown state of any other.
  bool IsEnabled(const win::Control& control) const;

  // False, and nothing changes, while a sequence runs; otherwise disables the guarded controls.
  bool Begin();
  // Shows the remembered states and runs the end action. Harmless when no sequence runs.
  void End();
  // Runs at every End of a sequence, after the guarded controls show their states: what a run
  // shows only while it runs (its progress) is taken away here, so no way out can leave it.
  void OnEnd(std::function<void()> action) { onEnd_ = std::move(action); }
  bool Busy() const { return busy_; }

 private:
  struct Entry {
    win::Control* control;
    bool enabled;
  };
  Entry* Find(const win::Control& control);
  const Entry* Find(const win::Control& control) const;

  std::vector<Entry> entries_;
  bool busy_ = false;
  std::function<void()> onEnd_;
};

}  // namespace ops
