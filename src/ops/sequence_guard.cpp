#include "ops/sequence_guard.h"

#include "platform/win/control.h"

namespace ops {

void SequenceGuard::Guard(std::initializer_list<win::Control*> controls) {
  for (win::Control* control : controls) {
    if (Find(*control) == nullptr) entries_.push_back({control, control->IsWindowEnabled()});
  }
}

SequenceGuard::Entry* SequenceGuard::Find(const win::Control& control) {
  for (Entry& entry : entries_) {
    if (entry.control == &control) return &entry;
  }
  return nullptr;
}

const SequenceGuard::Entry* SequenceGuard::Find(const win::Control& control) const {
  return const_cast<SequenceGuard*>(this)->Find(control);
}

void SequenceGuard::Enable(win::Control& control, bool enable) {
  Entry* entry = Find(control);
  if (entry == nullptr) {
    control.EnableWindow(enable);
    return;
  }
  entry->enabled = enable;
  if (!busy_) control.EnableWindow(enable);
}

bool SequenceGuard::IsEnabled(const win::Control& control) const {
  const Entry* entry = Find(control);
  return entry != nullptr ? entry->enabled : control.IsWindowEnabled();
}

bool SequenceGuard::Begin() {
  if (busy_) return false;
  busy_ = true;
  for (const Entry& entry : entries_) entry.control->EnableWindow(false);
  return true;
}

void SequenceGuard::End() {
  if (!busy_) return;
  busy_ = false;
  for (const Entry& entry : entries_) entry.control->EnableWindow(entry.enabled);
  if (onEnd_) onEnd_();
}

}  // namespace ops
