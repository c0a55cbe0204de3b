#include "data/compare.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace data {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Characters of a program's data left out of the comparison: [from, to).
struct Range {
  std::size_t from, to;
  bool Holds(std::size_t i) const { return i >= from && i < to; }
};

// The status pair of the record's status byte `index` (offsetof in ProgramRecord).
constexpr Range Pair(std::size_t index) { return {2 * index, 2 * index + 2}; }

std::string UsedText(const PcSide& side, int slot) {
  if (!side.Used(slot)) return "not used";
  const std::string name = FieldText(side.table[slot].programName, kNameLength);
  return name.empty() ? "in use" : "in use (" + name + ")";
}

const char* YesNo(bool yes) { return yes ? "yes" : "no"; }

std::string PanelLockText(const PanelLock& lock) {
  if (lock.Empty()) return "not saved";
  if (lock.Text() == "E") return "No";
  if (lock.Text() == "D") return "Yes";
  return std::string(lock.Text());
}

// The first position at which `a` and `b` differ outside `skipped`, a text that ends earlier
// differing from the other one there; kNone when they do not.
std::size_t FirstDifference(std::string_view a, std::string_view b,
                            const std::vector<Range>& skipped) {
  if (a == b) return kNone;
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (std::any_of(skipped.begin(), skipped.end(), [i](const Range& r) { return r.Holds(i); })) {
      continue;
    }
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) return i;
  }
  return kNone;
}

// A difference of two long texts: where it starts and what each holds from there.
Difference Excerpts(int slot, DifferenceKind kind, std::string_view a, std::string_view b,
                    std::size_t at) {
  auto from = [at](std::string_view text) {
    return std::string(text.substr(std::min(at, text.size()), kExcerptLength));
  };
  return {slot, kind, from(a), from(b), at + 1};
}

void CompareSlot(const PcSide& a, const PcSide& b, int slot, std::vector<Difference>& out) {
  if (a.Used(slot) != b.Used(slot)) {
    out.push_back({slot, DifferenceKind::Used, UsedText(a, slot), UsedText(b, slot)});
    return;
  }
  if (!a.Used(slot)) return;

  const ProgramRecord& ra = a.table[slot];
  const ProgramRecord& rb = b.table[slot];
  std::vector<Range> reported;
  const std::string nameA = FieldText(ra.programName, kNameLength);
  const std::string nameB = FieldText(rb.programName, kNameLength);
  if (nameA != nameB) {
    out.push_back({slot, DifferenceKind::Name, nameA, nameB});
    reported.push_back({kNameOffset, kInfoOffset});
  }
  if ((ra.recallLock != 0) != (rb.recallLock != 0)) {
    out.push_back(
        {slot, DifferenceKind::RecallLock, YesNo(ra.recallLock != 0), YesNo(rb.recallLock != 0)});
    reported.push_back(Pair(offsetof(ProgramRecord, recallLock)));
  }
  if ((ra.overwriteAllowed == 0) != (rb.overwriteAllowed == 0)) {
    out.push_back({slot, DifferenceKind::Protected, YesNo(ra.overwriteAllowed == 0),
                   YesNo(rb.overwriteAllowed == 0)});
    reported.push_back(Pair(offsetof(ProgramRecord, overwriteAllowed)));
  }
  // What a backup file keeps of the block.
  const std::string_view dataA = a.blocks[slot].Text().substr(0, kProgramDataLength);
  const std::string_view dataB = b.blocks[slot].Text().substr(0, kProgramDataLength);
  if (const std::size_t at = FirstDifference(dataA, dataB, reported); at != kNone) {
    out.push_back(Excerpts(slot, DifferenceKind::ProgramData, dataA, dataB, at));
  }
}

}  // namespace

std::vector<Difference> CompareProgram(const PcSide& first, const PcSide& second, int slot) {
  std::vector<Difference> out;
  CompareSlot(first, second, slot, out);
  return out;
}

std::vector<Difference> CompareSides(const PcSide& first, const PcSide& second) {
  std::vector<Difference> out;
  for (int slot = 0; slot < kProgramCount; ++slot) CompareSlot(first, second, slot, out);
  if (first.panelLock.Text() != second.panelLock.Text()) {
    out.push_back({Difference::kNoSlot, DifferenceKind::PanelLock, PanelLockText(first.panelLock),
                   PanelLockText(second.panelLock)});
  }
  // As a restore of either would leave it on a processor.
  const std::string infoA = DeviceInfoAsSent(first.deviceInfo);
  const std::string infoB = DeviceInfoAsSent(second.deviceInfo);
  if (const std::size_t at = FirstDifference(infoA, infoB, {}); at != kNone) {
    out.push_back(
        Excerpts(Difference::kNoSlot, DifferenceKind::DeviceInformation, infoA, infoB, at));
  }
  return out;
}

int ProgramsThatDiffer(const std::vector<Difference>& differences) {
  int count = 0;
  int last = Difference::kNoSlot;
  for (const Difference& d : differences) {
    if (d.slot != Difference::kNoSlot && d.slot != last) ++count;
    last = d.slot;
  }
  return count;
}

}  // namespace data
