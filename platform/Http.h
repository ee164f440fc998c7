#pragma once
// HTTP GET over libcurl: direct or through an HTTP proxy (its user and
// password passed as options of their own, never inside the address), with a
// connect time-out and an idle time-out (no byte received for that long), a
// caller's sink for the body, and an idle call while the transfer waits so
// that a caller on the main thread can keep its events flowing.
//
// Only http and https addresses are fetched (https alone when the caller asks
// for it); redirections are not followed; proxies from the environment are
// ignored: the caller's proxy, or none. https always checks the server's
// certificate and host name.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct THttpProxy {
    std::string Host;  // empty: no proxy
    int Port = 0;
    bool Authenticate = false;  // basic authentication with the two below
    std::string Username;
    std::string Password;
};

struct THttpOptions {
    int ConnectTimeoutMs = 30000;  // <= 0: 30000
    int ReadTimeoutMs = 30000;     // <= 0: 30000; the longest wait for data
    THttpProxy Proxy;
    // Called about every IdleIntervalMs while the transfer waits; may be empty.
    std::function<void()> Idle;
    int IdleIntervalMs = 20;
    // Refuse anything but https.
    bool HttpsOnly = false;
    // The certificate authorities to trust, a PEM file; empty: the system's
    // store.
    std::string CaFile;
    // The most body bytes accepted; a longer body fails the transfer. <= 0:
    // no limit.
    int64_t MaxBytes = 0;
};

enum class THttpStatus {
    Ok,           // a 2xx answer, its body handed to the sink whole
    BadAddress,   // not an http or https address (not https when only that is allowed)
    Failed,       // connection, proxy or protocol failure
    TimedOut,     // connect or idle time-out
    HttpError,    // the server answered with a status that is not 2xx
    SinkFailed,   // the sink refused a block
    TooLarge,     // the body is longer than the caller allows
};

struct THttpResult {
    THttpStatus Status = THttpStatus::Failed;
    long HttpCode = 0;  // the last status line's code, 0 when none came
    std::string Error;  // a short description for logs; empty on success
    bool Ok() const { return Status == THttpStatus::Ok; }
};

// Receives the body of a 2xx answer block by block (the body of any other
// answer is dropped); false aborts the transfer.
using THttpSink = std::function<bool(const char* data, size_t size)>;

// Any thread. Never throws for network or HTTP failures.
THttpResult HttpGet(const std::string& url, const THttpOptions& options, const THttpSink& sink);

}  // namespace platform
