#pragma once
// A stand-in for NetworkManager's command-line client on PATH for the life of
// the object: it answers from files in its state folder ("connectivity",
// "state", "list", "active", "profile-<name>"; "fail-up", "fail-down" and
// "notrunning" make those steps fail; "connection up" waits while "hold-up" is there) and logs every call, its arguments
// joined by "|", to "calls". Starts online with no dial-up profiles.
#include <string>

#include "TempFolder.h"

namespace testsupport {

class FakeNmcli {
public:
    FakeNmcli();
    ~FakeNmcli();
    FakeNmcli(const FakeNmcli&) = delete;
    FakeNmcli& operator=(const FakeNmcli&) = delete;

    void Put(const std::string& name, const std::string& text);
    void Remove(const std::string& name);
    std::string Calls() const;
    void SetOnline(bool online);
    // Adds a dial-up profile (pppoe) with stored credentials.
    void AddProfile(const std::string& name, const std::string& user, const std::string& password);
    const std::string& StateFolder() const { return state_.Path(); }

private:
    TempFolder bin_, state_;
    std::string oldPath_;
    std::string list_;
};

}  // namespace testsupport
