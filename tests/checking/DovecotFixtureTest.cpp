// The POP3 server fixture itself: serves the messages put into it, writes its
// session lines to its log, and sees the mailbox change on disk.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DovecotPop3.h"

using testsupport::DovecotPop3;

namespace {
// Sends the commands one by one and returns everything read until the server closes.
std::string Talk(int port, const std::vector<std::string>& commands) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string all;
    for (const auto& c : commands) {
        std::string line = c + "\r\n";
        EXPECT_EQ(send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
    }
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) all.append(buf, static_cast<size_t>(n));
    close(fd);
    return all;
}
}  // namespace

TEST(DovecotFixtureTest, ServesMessagesAndLogsTheSession) {
    DovecotPop3 server(std::vector<DovecotPop3::User>{{"alice", "secret"}});
    server.AddMessage("alice", "Subject: one\r\n\r\nfirst\r\n");
    server.AddMessage("alice", "Subject: two\n\nsecond\n");
    std::string reply = Talk(server.Port(), {"USER alice", "PASS secret", "STAT", "RETR 2", "DELE 1", "QUIT"});
    EXPECT_NE(reply.find("+OK 2 "), std::string::npos) << reply;
    EXPECT_NE(reply.find("Subject: two\r\n\r\nsecond\r\n.\r\n"), std::string::npos) << reply;
    EXPECT_TRUE(server.WaitForLog("del=1/2", 120000)) << server.Log();
    EXPECT_EQ(server.Messages("alice"), std::vector<std::string>{"Subject: two\n\nsecond\n"});
}
