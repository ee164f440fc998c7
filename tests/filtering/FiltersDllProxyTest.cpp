// Binding the filter plug-in library: the real one, none, a broken one, one
// replaced by an update, and one that answers with codes that are no action.
#include <gtest/gtest.h>

#include "FilterEngineTestSupport.h"
#include "filtering/FiltersDllCheck.h"
#include "filtering/LowerCaseText.h"
#include "filtering/MessageTextCompressorFormatterImpl.h"
#include "platform/FileSystem.h"
#include "platform/DateTime.h"
#include "platform/SharedLibrary.h"

using filtering::BuildFilterDllMessage;
using filtering::DefaultLookInMask;
using filtering::FilterMessageByDll;
using filtering::GetFiltersDllProxy;
using filtering::HoldFiltersDllProxy;
using filtering::InstallDownloadedFiltersDll;
using filtering::ProbeFiltersDll;
using filtering::ReleaseFiltersDllProxy;
using filtering::TFilterDllMessageBuffers;
using filtering::TFilterMessageContext;
using filtering::TFiltersDllProxy;
using filtering::TMessageRecord;
using filtering::faKill;
using filtering::faNone;

using records::AppInfo;
using records::FiltersDllFileName;
using records::MinDate;
using records::UpdatesFolderName;

using namespace filtertest;

namespace {

class FiltersDllProxyTest : public ProgramFolderTest {
protected:
    // Builds a new context for each question, so no text made for an earlier message can be
    // reused. reason and recipients go in by reference with values set by the caller, which lets a
    // test see whether the call wrote to them. The default verdict faNone stands for a message
    // that no filter has decided on.
    int32_t Ask(const TMessageRecord& m, std::string& reason, uint16_t& recipients, uint8_t verdict = faNone) {
        TFilterMessageContext context(m, DefaultLookInMask);
        return FilterMessageByDll(verdict, m, context, reason, recipients);
    }
};

TEST_F(FiltersDllProxyTest, RealLibraryReportsItsVersionAndJudges) {
    InstallPlugin();
    TFiltersDllProxy& proxy = GetFiltersDllProxy();
    ASSERT_TRUE(proxy.IsLoaded());
    // The number reads as year, month, day and a two-digit counter: 2004050601 is 6 May 2004,
    // number 01. The date below comes from its first eight digits.
    EXPECT_EQ(proxy.GetVersionNumber(), 2004050601u);
    EXPECT_EQ(proxy.GetVersionDate(), platform::EncodeDateTime(2004, 5, 6));

    std::string reason = "before";
    uint16_t recipients = 12;
    // A verdict overwrites both outputs: the old reason is replaced and recipients goes from 12 to
    // 0.
    EXPECT_EQ(Ask(WormMessage(), reason, recipients), faKill);
    EXPECT_EQ(reason, "Contains 'Sobig.F' virus");
    EXPECT_EQ(recipients, 0);

    reason = "before";
    recipients = 12;
    // Just the low byte is compared, so both -1 and 255 pass as "no verdict". In that case the
    // outputs must keep what the caller put there.
    EXPECT_EQ(Ask(MakeMessage({"Subject: lunch"}), reason, recipients) & 0xFF, 0xFF);
    EXPECT_EQ(reason, "before");
    EXPECT_EQ(recipients, 12);
}

TEST_F(FiltersDllProxyTest, MissingOrBrokenLibraryMeansNoPlugin) {
    // The first round has no file at all, the second a text file under the library's name. Callers
    // must not be able to tell the two apart.
    for (bool broken : {false, true}) {
        // Without the release the second round would get the proxy bound in the first one and
        // never look at the broken file.
        ReleaseFiltersDllProxy();
        if (broken) testsupport::WriteWholeFile(PluginPath(), "this is no library\n");
        TFiltersDllProxy& proxy = GetFiltersDllProxy();
        EXPECT_FALSE(proxy.IsLoaded());
        EXPECT_EQ(proxy.GetVersionNumber(), 0u);
        EXPECT_EQ(proxy.GetVersionDate(), MinDate);
        std::string reason = "kept";
        uint16_t recipients = 3;
        EXPECT_EQ(Ask(WormMessage(), reason, recipients) & 0xFF, 0xFF);
        EXPECT_EQ(reason, "kept");
        EXPECT_EQ(recipients, 3);
    }
}

TEST_F(FiltersDllProxyTest, TheLibraryBesideTheExecutableServesUntilAnUpdateInstallsOne) {
    // The data folder lives elsewhere (the executable's folder is read-only).
    testsupport::TempFolder programFolder;
    AppInfo.ExePath = programFolder / "Mailkeep";
    ASSERT_TRUE(platform::CopyFileReplacing(BuiltFiltersLibrary(), programFolder / FiltersDllFileName));
    // Nothing is installed in the data folder yet, so the lookup falls back to the executable's
    // folder.
    EXPECT_EQ(TFiltersDllProxy::FiltersDllPath(), programFolder / FiltersDllFileName);
    EXPECT_EQ(GetFiltersDllProxy().GetVersionNumber(), 2004050601u);

    // A bound proxy keeps its library, so it has to be let go before the newly installed file can
    // be picked up.
    ReleaseFiltersDllProxy();
    InstallPlugin(MAILKEEP_NEXT_FILTERS_LIBRARY);
    // Both folders hold a library now, and the one in the data folder wins.
    EXPECT_EQ(TFiltersDllProxy::FiltersDllPath(), PluginPath());
    EXPECT_EQ(GetFiltersDllProxy().GetVersionNumber(), 2026121407u);
}

TEST_F(FiltersDllProxyTest, LibraryWithoutTheVersionEntryHasVersionZero) {
    // The odd test library exports FilterMessage only.
    InstallPlugin(std::string(MAILKEEP_ODD_FILTERS_DIR) + "/odd-7/" + FiltersDllFileName);
    TFiltersDllProxy& proxy = GetFiltersDllProxy();
    // The two entry points are looked up separately: a library that lacks the version entry still
    // loads and can still judge messages.
    EXPECT_TRUE(proxy.IsLoaded());
    EXPECT_TRUE(proxy.HasFilterEntry());
    EXPECT_EQ(proxy.GetVersionNumber(), 0u);
    EXPECT_EQ(proxy.GetVersionDate(), MinDate);
}

TEST_F(FiltersDllProxyTest, UpdateReplacesTheLibraryAndTheNextMessageUsesIt) {
    InstallPlugin();
    EXPECT_EQ(GetFiltersDllProxy().GetVersionNumber(), 2004050601u);
    // The update download: release, install the new file, bind again.
    ReleaseFiltersDllProxy();
    // Checked before the new file is written, because the old library must be unloaded before its
    // file is replaced.
    EXPECT_FALSE(platform::IsSharedLibraryLoaded(PluginPath()));
    InstallPlugin(MAILKEEP_NEXT_FILTERS_LIBRARY);
    EXPECT_EQ(GetFiltersDllProxy().GetVersionNumber(), 2026121407u);
    EXPECT_EQ(GetFiltersDllProxy().GetVersionDate(), platform::EncodeDateTime(2026, 12, 14));
    std::string reason;
    uint16_t recipients = 0;
    EXPECT_EQ(Ask(WormMessage(), reason, recipients), faKill);
}

TEST_F(FiltersDllProxyTest, AJudgementHoldsTheLibraryPastARelease) {
    InstallPlugin();
    // held is a second owner. The release below gives up just the shared one, so the library stays
    // loaded until held is reset and a judgement in progress can't lose its code.
    std::shared_ptr<TFiltersDllProxy> held = HoldFiltersDllProxy();
    ReleaseFiltersDllProxy();
    EXPECT_TRUE(platform::IsSharedLibraryLoaded(PluginPath()));
    EXPECT_EQ(held->GetVersionNumber(), 2004050601u);
    held.reset();
    EXPECT_FALSE(platform::IsSharedLibraryLoaded(PluginPath()));
}

TEST_F(FiltersDllProxyTest, AWaitingLibraryIsInstalledOnlyWhenTheProbeFindsItNewer) {
    InstallPlugin();
    const std::string waiting = AppInfo.Folder + UpdatesFolderName + FiltersDllFileName;
    // Creates the folder but puts no file in it, so the first call finds nothing to install.
    platform::ForceDirectories(AppInfo.Folder + UpdatesFolderName);
    EXPECT_FALSE(InstallDownloadedFiltersDll()) << "nothing waits";
    ASSERT_TRUE(platform::CopyFileReplacing(MAILKEEP_NEXT_FILTERS_LIBRARY, waiting));
    EXPECT_TRUE(InstallDownloadedFiltersDll());
    // The waiting file is gone after an install, and further down also after a refusal, so the
    // same file isn't considered twice.
    EXPECT_FALSE(platform::FileExists(waiting));
    EXPECT_EQ(ProbeFiltersDll(PluginPath()).Version, 2026121407u);
    EXPECT_FALSE(platform::IsSharedLibraryLoaded(PluginPath())) << "only the probe loaded it";
    // An older one is dropped.
    ASSERT_TRUE(platform::CopyFileReplacing(BuiltFiltersLibrary(), waiting));
    // 2004050601 is less than the installed 2026121407, so the installed library stays.
    EXPECT_FALSE(InstallDownloadedFiltersDll());
    EXPECT_FALSE(platform::FileExists(waiting));
    EXPECT_EQ(ProbeFiltersDll(PluginPath()).Version, 2026121407u);
}

TEST_F(FiltersDllProxyTest, AnswersThatAreNoActionCountAsNoVerdict) {
    // 6 is the code of "Ignore" in the vocabulary, yet a plug-in may not answer with it. Here the
    // result must be exactly -1, not just 0xFF in the low byte.
    for (int answer : {6, 7, 254}) {
        // Each round puts another library at the same path; without a release the earlier one
        // would go on answering.
        ReleaseFiltersDllProxy();
        InstallPlugin(std::string(MAILKEEP_ODD_FILTERS_DIR) + "/odd-" + std::to_string(answer) + "/" +
                      FiltersDllFileName);
        std::string reason = "kept";
        uint16_t recipients = 5;
        EXPECT_EQ(Ask(MakeMessage({"Subject: x"}), reason, recipients), -1) << answer;
        EXPECT_EQ(reason, "kept");
        EXPECT_EQ(recipients, 5);
    }
}

// A part longer than LargePartSize is handed to the plug-in with its body
// and lower-cased body only, so that a message at the size cap is not held
// four times while it is judged; the filters still read its compressed
// texts, made one at a time. A part of exactly that size is handed whole.
TEST_F(FiltersDllProxyTest, ALargePartIsHandedWithoutItsCompressedTexts) {
    const size_t large = TFilterMessageContext::LargePartSize;
    std::string body;
    while (body.size() < large + 1) body += "Big Deal, said THE seller.\r\n";
    // The sizes straddle the limit: this part has exactly LargePartSize bytes, the other one byte
    // more.
    std::string atTheSize = body.substr(0, large);
    body.resize(large + 1);
    TMessageRecord m = MakeMessage({"Subject: big", "Content-Type: text/plain"},
                                   {{"", body}, {"Content-Type: text/plain", atTheSize}});
    TFilterMessageContext context(m, DefaultLookInMask);
    context.WantAllPartTexts = true;
    const std::string words = filtering::CompressPlainText(body);
    // The lower-cased text is asked for before the plain one, so it must not depend on the plain
    // one having been requested first.
    EXPECT_EQ(context.ConvertedTextLower(0), filtering::LowerCaseText(words));
    EXPECT_EQ(context.ConvertedText(0), words);
    TFilterDllMessageBuffers buffers;
    BuildFilterDllMessage(buffers, m, context);
    const TFilterDllMessage& r = buffers.Record;
    ASSERT_EQ(r.TextPartCount, 2);
    // Two char pointers are compared by address here: the body is handed over without a copy, so
    // the message must outlive the record. The comparisons with a string further down go by
    // content.
    EXPECT_EQ(r.TextParts[0].Body, m.textParts[0].body.c_str());
    EXPECT_EQ(r.TextParts[0].BodyLower, filtering::LowerCaseText(body));
    EXPECT_EQ(r.TextParts[0].FormattedBody, nullptr);
    EXPECT_EQ(r.TextParts[0].FormattedBodyLower, nullptr);
    // An assertion, because the lines below read through the pointer and a null would crash the
    // test program.
    ASSERT_NE(r.TextParts[1].FormattedBody, nullptr);
    EXPECT_EQ(r.TextParts[1].FormattedBody, filtering::CompressPlainText(atTheSize));
    EXPECT_EQ(r.TextParts[1].FormattedBodyLower, filtering::LowerCaseText(r.TextParts[1].FormattedBody));
    EXPECT_EQ(r.TextParts[1].BodyLower, filtering::LowerCaseText(atTheSize));
}

TEST_F(FiltersDllProxyTest, RecordRefersToTheMessageAndContextTexts) {
    TMessageRecord m = MakeMessage({"Subject: Hello There", "Content-Type: text/html"},
                                   {{"", "<b>Big</b> Deal"}, {"Content-Type: text/plain", "Second"}});
    m.AddAttachment({0, 0, "Content-Type: application/zip", "/tmp/x.zip"});
    m.priority = 1;
    m.size = 4321;
    // A quarter is exact in a double, so the date can be compared for equality after it has passed
    // through the record.
    m.messageDate = 38000.25;
    TFilterMessageContext context(m, DefaultLookInMask);
    TFilterDllMessageBuffers buffers;
    BuildFilterDllMessage(buffers, m, context);
    const TFilterDllMessage& r = buffers.Record;
    EXPECT_EQ(r.Priority, 1);
    EXPECT_EQ(r.Size, 4321u);
    EXPECT_EQ(r.Date, 38000.25);
    // Lengths in the record count the closing zero: "Second" gives 7 below, and the ten characters
    // of "/tmp/x.zip" give 11.
    EXPECT_EQ(r.HeaderLength, m.header.size() + 1);
    EXPECT_STREQ(r.Subject, "Hello There");
    EXPECT_STREQ(r.SubjectLower, "hello there");
    EXPECT_EQ(r.Header, m.header.c_str());
    ASSERT_EQ(r.TextPartCount, 2);
    ASSERT_NE(r.TextParts, nullptr);
    EXPECT_EQ(r.TextParts[0].Body, m.textParts[0].body.c_str());
    EXPECT_STREQ(r.TextParts[0].BodyLower, "<b>big</b> deal");
    // The first part has no header of its own, so the message's text/html applies and the tags are
    // dropped. BodyLower is made from the raw body and keeps them.
    EXPECT_STREQ(r.TextParts[0].FormattedBody, "Big Deal");
    EXPECT_STREQ(r.TextParts[0].FormattedBodyLower, "big deal");
    EXPECT_EQ(r.TextParts[1].BodyLength, 7u);
    ASSERT_EQ(r.AttachmentCount, 1);
    EXPECT_STREQ(r.Attachments[0].FileName, "/tmp/x.zip");
    EXPECT_EQ(r.Attachments[0].FileNameLength, 11);

    TMessageRecord bare = MakeMessage({"Subject: none"});
    TFilterMessageContext bareContext(bare, DefaultLookInMask);
    // The buffers are used again on purpose: counts and pointers left from the message with two
    // parts and an attachment must be reset to zero and null.
    BuildFilterDllMessage(buffers, bare, bareContext);
    EXPECT_EQ(buffers.Record.TextPartCount, 0);
    EXPECT_EQ(buffers.Record.TextParts, nullptr);
    EXPECT_EQ(buffers.Record.AttachmentCount, 0);
    EXPECT_EQ(buffers.Record.Attachments, nullptr);
}

}  // namespace
