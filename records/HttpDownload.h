#pragma once
// Downloads over HTTP through the proxy of the settings.
#include <stdexcept>
#include <string>

#include "platform/Http.h"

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
// and pending events keep running. Any thread.
bool HttpDownload(const std::string& address, const std::string& fileName);
