// Dialling for account properties and for the default account properties,
// through the dial-up manager over a stand-in for NetworkManager's client.
#include "checking/DialUp.h"

#include <gtest/gtest.h>

#include "FakeNmcli.h"
#include "CursorHooks.h"
#include "ProgramFolder.h"
#include "TempFolder.h"
#include "checking/RASManager.h"
#include "platform/Hooks.h"
#include "records/DefaultAccountPropertiesFile.h"
#include "records/Global.h"
#include "records/SharedProcs.h"

using records::TDefaultAccountPropertiesFile;
using records::TDefaultAccountPropertiesRecord;
using records::TGeneralAccountProperties;

using namespace checking;
using testsupport::FakeNmcli;
using testsupport::TempFolder;

namespace {

using testsupport::CursorHooks;

// Properties that meet every condition for a dial, so a test can switch one off and see the dial
// go away.
TGeneralAccountProperties DialUpProperties(const std::string& entry) {
    TGeneralAccountProperties p;
    p.SetDefaults();
    p.ConnectionType = 1;
    p.DialUpIfNotConnected = true;
    p.DialUpEntry = entry;
    p.AutoHangUp = true;
    return p;
}

// Puts a fake NetworkManager client, offline and with one profile, behind the global
// DialUpManager. ras_ is declared last and so destroyed first, while the fake client and the
// program folder still exist.
class DialUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetUiHooks(&hooks_);
        nmcli_.AddProfile("DSL", "bookuser", "bookpass");
        nmcli_.SetOnline(false);
        ras_ = std::make_unique<TRASManager>();
        ASSERT_TRUE(ras_->IsUsable());
        DialUpManager = ras_.get();
    }
    // The globals hold plain pointers into this fixture, so they are cleared before its members
    // are destroyed.
    void TearDown() override {
        DialUpManager = nullptr;
        platform::SetUiHooks(nullptr);
    }

    testsupport::ProgramFolder dir_;
    FakeNmcli nmcli_;
    CursorHooks hooks_;
    std::unique_ptr<TRASManager> ras_;
};

}  // namespace

// Each case but the first takes away one condition, the caller's flag or a property, and the dial
// must not happen.
TEST_F(DialUpTest, PropertiesDialOnlyWhenTheyAskForIt) {
    struct Case {
        const char* what;
        void (*change)(TGeneralAccountProperties&);
        bool use;
        bool dials;
    } cases[] = {
        {"all set", [](TGeneralAccountProperties&) {}, true, true},
        {"use flag off", [](TGeneralAccountProperties&) {}, false, false},
        {"direct connection", [](TGeneralAccountProperties& p) { p.ConnectionType = 0; }, true, false},
        {"no dial when offline", [](TGeneralAccountProperties& p) { p.DialUpIfNotConnected = false; }, true, false},
        {"no entry", [](TGeneralAccountProperties& p) { p.DialUpEntry.clear(); }, true, false},
    };
    for (const auto& c : cases) {
        TGeneralAccountProperties p = DialUpProperties("DSL");
        c.change(p);
        // Starts as the opposite of what is expected, so Dial has to write it either way: false
        // becomes true after a dial, true becomes false when none was asked for.
        bool hangUp = !c.dials;
        int shownBefore = hooks_.shown;
        EXPECT_EQ(Dial(p, hangUp, c.use), c.dials ? TDialResult::Dialled : TDialResult::NotAsked) << c.what;
        EXPECT_EQ(hangUp, c.dials) << c.what;
        // A dial raises the count by one and a skipped dial leaves it alone; a depth of 0 means
        // the hooks were balanced again.
        EXPECT_EQ(hooks_.shown - shownBefore, c.dials ? 1 : 0) << c.what;
        EXPECT_EQ(hooks_.depth, 0) << c.what;
        // Ends the connection so that the next case starts without one.
        ras_->HangUp();
    }
    EXPECT_EQ(nmcli_.Calls().find("secrets-seen"), std::string::npos);
}

TEST_F(DialUpTest, OwnCredentialsOrThePhonebooksAndFailedDialsAreTold) {
    TGeneralAccountProperties p = DialUpProperties("DSL");
    // With hangUp starting as true, only a write by Dial can make it false after a successful
    // dial.
    p.AutoHangUp = false;
    p.UseOwnDialUpCredentials = true;
    p.DialUpUserName = "own";
    p.DialUpPassword = "ownpass";
    bool hangUp = true;
    EXPECT_EQ(Dial(p, hangUp, true), TDialResult::Dialled);
    EXPECT_FALSE(hangUp) << "the properties' own hang-up switch";
    EXPECT_EQ(ras_->Connection(), "DSL");
    EXPECT_EQ(testsupport::ReadWholeFile(nmcli_.StateFolder() + "secrets-seen"), "pppoe.password:ownpass\n");
    EXPECT_EQ(nmcli_.Calls().find("ownpass"), std::string::npos);
    EXPECT_TRUE(ras_->HangUp());

    // The own name and password stay filled in; the switch alone decides, and the profile's
    // bookpass is used.
    p.UseOwnDialUpCredentials = false;
    EXPECT_EQ(Dial(p, hangUp, true), TDialResult::Dialled);
    EXPECT_EQ(testsupport::ReadWholeFile(nmcli_.StateFolder() + "secrets-seen"), "pppoe.password:bookpass\n");
    EXPECT_TRUE(ras_->HangUp());

    // A failed dial is not a dial: nothing to hang up, and the check log's
    // red line names the connection.
    nmcli_.Put("fail-up", "");
    // Auto hang-up is on again, so the false below comes from the failure and not from the switch.
    p.AutoHangUp = true;
    hangUp = true;
    EXPECT_EQ(Dial(p, hangUp, true), TDialResult::Failed);
    EXPECT_FALSE(hangUp);
    EXPECT_TRUE(ras_->Connection().empty());
}

TEST_F(DialUpTest, DefaultConnectionOnlyWhenOfflineAndUsable) {
    bool hangUp = true;
    // Fresh defaults: a direct connection.
    EXPECT_EQ(DialDefaultConnection(hangUp), TDialResult::NotAsked);
    EXPECT_FALSE(hangUp);
    {
        // The scope ends the file object before DialDefaultConnection needs the stored properties.
        TDefaultAccountPropertiesFile file;
        TDefaultAccountPropertiesRecord record;
        record.General = DialUpProperties("DSL");
        ASSERT_TRUE(file.WriteRecord(record));
    }
    EXPECT_EQ(DialDefaultConnection(hangUp), TDialResult::Dialled);
    EXPECT_TRUE(hangUp);
    EXPECT_EQ(ras_->Connection(), "DSL");
    EXPECT_TRUE(ras_->HangUp());

    // The stored properties still ask for a dial; being online is enough to prevent it.
    nmcli_.SetOnline(true);
    hangUp = true;
    EXPECT_EQ(DialDefaultConnection(hangUp), TDialResult::NotAsked);
    EXPECT_FALSE(hangUp);
    EXPECT_TRUE(ras_->Connection().empty());

    nmcli_.SetOnline(false);
    // Offline again, so the missing manager is the one reason left not to dial.
    DialUpManager = nullptr;
    EXPECT_EQ(DialDefaultConnection(hangUp), TDialResult::NotAsked);
    EXPECT_EQ(hooks_.depth, 0);
}
