// The tool's icons as XPM data: 128 the application, 132 the read-only warning of the Over Write
// information dialog, 520 the arrow of the Store (1) dialog. Plain data, so that every host can
// turn it into whatever picture type it draws with.
#pragma once

namespace res {

// The XPM rows of icon `id` (32 × 32), nullptr for an unknown ID.
const char* const* IconXpm(int id);
// What icon `id` shows, in words, for a screen reader; nullptr for an unknown ID.
const char* IconName(int id);

}  // namespace res
