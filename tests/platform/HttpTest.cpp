// HTTP GET against real servers on loopback: python's http.server, a
// forwarding proxy with and without authentication, and a server that stalls.
#include <gtest/gtest.h>

#include <chrono>

#include "HttpServer.h"
#include "platform/Http.h"

using namespace platform;
using testsupport::HttpProxy;
using testsupport::HttpServer;
using testsupport::StallingHttpServer;

namespace {

THttpResult Get(const std::string& url, const THttpOptions& options, std::string& body) {
    body.clear();
    return HttpGet(url, options, [&body](const char* data, size_t size) {
        body.append(data, size);
        return true;
    });
}

THttpOptions Quick() {
    THttpOptions o;
    o.ConnectTimeoutMs = 3000;
    o.ReadTimeoutMs = 3000;
    return o;
}

}  // namespace

TEST(HttpGet, DirectDownloadAndHttpErrors) {
    HttpServer server;
    ASSERT_TRUE(server.Ok());
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    server.AddFile("luinfo.txt", "Version=2.1\r\nDate=20040506\r\n");
    server.AddFile("big.dat", big);

    std::string body;
    THttpResult r = Get(server.Url("luinfo.txt"), Quick(), body);
    EXPECT_TRUE(r.Ok()) << r.Error;
    EXPECT_EQ(r.HttpCode, 200);
    EXPECT_EQ(body, "Version=2.1\r\nDate=20040506\r\n");

    r = Get(server.Url("big.dat"), Quick(), body);
    EXPECT_TRUE(r.Ok()) << r.Error;
    EXPECT_EQ(body, big) << "binary bodies arrive whole and unchanged";

    r = Get(server.Url("missing.txt"), Quick(), body);
    EXPECT_EQ(r.Status, THttpStatus::HttpError);
    EXPECT_EQ(r.HttpCode, 404);
    EXPECT_EQ(body, "") << "an error page is not handed on as data";

    // A redirection is not success and is not followed.
    StallingHttpServer redirect("HTTP/1.0 302 Found\r\nLocation: " + server.Url("luinfo.txt") +
                                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    r = Get(redirect.Url(), Quick(), body);
    EXPECT_EQ(r.Status, THttpStatus::HttpError);
    EXPECT_EQ(r.HttpCode, 302);
}

TEST(HttpGet, HttpsOnlyAndASizeLimit) {
    HttpServer server;
    ASSERT_TRUE(server.Ok());
    server.AddFile("ten.txt", "0123456789");
    THttpOptions o = Quick();
    o.MaxBytes = 9;
    std::string body;
    EXPECT_EQ(Get(server.Url("ten.txt"), o, body).Status, THttpStatus::TooLarge) << "a declared length";
    // Without a declared length the body is cut as soon as it passes the limit.
    StallingHttpServer endless("HTTP/1.0 200 OK\r\n\r\n" + std::string(100000, 'x'));
    o.MaxBytes = 50000;
    EXPECT_EQ(Get(endless.Url(), o, body).Status, THttpStatus::TooLarge);
    EXPECT_LE(body.size(), 50000u);
    o.MaxBytes = 10;
    EXPECT_TRUE(Get(server.Url("ten.txt"), o, body).Ok());

    o.HttpsOnly = true;
    EXPECT_EQ(Get(server.Url("ten.txt"), o, body).Status, THttpStatus::BadAddress);
}

TEST(HttpGet, ThroughProxyWithCredentialsOutsideTheAddress) {
    HttpServer server;
    ASSERT_TRUE(server.Ok());
    server.AddFile("fduinfo.txt", "Serial=2004050601\r\n");

    {
        HttpProxy proxy;
        ASSERT_TRUE(proxy.Ok());
        THttpOptions o = Quick();
        o.Proxy.Host = "127.0.0.1";
        o.Proxy.Port = proxy.Port();
        std::string body;
        THttpResult r = Get(server.Url("fduinfo.txt"), o, body);
        EXPECT_TRUE(r.Ok()) << r.Error;
        EXPECT_EQ(body, "Serial=2004050601\r\n");
        auto requests = proxy.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].line, "GET " + server.Url("fduinfo.txt") + " HTTP/1.1");
        EXPECT_EQ(requests[0].authorization, "");
    }

    HttpProxy proxy("proxyuser", "p@ss:word/%");
    ASSERT_TRUE(proxy.Ok());
    THttpOptions o = Quick();
    o.Proxy.Host = "127.0.0.1";
    o.Proxy.Port = proxy.Port();
    o.Proxy.Authenticate = true;
    o.Proxy.Username = "proxyuser";
    o.Proxy.Password = "p@ss:word/%";
    std::string body;
    THttpResult r = Get(server.Url("fduinfo.txt"), o, body);
    EXPECT_TRUE(r.Ok()) << r.Error;
    EXPECT_EQ(body, "Serial=2004050601\r\n");

    o.Proxy.Password = "wrong";
    r = Get(server.Url("fduinfo.txt"), o, body);
    EXPECT_EQ(r.Status, THttpStatus::HttpError);
    EXPECT_EQ(r.HttpCode, 407);

    o.Proxy.Authenticate = false;
    r = Get(server.Url("fduinfo.txt"), o, body);
    EXPECT_EQ(r.HttpCode, 407);

    auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // Basic credentials of "proxyuser:p@ss:word/%", sent as a header only.
    EXPECT_EQ(requests[0].authorization, "Basic cHJveHl1c2VyOnBAc3M6d29yZC8l");
    EXPECT_EQ(requests[0].status, 200);
    for (const auto& q : requests) {
        EXPECT_EQ(q.line.find("proxyuser"), std::string::npos) << q.line;
        EXPECT_EQ(q.line.find("p@ss"), std::string::npos) << q.line;
    }
    EXPECT_EQ(requests[2].authorization, "");
}

TEST(HttpGet, IdleTimeOutsAndFailures) {
    using clock = std::chrono::steady_clock;
    std::string body;
    THttpOptions o;
    o.ConnectTimeoutMs = 2000;
    o.ReadTimeoutMs = 400;

    // No answer at all.
    StallingHttpServer silent;
    auto start = clock::now();
    THttpResult r = Get(silent.Url(), o, body);
    auto took = clock::now() - start;
    EXPECT_EQ(r.Status, THttpStatus::TimedOut);
    EXPECT_GE(took, std::chrono::milliseconds(350));
    EXPECT_LT(took, std::chrono::milliseconds(2500));

    // The head and part of the body, then nothing.
    StallingHttpServer partial("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nfirst part");
    r = Get(partial.Url(), o, body);
    EXPECT_EQ(r.Status, THttpStatus::TimedOut);
    EXPECT_EQ(body, "first part");

    // An answer that comes late but within the idle time-out is fine.
    StallingHttpServer slow("HTTP/1.0 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok", 200);
    o.ReadTimeoutMs = 10000;
    r = Get(slow.Url(), o, body);
    EXPECT_TRUE(r.Ok()) << r.Error;
    EXPECT_EQ(body, "ok");

    // Nothing listens.
    int port = testsupport::FreeLoopbackPort();
    r = Get("http://127.0.0.1:" + std::to_string(port) + "/x", o, body);
    EXPECT_EQ(r.Status, THttpStatus::Failed);

    // Only http and https addresses are fetched.
    for (const char* bad : {"file:///etc/passwd", "ftp://127.0.0.1/x", "", "http://", "127.0.0.1/x"}) {
        EXPECT_EQ(HttpGet(bad, o, {}).Status, THttpStatus::BadAddress) << bad;
    }
}

TEST(HttpGet, SinkRefusalAndIdleCalls) {
    HttpServer server;
    ASSERT_TRUE(server.Ok());
    server.AddFile("a.txt", "abc");
    THttpResult r = HttpGet(server.Url("a.txt"), Quick(), [](const char*, size_t) { return false; });
    EXPECT_EQ(r.Status, THttpStatus::SinkFailed);

    // The idle call runs while the transfer waits for a slow server, which
    // answers once it has run five times.
    StallingHttpServer slow("HTTP/1.0 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok", 120000);
    THttpOptions o = Quick();
    o.ReadTimeoutMs = 120000;
    int idleCalls = 0;
    o.Idle = [&] {
        if (++idleCalls == 5) slow.Release();
    };
    std::string body;
    r = Get(slow.Url(), o, body);
    EXPECT_TRUE(r.Ok()) << r.Error;
    EXPECT_GE(idleCalls, 5);
}
