#pragma once
// String-table entries of the platform layer's messages.

namespace platform {

enum TPlatformText : int {
    sCannotReadSettings = 1792,
};

}  // namespace platform
