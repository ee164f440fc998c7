#pragma once
// The library's own texts. It links nothing of the program, so it keeps the
// few texts it hands back itself, under their own numbers.

namespace plugin {

constexpr int kSobigFVirusReasonId = 5000;
constexpr int kNetskyVirusReasonId = 5001;

// The text of the entry, or null when there is none.
const char* LoadFilterString(int id) noexcept;

}  // namespace plugin
