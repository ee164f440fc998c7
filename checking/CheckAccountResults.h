#pragma once
// What one check produced and, summed, what one round of checks produced.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace checking {

class TCheckAccountResults {
public:
    TCheckAccountResults() = default;

    bool IsConnectFailed() const { return connectFailed > 0; }
    bool IsLogOnFailed() const { return loginFailed > 0; }
    bool IsCanceled() const { return canceled > 0; }
    void SetConnectFailed(bool on) { connectFailed = on ? 1 : 0; }
    void SetLogOnFailed(bool on) { loginFailed = on ? 1 : 0; }
    void SetCanceled(bool on) { canceled = on ? 1 : 0; }
    bool IsSuccessful() const { return connectFailed == 0 && loginFailed == 0 && errors == 0 && canceled == 0; }
    // Something went wrong (not only a stop): what is not known to have
    // arrived is not told as "none arrived".
    bool HasFailed() const { return connectFailed != 0 || loginFailed != 0 || errors != 0; }

    // Insert in sorted position unless the text is listed already (ignoring case).
    void AddSoundFile(const std::string& file);
    void AddProgramFile(const std::string& file);

    void AddFilterHit(int32_t filterPosition);
    void MergeFilterHits(const TCheckAccountResults& other);
    // Sums counters (flag-like ones too), joins the lists and the hits.
    void Add(const TCheckAccountResults& other);
    void Clear();

    bool operator==(const TCheckAccountResults&) const = default;

    int32_t connectFailed = 0;
    int32_t loginFailed = 0;
    int32_t errors = 0;
    int32_t canceled = 0;
    int32_t messagesOnServer = 0;
    int32_t newMessages = 0;
    int32_t killed = 0;
    int32_t possibleSpams = 0;
    int32_t spams = 0;
    int32_t filterKilled = 0;
    int32_t friends = 0;
    int32_t complaintsSent = 0;
    int32_t errorsSent = 0;
    int32_t forwarded = 0;
    std::vector<std::string> soundFiles;    // sorted by bytes, no duplicates
    std::vector<std::string> programFiles;  // same rule
    std::map<int32_t, uint32_t> filterHits; // filter position -> hits
};

}  // namespace checking
