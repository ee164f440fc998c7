#pragma once
// The order for one check of one account: walk the mailbox or not, clear the
// server's inbox or not, and four lists of work on single messages. Two
// requests for one account merge; no list ever holds two equal entries.
#include <cstdint>
#include <string>
#include <vector>

namespace checking {

// A message to delete on the server.
class TKillMessagePara {
public:
    TKillMessagePara() = default;
    TKillMessagePara(std::string uidl, int32_t inboxPosition, uint8_t action, uint16_t recipientMask);
    // Search key: the UIDL alone.
    explicit TKillMessagePara(const char* uidl);

    // Same entry for the request's lists: equal UIDLs, byte for byte.
    bool SameEntry(const TKillMessagePara& other) const { return uidl == other.uidl; }
    bool operator==(const TKillMessagePara&) const = default;

    std::string uidl;
    int32_t inboxPosition = -1;  // record in the account's inbox file; -1 none
    uint8_t action = 0;          // 3 kill, 4 kill after complaining, 5 kill after an error message
    uint16_t recipientMask = 0;  // complain-to bits for action 4
};

// A complaint or error mail to send about a stored message.
class TSendComplaintMessagePara {
public:
    // Same entry: equal position, recipient and template ignoring case; the
    // kind (complaint or error) takes no part.
    bool SameEntry(const TSendComplaintMessagePara& other) const;
    bool operator==(const TSendComplaintMessagePara&) const = default;

    uint8_t isError = 0;
    int32_t inboxPosition = -1;
    std::string recipient;
    std::string templatePath;
};

// A stored message to forward.
class TForwardMessagePara {
public:
    // Same entry: equal position, To and Cc ignoring case, equal flags.
    bool SameEntry(const TForwardMessagePara& other) const;
    bool operator==(const TForwardMessagePara&) const = default;

    int32_t inboxPosition = -1;
    std::string to;
    std::string cc;
    uint8_t withAttachments = 0;
    uint8_t asReport = 0;
    uint8_t useRelay = 0;
};

// A message to download again.
class TRetrieveMessagePara {
public:
    TRetrieveMessagePara() = default;
    TRetrieveMessagePara(std::string uidl, int32_t inboxPosition, uint8_t mode, int32_t lines);
    explicit TRetrieveMessagePara(const char* uidl);

    bool SameEntry(const TRetrieveMessagePara& other) const { return uidl == other.uidl; }
    bool operator==(const TRetrieveMessagePara&) const = default;

    std::string uidl;
    int32_t inboxPosition = -1;  // the stored record the new copy replaces
    uint8_t mode = 0;            // 0 whole up to the size limit, 1 header and lines, 2 header, 3 whole
    int32_t lines = 0;           // body lines for mode 1
};

// What a request announces, in order of precedence.
enum class TCheckKind { Forward, Complaint, ClearInbox, Kill, Check };

class TCheckAccountParas {
public:
    TCheckAccountParas(int32_t accountId, bool checkMail, bool clearInbox);
    TCheckAccountParas(const TCheckAccountParas& other);
    TCheckAccountParas& operator=(const TCheckAccountParas& other) = default;
    ~TCheckAccountParas() = default;

    bool HasKillMessages() const { return !killMessages.empty(); }
    bool HasSendComplaintMessages() const { return !complaintMessages.empty(); }
    bool HasForwardMessages() const { return !forwardMessages.empty(); }
    bool HasRetrieveMessages() const { return !retrieveMessages.empty(); }

    // Each appends a copy unless an equal entry is listed already.
    void AddKillMessage(const TKillMessagePara& entry);
    void AddSendComplaintMessage(const TSendComplaintMessagePara& entry);
    void AddForwardMessage(const TForwardMessagePara& entry);
    void AddRetrieveMessage(const TRetrieveMessagePara& entry);

    // The entry's action with its position and mask; -1, -1 and 0 when absent.
    int FindKillMessage(const std::string& uidl, int32_t& inboxPosition, uint16_t& recipientMask) const;
    void RemoveKillMessage(const std::string& uidl);
    // True with the entry's values; false, -1, 255 and -1 when absent.
    bool FindRetrieveMessage(const std::string& uidl, int32_t& inboxPosition, uint8_t& mode, int32_t& lines) const;

    // Absorbs another request for the same account: flags are only ever set,
    // entries already present keep their first values.
    void Merge(const TCheckAccountParas& other);

    TCheckKind Kind() const;
    // No work on single messages and no clearing: at most a plain check.
    bool IsPlain() const;

    bool operator==(const TCheckAccountParas&) const = default;

    int32_t accountId;
    uint8_t checkMail;
    uint8_t clearInbox;
    std::vector<TKillMessagePara> killMessages;
    std::vector<TSendComplaintMessagePara> complaintMessages;
    std::vector<TForwardMessagePara> forwardMessages;
    std::vector<TRetrieveMessagePara> retrieveMessages;
};

}  // namespace checking
