// The connection frame against a stand-in for NetworkManager's client: the
// phonebook entries, a stored entry that has gone, the default connection
// and the entries' credentials.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "ConfigTestSupport.h"
#include "FakeNmcli.h"
#include "checking/RASManager.h"
#include "config/AccountConnectionInfoFrame.h"
#include "records/DefaultAccountPropertiesFile.h"

using records::TDefaultAccountPropertiesFile;
using records::TDefaultAccountPropertiesRecord;
using records::TGeneralAccountProperties;

using config::TfraAccountConnectionInfo;

using namespace configtest;

// Each test gets its own fake nmcli and, after StartManager, its own dial-up manager behind the
// global checking::DialUpManager. Profiles are added before StartManager, so the manager starts
// with the phonebook already filled. The tests then call SetData, look widgets up by object name
// and read the result back with GetData.
class ConnectionFrameTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        nmcli_ = std::make_unique<testsupport::FakeNmcli>();
    }
    // The global is cleared before its manager is destroyed, or it would point at a dead object
    // for a moment. The manager goes before the fake client it was started on.
    void TearDown() override {
        checking::DialUpManager = nullptr;
        manager_.reset();
        nmcli_.reset();
        ConfigTest::TearDown();
    }
    // The dial-up manager as the program makes it at start-up.
    void StartManager() {
        manager_ = std::make_unique<checking::TRASManager>();
        // The global only borrows the pointer and manager_ stays the owner, which is why TearDown
        // has to clear it.
        checking::DialUpManager = manager_.get();
    }
    // Starts from the defaults and turns on dial-up with own credentials. ConnectionType 1 goes
    // with optDialUp and 0 with optDirect, as the expectations on GetData show.
    static TGeneralAccountProperties DialUpBlock(const std::string& entry) {
        TGeneralAccountProperties general;
        general.SetDefaults();
        general.ConnectionType = 1;
        general.DialUpIfNotConnected = true;
        general.DialUpEntry = entry;
        general.UseOwnDialUpCredentials = true;
        general.DialUpUserName = "own-user";
        general.DialUpPassword = "own-secret";
        return general;
    }

    // Declared before manager_, so even without the resets in TearDown the manager would be
    // destroyed first.
    std::unique_ptr<testsupport::FakeNmcli> nmcli_;
    std::unique_ptr<checking::TRASManager> manager_;
};

TEST_F(ConnectionFrameTest, WithoutEntriesOnlyTheDirectConnection) {
    StartManager();
    TGeneralAccountProperties general = DialUpBlock("DSL");
    TfraAccountConnectionInfo frame;
    // The block asks for dial-up through "DSL", but the phonebook is empty, so the frame has to
    // fall back to the direct connection.
    frame.SetData(general, false, true);
    EXPECT_EQ(Find<QComboBox>(&frame, "cboEntries")->count(), 0);
    EXPECT_TRUE(Find<QRadioButton>(&frame, "optDirect")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>(&frame, "optDialUp")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(&frame, "chkDialUpIfNotConnected")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(&frame, "edtUserName")->isEnabled());
    // The same block is passed back in, so the fallback must overwrite what it held: type 1
    // becomes 0 and "DSL" becomes empty.
    frame.GetData(general);
    EXPECT_EQ(general.ConnectionType, 0);
    EXPECT_EQ(general.DialUpEntry, "");
}

TEST_F(ConnectionFrameTest, AGoneEntryIsReplacedByTheFirst) {
    nmcli_->AddProfile("DSL-A", "a-user", "a-secret");
    nmcli_->AddProfile("DSL-B", "b-user", "b-secret");
    StartManager();
    TGeneralAccountProperties general = DialUpBlock("Old modem");
    TfraAccountConnectionInfo frame;
    bool own = true;
    frame.SetData(general, false, own);
    EXPECT_EQ(Find<QComboBox>(&frame, "cboEntries")->currentText(), "DSL-A");
    // SetData itself writes the replacement into the caller's block: "Old modem" is already
    // "DSL-A" here, before GetData is called.
    EXPECT_EQ(general.DialUpEntry, "DSL-A");
    EXPECT_TRUE(Find<QRadioButton>(&frame, "optDialUp")->isChecked());
    EXPECT_TRUE(Find<QComboBox>(&frame, "cboEntries")->isEnabled());
    EXPECT_TRUE(Find<QLineEdit>(&frame, "edtUserName")->isEnabled()) << "own credentials";
    EXPECT_EQ(Find<QLineEdit>(&frame, "edtPassword")->text(), "own-secret");
    frame.GetData(general, &own);
    EXPECT_TRUE(own);
    EXPECT_EQ(general.DialUpEntry, "DSL-A");
    // Only the entry is replaced. The own credentials stay as they were and do not turn into
    // "a-user".
    EXPECT_EQ(general.DialUpUserName, "own-user");
    EXPECT_EQ(general.DialUpPassword, "own-secret");
}

TEST_F(ConnectionFrameTest, DefaultCredentialsComeFromTheEntryWithoutItsPassword) {
    nmcli_->AddProfile("DSL-A", "a-user", "a-secret");
    nmcli_->AddProfile("DSL-B", "b-user", "b-secret");
    StartManager();
    TGeneralAccountProperties general = DialUpBlock("DSL-B");
    // The block still holds "own-user" and "own-secret", so the texts checked below show that the
    // frame passes over them while this flag is off.
    general.UseOwnDialUpCredentials = false;
    TfraAccountConnectionInfo frame;
    frame.SetData(general, true, true);
    EXPECT_EQ(Find<QComboBox>(&frame, "cboEntries")->currentText(), "DSL-B");
    EXPECT_TRUE(Find<QCheckBox>(&frame, "chkUseDefaultUserNameAndPassword")->isChecked());
    EXPECT_EQ(Find<QLineEdit>(&frame, "edtUserName")->text(), "b-user");
    EXPECT_TRUE(Find<QLineEdit>(&frame, "edtPassword")->text().isEmpty());
    EXPECT_FALSE(Find<QLineEdit>(&frame, "edtUserName")->isEnabled());

    Find<QComboBox>(&frame, "cboEntries")->setCurrentIndex(0);
    // Qt reports a choice as activated only when the user makes it, so after setCurrentIndex the
    // test calls the handler itself.
    frame.cboEntriesClick();
    EXPECT_EQ(Find<QLineEdit>(&frame, "edtUserName")->text(), "a-user");
    frame.GetData(general);
    EXPECT_EQ(general.DialUpEntry, "DSL-A");
    EXPECT_FALSE(general.UseOwnDialUpCredentials);
    EXPECT_EQ(general.DialUpUserName, "a-user");
    EXPECT_EQ(general.DialUpPassword, "") << "the profile keeps its own password";

    (Find<QCheckBox>(&frame, "chkUseDefaultUserNameAndPassword"))->click();
    EXPECT_TRUE(Find<QLineEdit>(&frame, "edtPassword")->isEnabled());
    Find<QLineEdit>(&frame, "edtPassword")->setText("typed");
    // The block still has the flag off and an empty password from the previous GetData, so both
    // values checked next must come from this call.
    frame.GetData(general);
    EXPECT_TRUE(general.UseOwnDialUpCredentials);
    EXPECT_EQ(general.DialUpPassword, "typed");
}

TEST_F(ConnectionFrameTest, AnAccountCanFollowTheDefaultConnection) {
    nmcli_->AddProfile("DSL-A", "a-user", "a-secret");
    nmcli_->AddProfile("DSL-B", "b-user", "b-secret");
    StartManager();
    {
        TDefaultAccountPropertiesRecord defaults;
        TDefaultAccountPropertiesFile file;
        // The stored record is read first, so that the fields not set here go back unchanged. The
        // enclosing block ends the file object before the frame needs the defaults.
        file.ReadRecord(defaults);
        defaults.General.ConnectionType = 1;
        defaults.General.DialUpIfNotConnected = true;
        defaults.General.DialUpEntry = "DSL-B";
        defaults.General.UseOwnDialUpCredentials = false;
        defaults.General.AutoHangUp = true;
        ASSERT_TRUE(file.WriteRecord(defaults));
    }
    TGeneralAccountProperties general;
    general.SetDefaults();
    TfraAccountConnectionInfo frame;
    // The last argument says whether the account has its own settings. With false the frame shows
    // the stored defaults, not the block passed in.
    frame.SetData(general, false, false);
    EXPECT_TRUE(Find<QCheckBox>(&frame, "chkUseDefaultConnectionSettings")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>(&frame, "optDirect")->isEnabled());
    EXPECT_FALSE(Find<QRadioButton>(&frame, "optDialUp")->isEnabled());
    EXPECT_TRUE(Find<QRadioButton>(&frame, "optDialUp")->isChecked());
    EXPECT_EQ(Find<QComboBox>(&frame, "cboEntries")->currentText(), "DSL-B");
    EXPECT_EQ(Find<QLineEdit>(&frame, "edtUserName")->text(), "b-user");

    Find<QRadioButton>(&frame, "optDirect")->setChecked(true);  // greyed controls do not count
    // Starts as true, so the false expected below must have been written by GetData.
    bool own = true;
    frame.GetData(general, &own);
    EXPECT_FALSE(own);
    // setChecked also works on a disabled button, so optDirect really is checked now. The result
    // is still 1 because the stored defaults count, not the widgets.
    EXPECT_EQ(general.ConnectionType, 1);
    EXPECT_EQ(general.DialUpEntry, "DSL-B");
    EXPECT_TRUE(general.AutoHangUp);

    TfraAccountConnectionInfo defaultsFrame;
    // With true as second argument the frame edits the defaults themselves, so the offer to follow
    // them is hidden and unchecked and the controls are free.
    defaultsFrame.SetData(general, true, true);
    EXPECT_TRUE(Find<QWidget>(&defaultsFrame, "pnlUseDefaultConnectionSettingsInfo")->isHidden());
    EXPECT_FALSE(Find<QCheckBox>(&defaultsFrame, "chkUseDefaultConnectionSettings")->isChecked());
    EXPECT_TRUE(Find<QRadioButton>(&defaultsFrame, "optDirect")->isEnabled());
}
