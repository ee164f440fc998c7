#pragma once
// Downloads over HTTP through the proxy of the settings.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/Http.h"

namespace records {

// Raised when a download's target file cannot be created.
class EFCreateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The longest wait for data of a download on the calling thread: 60000 ms on
// the main thread, 10000 ms on any other.
int HttpDownloadTimeoutMs();

// Sets the client's proxy from the settings: with "UseProxy" on, the server
// and port, and with "ProxyAuthentication" on, basic authentication with the
// user name and the unscrambled password. With "UseProxy" off nothing is set.
void ApplyProxySettings(platform::THttpOptions& client);

// Fetches the address into the file, which is created (an existing one is
// emptied; a file that cannot be created raises EFCreateError). True on a
// complete 2xx answer; any network or HTTP failure gives false and leaves the
// file as far as it got. On the main thread the busy cursor shows meanwhile
// and pending events keep running. Any thread. `rules`, when given, adds the
// caller's demands to the client (see ApplyUpdateFetchRules).
[[nodiscard]] bool HttpDownload(const std::string& address, const std::string& fileName,
                  const std::function<void(platform::THttpOptions&)>& rules = {});

// The most an update information file may hold, and a numbered update file
// or the filter plug-in.
constexpr int64_t UpdateInfoMaxBytes = int64_t{1} << 20;
constexpr int64_t UpdateFileMaxBytes = int64_t{64} << 20;

// What every fetch from the update site demands: https with the server's
// certificate and host name checked against the system's certificate store,
// and a body of at most maxBytes.
void ApplyUpdateFetchRules(platform::THttpOptions& client, int64_t maxBytes);
// HttpDownload under those rules.
[[nodiscard]] bool UpdateDownload(const std::string& address, const std::string& fileName, int64_t maxBytes);

}  // namespace records
