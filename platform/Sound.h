#pragma once
// Playing WAV sounds one after another without blocking the main thread. A
// file that is missing or cannot be played, or a machine without a sound
// device, is not an error: that sound is skipped.
#include <string>
#include <vector>

namespace platform {

// Main thread of a running Qt application. Plays the files in order, each
// after the one before has ended. While an earlier list still plays, the
// new one is skipped (a playing sound is never cut off). False when nothing
// was queued (no file named, no sound device, or a list still playing).
bool PlaySounds(const std::vector<std::string>& files);
// Whether a list is still playing.
bool IsPlayingSounds();

}  // namespace platform
