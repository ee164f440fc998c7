/*
 * Fetches one address with a blocking GET over libcurl and passes the body to the caller's sink
 * piece by piece. HttpGet checks the address, sets up an easy handle inside a multi handle, and
 * then alternates between transferring and waiting, so that the caller's idle function gets its
 * turn on the same thread. The callbacks run inside curl_multi_perform and share a TTransfer with
 * that loop: they stamp the time of the last activity and note why they refused data. Once the
 * loop ends, those notes, libcurl's code and the HTTP status are turned into one result.
 */
#include "platform/Http.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <string_view>

#include "platform/AsciiText.h"

namespace platform {

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsHttpAddress(const std::string& url, bool httpsOnly) {
    // A scheme alone is no address.
    auto startsWith = [&](std::string_view prefix) { return url.size() > prefix.size() && StartsText(url, prefix); };
    return (!httpsOnly && startsWith("http://")) || startsWith("https://");
}

// Lives on HttpGet's stack and needs no lock, since the callbacks run on the thread that drives
// the loop.
struct TTransfer {
    CURL* easy = nullptr;
    const THttpSink* sink = nullptr;
    bool sinkFailed = false;
    int64_t maxBytes = 0;  // <= 0: no limit
    int64_t received = 0;
    bool tooLarge = false;
    std::chrono::steady_clock::time_point lastActivity;
};

// libcurl takes a returned count other than the one offered as a write error and ends the
// transfer.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    size_t n = size * count;
    t->lastActivity = std::chrono::steady_clock::now();
    if (n == 0) return 0;
    // The body of an answer that is not success (an error page) is not data.
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    // Claiming the bytes as taken lets the transfer finish, so that HttpGet can report the HTTP
    // status rather than a write error.
    if (code < 200 || code > 299) return n;
    t->received += static_cast<int64_t>(n);
    // With a limit of 100, pieces of 60 and 40 pass and one more byte is refused. The sink has by
    // then received the first 100, so a TooLarge result can leave partial data with the caller.
    if (t->maxBytes > 0 && t->received > t->maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    if (t->sink && *t->sink && !(*t->sink)(data, n)) {
        t->sinkFailed = true;
        return 0;  // makes the transfer fail
    }
    return n;
}

size_t ReadHeader(char*, size_t size, size_t count, void* user) {
    static_cast<TTransfer*>(user)->lastActivity = std::chrono::steady_clock::now();
    return size * count;
}

struct TEasy {
    CURL* h = curl_easy_init();
    ~TEasy() {
        if (h) curl_easy_cleanup(h);
    }
};

struct TMulti {
    CURLM* h = curl_multi_init();
    ~TMulti() {
        if (h) curl_multi_cleanup(h);
    }
};

}  // namespace

THttpResult HttpGet(const std::string& url, const THttpOptions& options, const THttpSink& sink) {
    THttpResult result;
    // The length 3 is given because a string built from the literal alone would end before its
    // zero byte. Such a byte in the address would cut short what c_str() hands to libcurl.
    if (!IsHttpAddress(url, options.HttpsOnly) || url.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        result.Status = THttpStatus::BadAddress;
        result.Error = options.HttpsOnly ? "not an https address" : "not an http or https address";
        return result;
    }
    GlobalInit();
    const int connectMs = options.ConnectTimeoutMs > 0 ? options.ConnectTimeoutMs : 30000;
    const int readMs = options.ReadTimeoutMs > 0 ? options.ReadTimeoutMs : 30000;
    const int idleMs = options.IdleIntervalMs > 0 ? options.IdleIntervalMs : 20;

    // Destroyed in reverse order, the multi handle first; the easy handle has been removed from it
    // before either exit below.
    TEasy easy;
    TMulti multi;
    if (!easy.h || !multi.h) {
        result.Error = "cannot create an HTTP transfer";
        return result;
    }
    TTransfer transfer;
    transfer.sink = &sink;
    transfer.easy = easy.h;
    transfer.maxBytes = options.MaxBytes;

    CURL* h = easy.h;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, options.HttpsOnly ? "https" : "http,https");
    // A redirect is not followed: a 302 ends as HttpError, with the 302 in HttpCode.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.CaFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options.CaFile.c_str());
    // A declared length over the limit is refused before the body comes.
    if (options.MaxBytes > 0)
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxBytes));
    // Keeps libcurl from using signals for its timeouts, which does not suit a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Limits connecting only. The loop's limit on silence runs from the start too, so with 30000
    // here and a read timeout of 5000, a connection still pending after 5 seconds ends as
    // TimedOut.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &ReadHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Mailkeep");
    // The caller's proxy or none: an empty proxy and an empty no-proxy list
    // keep the environment's settings out.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    if (!options.Proxy.Host.empty()) {
        curl_easy_setopt(h, CURLOPT_PROXY, options.Proxy.Host.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        if (options.Proxy.Port > 0) curl_easy_setopt(h, CURLOPT_PROXYPORT, static_cast<long>(options.Proxy.Port));
        if (options.Proxy.Authenticate) {
            curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, options.Proxy.Username.c_str());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, options.Proxy.Password.c_str());
        }
    } else {
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    }

    curl_multi_add_handle(multi.h, h);
    transfer.lastActivity = std::chrono::steady_clock::now();
    auto lastIdle = transfer.lastActivity;
    bool timedOut = false;
    CURLcode code = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi.h, &running);
        if (mc != CURLM_OK) {
            result.Error = curl_multi_strerror(mc);
            // The handle must leave the multi handle before the destructors clean up both.
            curl_multi_remove_handle(multi.h, h);
            return result;
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi.h, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
                code = msg->data.result;
                done = true;
            }
        }
        if (done || running == 0) break;
        // Returns early when a socket is ready, so the elapsed time, not the number of rounds,
        // decides when Idle is due.
        curl_multi_poll(multi.h, nullptr, 0, idleMs, nullptr);
        auto now = std::chrono::steady_clock::now();
        if (options.Idle && now - lastIdle >= std::chrono::milliseconds(idleMs)) {
            options.Idle();
            // Read again because Idle may take long: the next interval counts from its end, while
            // the time it took counts as silence in the check below.
            lastIdle = std::chrono::steady_clock::now();
            now = lastIdle;
        }
        if (now - transfer.lastActivity >= std::chrono::milliseconds(readMs)) {
            timedOut = true;
            break;
        }
    }
    long httpCode = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &httpCode);
    curl_multi_remove_handle(multi.h, h);
    result.HttpCode = httpCode;

    // The order matters. A timeout found by the loop leaves code at CURLE_OK, and a refusal by
    // WriteBody shows up as a plain write error, so the flags are asked before the general
    // failure.
    if (timedOut || code == CURLE_OPERATION_TIMEDOUT) {
        result.Status = THttpStatus::TimedOut;
        result.Error = "timed out";
    } else if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.Status = THttpStatus::TooLarge;
        result.Error = "the answer is larger than " + std::to_string(options.MaxBytes) + " bytes";
    } else if (transfer.sinkFailed) {
        result.Status = THttpStatus::SinkFailed;
        result.Error = "the received data could not be stored";
    } else if (code != CURLE_OK) {
        result.Status = THttpStatus::Failed;
        result.Error = curl_easy_strerror(code);
    } else if (httpCode < 200 || httpCode > 299) {
        result.Status = THttpStatus::HttpError;
        result.Error = "HTTP status " + std::to_string(httpCode);
    } else {
        result.Status = THttpStatus::Ok;
    }
    return result;
}

}  // namespace platform
