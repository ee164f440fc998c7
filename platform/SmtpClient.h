#pragma once
// An SMTP client (RFC 5321) over the connection layer: EHLO with a fall-back
// to HELO, AUTH LOGIN, MAIL, RCPT, DATA with dot-stuffing and QUIT.
// Passwords and AUTH exchanges are never logged or put into error texts.
#include <string>
#include <vector>

#include "platform/Connection.h"
#include "platform/SmtpMessage.h"

namespace platform {

class TSmtpClient : public TMessageClient {
public:
    TSmtpClient();

    int SmtpPort = 25;        // Connect() uses Host and SmtpPort
    std::string Username;
    std::string Password;
    bool UseAuthLogin = false;  // log on with AUTH LOGIN after the greeting
    std::string HeloName;      // empty: this machine's host name

    // Connects, reads the greeting (220), says EHLO (HELO when EHLO is
    // refused) and logs on when UseAuthLogin is set. On any failure the
    // connection is closed and the error raised.
    void ConnectAndGreet();
    // AUTH LOGIN with Username and Password; raises EProtocolError.
    void AuthLogin();
    // MAIL, RCPT for every recipient, DATA and the message text. Raises
    // EProtocolError when the server refuses a step (a refused recipient
    // included), or the connection's errors.
    void Send(const TSmtpMessage& message);
    // The same with an explicit envelope and message text.
    void SendData(const std::string& sender, const std::vector<std::string>& recipients, const std::string& text);
    // QUIT when connected (its reply awaited briefly), then close. A network
    // failure on the way raises nothing.
    void Disconnect();

    // Extensions named in the EHLO reply (upper case, first word of each line).
    const std::vector<std::string>& Extensions() const { return extensions_; }

private:
    std::vector<std::string> extensions_;
};

}  // namespace platform
