#pragma once
// What the main window keeps of one account while it shows it: the folder
// counters (authoritative while the program runs) and the inbox file it may
// hold open. The entry with id -1 stands for all accounts and holds the sums.
#include <cstdint>
#include <memory>

#include "filtering/InboxFile.h"

class TAccountInfo {
public:
    explicit TAccountInfo(int32_t id) : Id(id) {}

    // The account's inbox, opened when it is not held; nullptr for the
    // all-accounts entry.
    TInboxFile* GetInboxFile();
    bool HasOpenInbox() const { return Inbox != nullptr; }
    // Closes a held inbox.
    void CloseInboxFile() { Inbox.reset(); }

    int32_t Id;
    // Per folder: 0 inbox, 1 deleted, 2 killed.
    TFolderCounts TotalCount{};
    TFolderCounts UnreadCount{};
    std::unique_ptr<TInboxFile> Inbox;
};
