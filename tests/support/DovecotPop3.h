#pragma once
// A real POP3 server for tests: dovecot with its own configuration in a
// temporary folder (passwd-file users with plain passwords, so that APOP
// works; one Maildir per user; plaintext log-on allowed on loopback), on a
// free loopback port, logging to "dovecot.log" in its folder. Started by the
// constructor, stopped and removed by the destructor.
#include <string>
#include <utility>
#include <vector>

#include "ServerProcess.h"
#include "TempFolder.h"

namespace testsupport {

class DovecotPop3 {
public:
    struct User {
        std::string name;
        std::string password;
    };

    explicit DovecotPop3(const std::vector<User>& users);
    ~DovecotPop3();
    DovecotPop3(const DovecotPop3&) = delete;
    DovecotPop3& operator=(const DovecotPop3&) = delete;

    int Port() const { return port_; }
    const std::string& Folder() const { return folder_.Path(); }

    // Puts a message into the user's mailbox as new mail (CRLF or LF line
    // ends). Messages keep the order in which they were added.
    void AddMessage(const std::string& user, const std::string& text);
    // The texts of the user's messages (LF line ends), in the order they were added.
    std::vector<std::string> Messages(const std::string& user) const;

    std::string Log() const;
    // Waits until the log holds the text (the server writes some lines after
    // the client has gone).
    bool WaitForLog(const std::string& text, int timeoutMs) const;

private:
    std::string Maildir(const std::string& user) const;

    TempFolder folder_;
    int port_ = 0;
    unsigned mailUid_ = 0, mailGid_ = 0;
    int nextMessage_ = 0;
    ServerProcess server_;  // after the folder: stopped before the folder goes
};

}  // namespace testsupport
