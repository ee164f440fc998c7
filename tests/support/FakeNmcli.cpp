/*
 * Puts a shell script called nmcli first on PATH, so that a program under test runs it in place of
 * the real client. The script and the object share one state folder, which the script finds
 * through FAKE_NMCLI_DIR: Put, Remove and SetOnline write there what the next call will answer,
 * and Calls reads back what was asked. Both variables belong to the whole process and the
 * destructor clears the folder's, so use one object at a time.
 */
#include "FakeNmcli.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace testsupport {

namespace {
// IFS changes in a subshell only, since the patterns below need "$*" joined by spaces. In "-w 30
// connection up id Home passwd-file F", $6 is Home and $8 is F, copied so that a test can read the
// secrets after the caller has deleted them.
const char* const kScript = R"(#!/bin/sh
d="$FAKE_NMCLI_DIR"
( IFS='|'; echo "$*" ) >> "$d/calls"
[ -e "$d/notrunning" ] && { echo "Error: NetworkManager is not running." >&2; exit 8; }
case "$*" in
  "-t -f RUNNING general") echo running ;;
  "-t networking connectivity")
    while [ -e "$d/hold-connectivity" ]; do sleep 0.02; done
    cat "$d/connectivity" ;;
  "-t -f STATE general") cat "$d/state" ;;
  "-t -f NAME,TYPE connection show") cat "$d/list" 2>/dev/null ;;
  "-t -f NAME connection show --active") cat "$d/active" 2>/dev/null ;;
  "--show-secrets -t connection show id "*)
    f="$d/profile-$6"; [ -e "$f" ] || { echo "Error: no such connection" >&2; exit 10; }
    cat "$f" ;;
  "-w "*" connection up id "*)
    while [ -e "$d/hold-up" ]; do sleep 0.02; done
    [ -e "$d/fail-up" ] && { echo "Error: activation failed" >&2; exit 4; }
    [ "$7" = passwd-file ] && cp "$8" "$d/secrets-seen"
    echo "$6" >> "$d/active" ;;
  "connection down id "*)
    [ -e "$d/fail-down" ] && exit 10
    grep -vxF "$4" "$d/active" > "$d/active.new"; mv "$d/active.new" "$d/active" ;;
  *) echo "unexpected call" >&2; exit 2 ;;
esac
)";
}  // namespace

FakeNmcli::FakeNmcli() {
    oldPath_ = getenv("PATH") ? getenv("PATH") : "";
    std::string script = bin_ / "nmcli";
    WriteWholeFile(script, kScript);
    chmod(script.c_str(), 0755);
    // The old PATH stays behind ours: the script itself needs cat, cp, grep and mv.
    setenv("PATH", (bin_.Path() + ":" + oldPath_).c_str(), 1);
    setenv("FAKE_NMCLI_DIR", state_.Path().c_str(), 1);
    SetOnline(true);
    Put("list", "");
}

FakeNmcli::~FakeNmcli() {
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("FAKE_NMCLI_DIR");
}

void FakeNmcli::Put(const std::string& name, const std::string& text) { WriteWholeFile(state_ / name, text); }

void FakeNmcli::Remove(const std::string& name) { std::remove((state_ / name).c_str()); }

std::string FakeNmcli::Calls() const { return FileExists(state_ / "calls") ? ReadWholeFile(state_ / "calls") : ""; }

void FakeNmcli::SetOnline(bool online) {
    Put("connectivity", online ? "full\n" : "none\n");
    Put("state", online ? "connected\n" : "disconnected\n");
}

void FakeNmcli::AddProfile(const std::string& name, const std::string& user, const std::string& password) {
    // Put replaces the whole file, so list_ gathers the profiles; a "list" put by hand is lost at
    // the next AddProfile.
    list_ += name + ":pppoe\n";
    Put("list", list_);
    Put("profile-" + name, "connection.id:" + name + "\nconnection.type:pppoe\npppoe.username:" + user +
                               "\npppoe.password:" + password + "\n");
}

}  // namespace testsupport
