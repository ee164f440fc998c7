// Downloads through the settings' proxy into files, on the main thread and on
// others, against real servers on loopback.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <thread>

#include "CursorHooks.h"
#include "HttpServer.h"
#include "ProgramFolder.h"
#include "TempFolder.h"
#include "platform/Hooks.h"
#include "records/Global.h"
#include "records/HttpDownload.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"

using records::ApplyProxySettings;
using records::EFCreateError;
using records::HttpDownload;
using records::HttpDownloadTimeoutMs;
using records::TSettings;

using testsupport::HttpProxy;
using testsupport::HttpServer;
using testsupport::ReadWholeFile;
using testsupport::StallingHttpServer;
using testsupport::TempFolder;
using testsupport::WriteWholeFile;

namespace {

using testsupport::CursorHooks;

class HttpDownloadTest : public ::testing::Test {
protected:
    // The hooks are registered by address, so TearDown takes them out before the fixture, and
    // hooks_ with it, is destroyed.
    void SetUp() override { platform::SetUiHooks(&hooks_); }
    void TearDown() override { platform::SetUiHooks(nullptr); }

    testsupport::ProgramFolder dir_;
    CursorHooks hooks_;
};

}  // namespace

TEST_F(HttpDownloadTest, DirectAndThroughTheConfiguredProxy) {
    HttpServer server;
    ASSERT_TRUE(server.Ok());
    server.AddFile("luinfo.txt", "Version=2.1\r\n");
    std::string target = dir_ / "luinfo.tmp";
    // Much longer than the 13-byte reply, so leftovers of the old content would show up in the
    // comparison.
    WriteWholeFile(target, std::string(1000, 'x'));

    EXPECT_TRUE(HttpDownload(server.Url("luinfo.txt"), target));
    EXPECT_EQ(ReadWholeFile(target), "Version=2.1\r\n") << "an existing file is emptied first";

    HttpProxy proxy("alice", "s3cret");
    ASSERT_TRUE(proxy.Ok());
    {
        // HttpDownload takes no settings argument; it has to pick up the stored values itself once
        // this object is gone.
        TSettings s;
        s.SetUseProxy(true);
        s.SetProxyServer("127.0.0.1");
        s.SetProxyPort(proxy.Port());
        s.SetProxyAuthentication(false);
        s.SetProxyUsername("alice");
        s.SetProxyPassword("s3cret");
    }
    // Authentication off: the proxy refuses.
    EXPECT_FALSE(HttpDownload(server.Url("luinfo.txt"), target));
    {
        // Changes one value; server, port, name and password must carry over from the earlier
        // object.
        TSettings s;
        s.SetProxyAuthentication(true);
    }
    EXPECT_TRUE(HttpDownload(server.Url("luinfo.txt"), target));
    EXPECT_EQ(ReadWholeFile(target), "Version=2.1\r\n");
    auto requests = proxy.Requests();
    // The direct download never reached the proxy, and neither proxied one was repeated. The
    // second succeeds at its first request, so the credentials are sent at once instead of after a
    // 407.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].status, 407);
    EXPECT_EQ(requests[1].status, 200);
    EXPECT_EQ(requests[1].authorization, "Basic YWxpY2U6czNjcmV0");
    // Credentials belong in the header, not in the requested address.
    EXPECT_EQ(requests[1].line.find("alice"), std::string::npos);

    platform::THttpOptions options;
    ApplyProxySettings(options);
    EXPECT_EQ(options.Proxy.Host, "127.0.0.1");
    EXPECT_EQ(options.Proxy.Port, proxy.Port());
    EXPECT_TRUE(options.Proxy.Authenticate);
    EXPECT_EQ(options.Proxy.Password, "s3cret");
    {
        TSettings s;
        // Host, port and password stay stored; switching the proxy off must be enough to leave the
        // options empty.
        s.SetUseProxy(false);
    }
    platform::THttpOptions none;
    ApplyProxySettings(none);
    EXPECT_TRUE(none.Proxy.Host.empty());
    EXPECT_FALSE(none.Proxy.Authenticate);
}

TEST_F(HttpDownloadTest, FailuresGiveFalseAndAnUncreatableFileRaises) {
    HttpServer server;
    ASSERT_TRUE(server.Ok());
    std::string target = dir_ / "missing.tmp";
    EXPECT_FALSE(HttpDownload(server.Url("missing.txt"), target));
    // The target is created before the outcome of the request is known, hence an empty file here.
    EXPECT_TRUE(testsupport::FileExists(target)) << "the file stays after a failure";
    EXPECT_EQ(ReadWholeFile(target), "");

    // Nothing listens on this port, so a refused connection is covered as well as an error reply.
    int freePort = testsupport::FreeLoopbackPort();
    EXPECT_FALSE(HttpDownload("http://127.0.0.1:" + std::to_string(freePort) + "/x", target));

    // The address is missing too, yet the result is an exception and not false: failing to create
    // the file takes precedence. The cast discards the unused result.
    EXPECT_THROW(static_cast<void>(HttpDownload(server.Url("missing.txt"), dir_ / "no/such/folder/file")), EFCreateError);
    // Holds after the exception as well as after the plain failures.
    EXPECT_EQ(hooks_.depth, 0) << "the busy cursor is balanced after every call";
}

TEST_F(HttpDownloadTest, MainThreadKeepsEventsFlowingAndOthersUseTheShortTimeOut) {
    EXPECT_EQ(HttpDownloadTimeoutMs(), 60000);
    int other = 0;
    // The join comes before other is read, so the value is complete and the two threads don't
    // race.
    std::thread([&] { other = HttpDownloadTimeoutMs(); }).join();
    EXPECT_EQ(other, 10000);

    StallingHttpServer slow("HTTP/1.0 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello", 400);
    bool fired = false;
    // Starts at -1 so that a timer that never ran can't be mistaken for one that saw no busy
    // cursor.
    int depthDuringTimer = -1;
    // The test runs no event loop of its own, so this can fire before the checks only if
    // HttpDownload processes events while it waits.
    QTimer::singleShot(50, [&] {
        fired = true;
        depthDuringTimer = hooks_.depth;
    });
    std::string target = dir_ / "slow.tmp";
    EXPECT_TRUE(HttpDownload(slow.Url(), target));
    EXPECT_TRUE(fired) << "a timer ran while the main thread waited for the server";
    EXPECT_EQ(depthDuringTimer, 1) << "the busy cursor shows meanwhile";
    EXPECT_EQ(hooks_.depth, 0);
    EXPECT_EQ(ReadWholeFile(target), "hello");

    // Another thread: no cursor.
    HttpServer server;
    ASSERT_TRUE(server.Ok());
    server.AddFile("a.txt", "abc");
    // The main-thread download above has already shown the cursor, so the count is compared with
    // its present value, not with zero.
    int shownBefore = hooks_.shown;
    bool ok = false;
    std::thread([&] { ok = HttpDownload(server.Url("a.txt"), dir_ / "a.tmp"); }).join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(hooks_.shown, shownBefore);
    EXPECT_EQ(ReadWholeFile(dir_ / "a.tmp"), "abc");
}
