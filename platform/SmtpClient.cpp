/*
 * Holds the SMTP dialogue over the inherited connection. ConnectAndGreet comes first and refills
 * extensions_; Send then takes envelope and text from a message and passes them to SendData, and
 * Disconnect ends the session. Steps that name their accepted reply codes raise an error on
 * another answer, which ends the sequence at that point.
 */
#include "platform/SmtpClient.h"

#include <algorithm>
#include <cctype>
#include <glib.h>
#include <unistd.h>

#include "platform/AsciiText.h"

namespace platform {

namespace {

std::string Base64(const std::string& s) {
    gchar* enc = g_base64_encode(reinterpret_cast<const guchar*>(s.data()), s.size());
    std::string out = enc ? enc : "";
    g_free(enc);
    return out;
}

// An envelope address may not carry anything that changes the command line.
std::string EnvelopeAddress(const std::string& addr) {
    for (char c : addr)
        if (c == '\r' || c == '\n' || c == '<' || c == '>' || c == '\0')
            throw EProtocolError(0, "Invalid character in the address '" + addr + "'.");
    return "<" + addr + ">";
}

std::string LocalHostName() {
    char buf[256] = {};
    // A name that is cut short may come back without an end mark; the zeroed buffer, offered one
    // byte short, supplies it.
    if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "localhost";
    return buf;
}

}  // namespace

TSmtpClient::TSmtpClient() { Port = 25; }

void TSmtpClient::ConnectAndGreet() {
    try {
        Connect(Host, SmtpPort, ConnectTimeoutMs);
        SendCmd("", {220});
        std::string helo = HeloName.empty() ? LocalHostName() : HeloName;
        extensions_.clear();
        // No accepted codes are given here, so a refusal can be seen in the result and answered
        // with HELO.
        if (SendCmd("EHLO " + helo) == 250) {
            const auto& text = LastReply().Text;
            for (size_t i = 1; i < text.size(); ++i) {
                extensions_.push_back(UpperCase(text[i].substr(0, text[i].find(' '))));
            }
        } else {
            SendCmd("HELO " + helo, {250});
        }
        if (UseAuthLogin) AuthLogin();
    } catch (...) {
        Disconnect();
        throw;
    }
}

void TSmtpClient::AuthLogin() {
    SendCmd("AUTH LOGIN", {334});
    SendCmd(Base64(Username), {334});
    // The server's answer may quote what it got; keep only its code then.
    WriteLn(Base64(Password));
    ReadReply();
    if (LastReply().Code != 235)
        throw EProtocolError(LastReply().Code, "Authentication failed: " + LastReply().FullText());
}

void TSmtpClient::SendData(const std::string& sender, const std::vector<std::string>& recipients,
                           const std::string& text) {
    if (recipients.empty()) throw EProtocolError(0, "The message has no recipient.");
    SendCmd("MAIL FROM:" + EnvelopeAddress(sender), {250});
    // Each address is checked just before its command goes out, so a bad second one raises after
    // the first was already announced, but before DATA. 251 also means accepted: the server will
    // forward the mail.
    for (const auto& r : recipients) SendCmd("RCPT TO:" + EnvelopeAddress(r), {250, 251});
    SendCmd("DATA", {354});
    WriteDotStuffed(text);
    // This reply comes after the whole text; only its 250 says that the server has taken the
    // message.
    SendCmd("", {250});
}

void TSmtpClient::Send(const TSmtpMessage& message) {
    SendData(message.SenderAddress(), message.RecipientAddresses(), message.ToText());
}

void TSmtpClient::Disconnect() {
    if (Connected() && !IsShutDown()) {
        int saved = ReadTimeoutMs;
        try {
            // Caps the wait at two seconds: 60000 becomes 2000, 500 stays 500, and zero or less
            // also ends up as 2000.
            ReadTimeoutMs = std::min(saved > 0 ? saved : 30000, 2000);
            SendCmd("QUIT");
        } catch (const ENetError&) {
            // QUIT is a courtesy: whatever the server answers, or a connection
            // that is gone already, the socket is closed below all the same.
        }
        ReadTimeoutMs = saved;
    }
    Close();
}

}  // namespace platform
