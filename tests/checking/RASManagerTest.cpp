/*
 * Runs TRASManager against a fake nmcli whose answers are files in a state folder. A test puts a
 * file there, calls the manager and checks the result, and where the command itself matters it
 * also looks through the recorded calls. The fixture starts with one wired, one wireless and two
 * dial-up connections, and a test replaces only the answers it is about. Files may change while a
 * manager lives, since the next call is expected to see the new answer.
 */
#include "checking/RASManager.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "FakeNmcli.h"
#include "TempFolder.h"

using namespace checking;
using testsupport::ReadWholeFile;
using testsupport::TempFolder;
using testsupport::WriteWholeFile;

namespace {

class RASManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fields are separated by a colon, so a colon inside a name comes with a backslash: the
        // second line is the name "Mobile: Vodafone" and the type gsm.
        Put("list",
            "Wired connection 1:802-3-ethernet\n"
            "Mobile\\: Vodafone:gsm\n"
            "home-wifi:802-11-wireless\n"
            "DSL:pppoe\n");
        Put("profile-Mobile: Vodafone",
            "connection.id:Mobile\\: Vodafone\nconnection.type:gsm\ngsm.username:web\ngsm.password:p\\:w\n");
        Put("profile-DSL", "connection.id:DSL\nconnection.type:pppoe\npppoe.username:dsluser\npppoe.password:--\n");
    }
    void Put(const std::string& name, const std::string& text) { nmcli.Put(name, text); }
    std::string Calls() { return nmcli.Calls(); }

    testsupport::FakeNmcli nmcli;
    // Must stay below nmcli: members are initialised in the order they are declared, and this one
    // reads from it.
    const std::string& stateFolder = nmcli.StateFolder();
};

}  // namespace

TEST_F(RASManagerTest, WithoutNetworkManagerNothingIsUsable) {
    for (bool missingProgram : {true, false}) {
        TempFolder empty;
        if (missingProgram)
            setenv("PATH", empty.Path().c_str(), 1);
        else
            Put("notrunning", "");
        TRASManager ras;
        EXPECT_FALSE(ras.IsUsable());
        EXPECT_FALSE(ras.IsConnected());
        // Starts as true so that the false below can only come from GetEntries.
        bool ok = true;
        EXPECT_TRUE(ras.GetEntries(ok).empty());
        EXPECT_FALSE(ok);
        TRASEntry e;
        ras.GetDialParams("DSL", e);
        EXPECT_EQ(e, TRASEntry("DSL", "", ""));
        EXPECT_FALSE(ras.DialByName("DSL"));
        EXPECT_FALSE(ras.HangUp());
    }
}

TEST_F(RASManagerTest, ConnectedStateFollowsConnectivity) {
    struct Case {
        const char* connectivity;
        const char* state;
        bool connected;
    } cases[] = {
        {"full", "", true},       {"limited", "", true},           {"portal", "", true},
        {"none", "", false},      {"unknown", "connected", true},  {"unknown", "disconnected", false},
        {"unknown", "connecting", false},
    };
    // One manager serves all the cases, so an answer kept from an earlier call would fail the next
    // one.
    TRASManager ras;
    ASSERT_TRUE(ras.IsUsable());
    for (const auto& c : cases) {
        Put("connectivity", std::string(c.connectivity) + "\n");
        Put("state", std::string(c.state) + "\n");
        EXPECT_EQ(ras.IsConnected(), c.connected) << c.connectivity << " " << c.state;
    }
}

TEST_F(RASManagerTest, EntriesAreTheDialUpProfilesWithTheirCredentials) {
    TRASManager ras;
    bool ok = false;
    auto entries = ras.GetEntries(ok);
    EXPECT_TRUE(ok);
    // Of the four listed connections only the gsm and pppoe ones are dial-up; the Ethernet and
    // wireless ones are left out.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], TRASEntry("Mobile: Vodafone", "web", "p:w"));
    EXPECT_EQ(entries[1], TRASEntry("DSL", "dsluser", ""));  // "--" is an unset secret

    Put("list", "DSL:pppoe\n");
    entries = ras.GetEntries(ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(entries.size(), 1u);

    // The list can be read but holds no dial-up profile, and that too is reported as not ok.
    Put("list", "Wired connection 1:802-3-ethernet\n");
    EXPECT_TRUE(ras.GetEntries(ok).empty());
    EXPECT_FALSE(ok);

    TRASEntry e;
    ras.GetDialParams("Gone", e);  // a profile that is not there
    EXPECT_EQ(e, TRASEntry("Gone", "", ""));
}

TEST_F(RASManagerTest, DialAndHangUpOnlyWhatItBroughtUp) {
    TRASManager ras;
    EXPECT_FALSE(ras.HangUp());  // nothing dialled

    ASSERT_TRUE(ras.Dial(TRASEntry("DSL", "dsluser", "s3cret")));
    EXPECT_EQ(ras.Connection(), "DSL");
    // The password reached nmcli through a private file, not its arguments.
    EXPECT_EQ(ReadWholeFile(stateFolder + "secrets-seen"), "pppoe.password:s3cret\n");
    EXPECT_EQ(Calls().find("s3cret"), std::string::npos);

    EXPECT_TRUE(ras.HangUp());
    EXPECT_TRUE(ras.Connection().empty());
    EXPECT_FALSE(ras.HangUp());  // second hang-up
    EXPECT_NE(Calls().find("connection|down|id|DSL"), std::string::npos);

    // Up before we dialled: reported up, but never ours to take down.
    Put("active", "DSL\n");
    EXPECT_TRUE(ras.DialByName("DSL"));
    EXPECT_TRUE(ras.Connection().empty());
    EXPECT_FALSE(ras.HangUp());
}

TEST_F(RASManagerTest, FailedDialAndHangUpChangeNothing) {
    TRASManager ras;
    // The file's presence alone makes the fake refuse "up"; removing it lets the next dial
    // succeed.
    Put("fail-up", "");
    EXPECT_FALSE(ras.DialByName("DSL"));
    EXPECT_TRUE(ras.Connection().empty());

    nmcli.Remove("fail-up");
    ASSERT_TRUE(ras.DialByName("DSL"));
    Put("fail-down", "");
    EXPECT_FALSE(ras.HangUp());
    // The name survives a failed hang-up, so the connection still counts as ours and can be taken
    // down later.
    EXPECT_EQ(ras.Connection(), "DSL");
}

TEST_F(RASManagerTest, LongEntryNamesAreCutTo256) {
    TRASManager ras;
    std::string name(300, 'n');
    EXPECT_TRUE(ras.DialByName(name));
    EXPECT_EQ(ras.Connection(), std::string(256, 'n'));
    // The line break after the name shows that nmcli got exactly 256 characters, not the full 300.
    EXPECT_NE(Calls().find("up|id|" + std::string(256, 'n') + "\n"), std::string::npos);
}

TEST_F(RASManagerTest, AHangingNmcliTimesOut) {
    TempFolder hanging;
    WriteWholeFile(hanging / "nmcli", "#!/bin/sh\nsleep 30\n");
    // Without the execute bit the search through PATH would pass over this script and find the
    // fake nmcli behind it.
    chmod((hanging / "nmcli").c_str(), 0755);
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    const std::string path = getenv("PATH");
    // Put in front so that this nmcli is found first, while the rest of PATH stays for the
    // script's own sleep.
    setenv("PATH", (hanging.Path() + ":" + path).c_str(), 1);
    TRASManager ras(300);
    EXPECT_FALSE(ras.IsUsable());
    setenv("PATH", path.c_str(), 1);
}
