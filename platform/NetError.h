#pragma once
// The errors of the connection layer and the protocols above it.
#include <stdexcept>
#include <string>

namespace platform {

// Base of every error of the connection layer.
class ENetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The host cannot be resolved, the connection is refused, a socket call failed.
class ESocketError : public ENetError {
public:
    ESocketError(const std::string& msg, int code = 0) : ENetError(msg), code_(code) {}
    int ErrorCode() const { return code_; }

private:
    int code_;
};
// The connect or a wait for data took longer than its time-out.
class ETimeoutError : public ENetError {
public:
    using ENetError::ENetError;
};
// The peer closed the connection, or the call needs a connection and there is none.
class EConnectionClosed : public ENetError {
public:
    using ENetError::ENetError;
};
// Another thread shut the connection down.
class EConnectionShutdown : public ENetError {
public:
    using ENetError::ENetError;
};
// A line or a multi-line response exceeded its limit; the connection is closed.
class EResponseTooLong : public ENetError {
public:
    using ENetError::ENetError;
};
// A command line that would not reach the server as one command (it holds
// a CR, an LF or a NUL): nothing was sent.
class EInvalidCommand : public ENetError {
public:
    using ENetError::ENetError;
};
// A reply whose code the command does not allow; the message is the reply text.
class EProtocolError : public ENetError {
public:
    EProtocolError(int code, const std::string& text) : ENetError(text), code_(code) {}
    int ReplyCode() const { return code_; }

private:
    int code_;
};

// The SOCKS proxy refused, failed or spoke something else than SOCKS.
class ESocksError : public ENetError {
public:
    using ENetError::ENetError;
};

}  // namespace platform
