// Sounds played one after another (a missing file or sound device is no
// error) and programs and web pages opened without a shell.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <cstdlib>
#include <sys/stat.h>

#include "TempFolder.h"
#include "platform/Shell.h"
#include "platform/Sound.h"

using testsupport::FileExists;
using testsupport::ReadWholeFile;
using testsupport::TempFolder;
using testsupport::WriteWholeFile;

namespace {

// Polls the condition and runs Qt events between polls, since no event loop runs in the test and
// queued events would otherwise wait for ever. The condition is tried before the clock, so one
// that already holds returns true at once.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (t.elapsed() > timeoutMs) return false;
    }
    return true;
}

// A short silent PCM WAV file.
std::string SilentWav() {
    // Gives the low n bytes of v, lowest first, as WAV fields need: le(8000, 4) is 0x1F40 and
    // becomes 40 1F 00 00.
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    const uint32_t samples = 800;  // 0.1 s at 8 kHz, 8-bit mono
    // 8-bit PCM samples are unsigned, so silence is the middle value 0x80 and not zero.
    std::string data(samples, static_cast<char>(0x80));
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's head make 36, and 800 samples bring it to 836. At one byte a sample the
    // byte rate equals the sample rate.
    return "RIFF" + le(36 + samples, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) + le(8000, 4) +
           le(1, 2) + le(8, 2) + "data" + le(samples, 4) + data;
}

void MakeScript(const std::string& path, const std::string& text) {
    WriteWholeFile(path, text);
    // Without the execute permission the script could not be started as a program.
    chmod(path.c_str(), 0755);
}

}  // namespace

TEST(Sound, MissingFilesAndDevicesAreNoErrorAndAPlayingListIsNotCut) {
    TempFolder dir;
    EXPECT_FALSE(platform::PlaySounds({}));
    EXPECT_FALSE(platform::PlaySounds({""}));
    WriteWholeFile(dir / "a.wav", SilentWav());
    WriteWholeFile(dir / "b.wav", "not a sound at all");
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        // No sound device: nothing plays, nothing fails.
        EXPECT_FALSE(platform::PlaySounds({dir / "a.wav"}));
        EXPECT_FALSE(platform::IsPlayingSounds());
        return;
    }
    // A list of missing files is still accepted; it has to come to its end without a sound.
    EXPECT_TRUE(platform::PlaySounds({dir / "missing.wav", dir / "also-missing.wav"}));
    EXPECT_TRUE(WaitFor([] { return !platform::IsPlayingSounds(); }, 120000));
    ASSERT_TRUE(platform::PlaySounds({dir / "a.wav", dir / "b.wav", dir / "missing.wav"}));
    EXPECT_TRUE(platform::IsPlayingSounds());
    EXPECT_FALSE(platform::PlaySounds({dir / "a.wav"})) << "a list that plays is not cut off";
    EXPECT_TRUE(WaitFor([] { return !platform::IsPlayingSounds(); }, 120000));
}

TEST(Shell, ProgramsStartWithAnArgumentListAndOnlyWebAddressesOpen) {
    TempFolder dir;
    std::string marker = dir / "ran";
    // The brackets show where each argument begins and ends, so one that was split at a blank or
    // expanded by a shell would change the recorded text.
    MakeScript(dir / "record", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '" + marker + "'\n");
    ASSERT_TRUE(platform::StartProgram(dir / "record", {"one two", "$(touch x)", ";rm"}));
    ASSERT_TRUE(WaitFor([&] { return FileExists(marker) && !ReadWholeFile(marker).empty(); }, 120000));
    EXPECT_EQ(ReadWholeFile(marker), "[one two]\n[$(touch x)]\n[;rm]\n") << "each argument arrives as it was";
    EXPECT_FALSE(platform::StartProgram(dir / "no-such-program"));
    EXPECT_FALSE(platform::StartProgram(""));

    // Without a GUI the desktop's opener is xdg-open: a stand-in records what it gets.
    std::string opened = dir / "opened";
    MakeScript(dir / "xdg-open", "#!/bin/sh\necho \"$1\" >> '" + opened + "'\n");
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // The test folder goes in front, so its xdg-open is found before an installed one. Up to the
    // restoring call there are only EXPECT checks: an ASSERT would return early and leave the
    // changed PATH to later tests.
    setenv("PATH", (dir.Path() + ":" + oldPath).c_str(), 1);
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/x", "example.org",
                                "http://", "mailto:a@example.org"})
        EXPECT_FALSE(platform::OpenWebPage(refused)) << refused;
    EXPECT_TRUE(platform::OpenWebPage("HTTPS://example.org/a b?q=1"));
    // The stand-in makes the file before it writes the address into it.
    EXPECT_TRUE(WaitFor([&] { return FileExists(opened) && !ReadWholeFile(opened).empty(); }, 120000));
    setenv("PATH", oldPath.c_str(), 1);
    // The script appends, so a refused address that got through would show as an extra line. The
    // scheme comes out in small letters and the blank as %20.
    EXPECT_EQ(ReadWholeFile(opened), "https://example.org/a%20b?q=1\n");
    EXPECT_TRUE(platform::IsWebAddress("http://x"));
    EXPECT_FALSE(platform::IsWebAddress("http:/x"));
}
