#pragma once
// The POP3 client of a check (RFC 1939): connect and log on as separate
// steps (USER/PASS or APOP), CAPA, STAT, UIDL (all or one), LIST (all or
// one), RETR, TOP with a line count, DELE and QUIT.
//
// With a server that offers PIPELINING (RFC 2449), retrievals can be sent
// ahead (Prefetch) and their answers are read in order when Retrieve asks for
// the same command; any other command first reads the answers still on
// their way and keeps them until their Retrieve. One instance per check, used by one thread; the
// check manager may shut its connection down from outside.
//
// Everything the server sends is untrusted: replies are bounded lines,
// listings and messages are bounded in size, and a UIDL listing can be
// checked against the STAT count before message numbers are trusted.
// Passwords and APOP digests are sent, never kept in an error text.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "checking/ParseAhead.h"
#include "platform/Connection.h"
#include "platform/MailMessage.h"

namespace checking {

// A reply text that should have been a number is not one.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The log-on error of APOP asked of a server whose greeting has no time stamp.
inline constexpr const char* kNoApopTimestamp = "Server do not support APOP (no timestamp)";

class TIdPOP3 : public platform::TMessageClient {
public:
    // Reply codes that ReadReply maps the status tokens to.
    static constexpr int OK = 1;   // "+OK"
    static constexpr int ERR = 2;  // "-ERR"

    TIdPOP3();
    ~TIdPOP3() override = default;

    // Settings, read when connecting and logging on.
    bool APOP = false;
    std::string Username;
    std::string Password;
    // Largest message (RETR or TOP) and UIDL listing read; a longer one is a
    // failed read that drops the connection.
    size_t MaxMessageSize = 256u * 1024 * 1024;
    size_t MaxListingSize = 64u * 1024 * 1024;

    // Connects and reads the greeting ("+OK" required). On any failure the
    // connection is closed and the error raised again.
    void ConnectOnly(int timeoutMs);
    // APOP, or USER then PASS; must follow ConnectOnly. On any failure the
    // connection is closed and the error raised again.
    // withListings: CAPA is asked first, and a server that offers PIPELINING
    // is sent STAT and UIDL in the same write as the log-on (Pipelining()
    // then holds; GetMessageCount and GetUidlList read their answers).
    void Login(bool withListings = false);
    void ConnectAndLogin(int timeoutMs);

    // CAPA: true on "+OK" (the capabilities are then known), false on "-ERR".
    bool ReadCapabilities();
    // Whether the last CAPA offered PIPELINING.
    bool Pipelining() const { return pipelining_; }

    // STAT: the message count. Raises EProtocolError on "-ERR" and
    // EConvertError when the count is not a number.
    int GetMessageCount();
    // UIDL: on "+OK" appends the listing's lines ("number uidl") and gives
    // true; on "-ERR" gives false and leaves the list alone.
    bool GetUidlList(std::vector<std::string>& list);
    // The same, but a listing that does not match the message count (not
    // exactly one line for each of the messages 1..count, with a UIDL of
    // 1 to 70 visible characters) is dropped: false, list untouched.
    bool GetUidlList(std::vector<std::string>& list, int messageCount);
    // UIDL n: the message's UIDL; empty on "-ERR".
    void GetMessageUidl(int number, std::string& uidl);
    // LIST n: the size in bytes; -1 when the reply holds no number. Raises on "-ERR".
    int GetMessageSize(int number);
    // LIST: on "+OK" the size of each listed message by its number (a line
    // without a valid number and size is left out; the first line of a
    // number counts) and true; on "-ERR" false, sizes untouched.
    bool GetSizeList(std::unordered_map<int, int>& sizes);
    // RETR n / TOP n lines: on "+OK" reads the message text (header, blank
    // line, body; CR LF line ends, dot-stuffing undone) and gives true;
    // "-ERR" gives false. A transport error, a time-out (also a server that
    // sends the text too slowly, see TConnection) or an oversized message
    // while reading raises after the connection was closed: a message is
    // never handed on incomplete.
    bool RetrieveMessage(int number, std::string& message);
    bool RetrieveTop(int number, int lines, std::string& message);
    // The same, read into the message model: the message is cleared first and,
    // after "+OK", parsed from the complete text. Decoding problems are not
    // errors: the message keeps what could be read.
    bool RetrieveMessage(int number, platform::TMailMessage& message);
    bool RetrieveTop(int number, int lines, platform::TMailMessage& message);
    // The same for a command made by RetrCommand or TopCommand. When that
    // command was sent ahead, its answer is the one read (the answers of
    // commands sent ahead of it that nobody asked for are dropped).
    bool Retrieve(const std::string& command, std::string& message);
    // The same, parsed into the message model (cleared first). What the
    // parse raises is not raised but given in parseFailure (the message then
    // holds what it holds). Answers of retrievals sent ahead with
    // mayReadAhead are read on from here, a couple ahead, and parsed on a
    // thread of their own while the caller goes on with this one.
    // prepared: what the parsing thread worked out beside the message (see
    // SetPrepare); empty for a message parsed here.
    bool RetrieveParsed(const std::string& command, platform::TMailMessage& message, TPreparedMessage& prepared,
                        std::exception_ptr& parseFailure);
    // What is worked out of a message parsed ahead, on its parsing thread.
    void SetPrepare(TParseAhead::TPrepare prepare) { parsed_.SetPrepare(std::move(prepare)); }
    static std::string RetrCommand(int number);
    static std::string TopCommand(int number, int lines);

    // STAT and UIDL written at once to a server that offered PIPELINING
    // (nothing otherwise): GetMessageCount and GetUidlList then read their
    // answers. Answers not asked for are read
    // and dropped before the next other command.
    void SendListingsAhead();

    // Sends a retrieval command without waiting for its answer; only when
    // the server offered PIPELINING (otherwise nothing is sent).
    void Prefetch(const std::string& command);
    // The same for several commands, written together in one write.
    // mayReadAhead (empty, or one flag for each command): the answers that
    // RetrieveParsed may read before they are asked for (a small message's:
    // one read early is held beside the one being judged); such commands are
    // to be asked for with RetrieveParsed.
    void Prefetch(const std::vector<std::string>& commands, const std::vector<bool>& mayReadAhead = {});
    // Retrievals sent ahead whose answers Retrieve has not handed out yet.
    size_t PrefetchedCount() const { return pending_.size() + ready_.size(); }
    // Whether the caller's walk can go on: connected, or the connection was
    // lost while answers were read ahead of the walk and the walk has not met
    // that yet (it still gets the answers read before, then the failure, as
    // if nothing had been read ahead).
    bool WalkCanGoOn() const { return Connected() || !ready_.empty() || lostAhead_; }
    // DELE n: raises on "-ERR". The server removes the message only when the
    // session ends with a QUIT that it acknowledges.
    bool DeleteMessage(int number);
    // DELE n without waiting for its answer, on a server that offered
    // PIPELINING; false (nothing sent) otherwise. On a connection that is
    // gone it is answered as not deleted. The answer is read in turn
    // with those of the retrievals sent ahead and handed out by
    // TakeDeleteAnswers. A DELE that could not be written, or whose answer
    // the failed connection never brought, is answered as not deleted.
    bool DeleteAhead(int number);
    struct TDeleteAnswer {
        int number = 0;
        bool deleted = false;
    };
    // The answers of the DELEs sent ahead that were read so far, oldest first.
    std::vector<TDeleteAnswer> TakeDeleteAnswers();
    // Reads every answer still on its way (retrievals and DELEs sent ahead).
    void ReadAnswersAhead() { SettlePending(); }
    // Sends QUIT when connected and reads its reply; closes the connection in
    // every case and never raises. True only when QUIT got "+OK": otherwise
    // the server committed none of this session's deletions.
    bool Disconnect();
    // DELEs sent since the connect, whatever their answers: a QUIT may
    // carry out one whose answer was lost or unreadable.
    int DeletedInSession() const { return deletedInSession_; }

    // Reads one status line: "+OK" gives 1, "-ERR" 2 (any case); anything
    // else raises "Unrecognized POP3 Response Header:".
    int ReadReply() override;

private:
    // An answer to a retrieval sent ahead, read before its Retrieve.
    struct TPrefetched {
        std::string command;
        bool ok = false;
        std::string text;
        std::exception_ptr error;
        bool parsing = false;  // the text went to parsed_
        size_t length = 0;     // and was this long
        uint64_t index = 0;    // which answer read it was
    };
    // Reads the answers of retrievals sent ahead that may be read early,
    // while fewer than a few are being parsed, and hands their texts over.
    void ReadAhead();
    // Forgets the answers read and not handed out yet.
    void ClearReady();
    bool ReadRetrieval(std::string& message);
    // Reads the answer of the oldest command sent ahead into ready_ (a
    // retrieval) or deleteAnswers_ (a DELE).
    void ReadOnePending();
    // After a failed read: the commands still on their way get no answer.
    void DropPending(uint64_t index);
    // The walk has come to the answer read as index (all: to every one read).
    void Reached(uint64_t index);
    // A read ahead of the walk found the connection gone.
    void LostAhead();
    // The command's answer: read only, when it was sent ahead with the listings.
    int Ask(const std::string& command, std::initializer_list<int> allowed = {});
    void DropListingsAhead();
    // Reads every answer still on its way, so that the next command's answer
    // comes next. Listings sent ahead are always read before anything sent
    // after them is written or read.
    void SettlePending();
    bool Retrieve(const std::string& command, platform::TMailMessage& message);
    // Runs read (a multi-line capture) bounded by limit; closes the connection when that fails.
    template <class Read> void ReadMultiLine(size_t limit, Read&& read);
    // Closes after a failed step: QUIT first when the server still answers.
    void CloseAfterFailure(bool transportFailed);
    void DoLogin(bool withListings);

    std::string greeting_;
    int deletedInSession_ = 0;
    bool pipelining_ = false;
    std::deque<std::string> pending_;   // sent ahead, answer not read yet
    std::deque<TPrefetched> ready_;     // sent ahead, answer read
    std::unordered_set<std::string> readAhead_;  // sent ahead, may be read before it is asked for
    TParseAhead parsed_;
    bool lostAhead_ = false;  // see WalkCanGoOn
    uint64_t lostAt_ = 0;     // the answer whose read met the loss
    // With the number of the answer read that brought it: a DELE's answer
    // read ahead of the walk is handed out once the walk has come that far.
    std::deque<std::pair<TDeleteAnswer, uint64_t>> deleteAnswers_;
    uint64_t answersRead_ = 0;  // answers read on this connection
    uint64_t reached_ = 0;      // the last of them the walk has come to
    std::deque<std::string> listingsAhead_;  // the log-on's verbs, STAT, UIDL sent ahead, answer not read
};

// A UIDL as the standard allows it: 1 to 70 visible characters.
bool IsValidUidl(std::string_view uidl);
// The APOP digest: MD5 over the time stamp and the password, in lower-case hex.
std::string ApopDigest(const std::string& timestamp, const std::string& password);
// The "<...>" time stamp of a greeting; empty when it has none.
std::string ApopTimestamp(const std::string& greeting);

}  // namespace checking
