/*
 * Holds the settings block shared by accounts and the default properties. Read and Write both run
 * through Fields, so one list defines the stored layout for the two directions. Sound files are
 * kept in a short form, which GetSoundPath and SetSoundPath convert from and to full paths.
 */
#include "records/GeneralAccountProperties.h"

#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "records/CommonProcs.h"
#include "records/DataFileHeader.h"
#include "records/Global.h"
#include "records/ProgramsFile.h"
#include "records/Scrambler.h"
#include "records/SharedProcs.h"

using namespace platform;

namespace records {

// Indexed by TAccountEventKind, so the order must match that enum.
const std::array<const char*, AccountEventCount> DefaultEventSoundFiles = {
    "New mail 1.wav", "Possible spam 1.wav", "Spam 1.wav", "Killed spam 1.wav", "Friend 1.wav"};

namespace {

constexpr int kSoundFileWidth = 260;
constexpr int kDialUpWidth = 257;
constexpr int kReservedWidth = 8;

// Built on each call because SetAppFolder can change the folder while the program runs.
std::string SoundsFolder() { return AppInfo.Folder + SoundsFolderName; }

// The canonical spelling of a folder, without a trailing "/".
std::string CanonicalFolder(const std::string& folder) {
    // The loop below stops at one character, so the root "/" survives.
    std::string f = GetFullPathUpper(folder);
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    return f;
}

}  // namespace

void TGeneralAccountProperties::SetDefaults() {
    ServerTimeout = 60;
    RetrieveMode = 0;
    TopLines = 100;
    RetrieveAllMaxKB = 10;
    for (int i = 0; i < AccountEventCount; ++i) {
        Events[i].SoundEnabled = true;
        Events[i].SoundFile = DefaultEventSoundFiles[i];
        Events[i].RunMailProgram = false;
        Events[i].BrowseWebpage = false;
    }
    MailProgramId = -1;
    MailProgramPath.clear();
    MailProgramName.clear();
    ConnectionType = 0;
    DialUpIfNotConnected = false;
    DialUpEntry.clear();
    DialUpUserName.clear();
    DialUpPassword.clear();
    Reserved.clear();
    UseOwnDialUpCredentials = false;
    AutoHangUp = false;
}

void TGeneralAccountProperties::Fields(TRecordFields& io) {
    // The order here is the file format. These four take 4 + 1 + 4 + 4 = 13 bytes, and five events
    // of 1 + 260 + 1 + 1 = 263 bytes bring the mail-program id to offset 1328.
    io(ServerTimeout)(RetrieveMode)(TopLines)(RetrieveAllMaxKB);
    for (auto& e : Events) {
        io(e.SoundEnabled);
        io.Text(e.SoundFile, kSoundFileWidth);
        io(e.RunMailProgram)(e.BrowseWebpage);
    }
    ProgramReferenceField(io, ProgramTypeMailProgram, MailProgramId, MailProgramPath, MailProgramName);
    io(ConnectionType)(DialUpIfNotConnected);
    io.Text(DialUpEntry, kDialUpWidth);
    io.Text(DialUpUserName, kDialUpWidth);
    io.ScrambledText(DialUpPassword, kDialUpWidth);
    io.Text(Reserved, kReservedWidth);
    io(UseOwnDialUpCredentials)(AutoHangUp);
}

void TGeneralAccountProperties::Read(TStream& stream) {
    TRecordFields io(stream, TRecordFields::FromStream);
    Fields(io);
}

void TGeneralAccountProperties::Write(TStream& stream) {
    TRecordFields io(stream, TRecordFields::ToStream);
    Fields(io);
}

void TGeneralAccountProperties::AssignEvents(const TGeneralAccountProperties& other) { Events = other.Events; }

std::string TGeneralAccountProperties::GetSoundPath(int event) const {
    // An event outside 0 to 4 makes at() throw std::out_of_range.
    const std::string& stored = Events.at(event).SoundFile;
    // An empty name stays empty; with the folder put in front it would name the folder itself.
    if (!stored.empty() && stored.find('/') == std::string::npos) return SoundsFolder() + stored;
    return stored;
}

bool TGeneralAccountProperties::SetSoundPath(int event, const std::string& path) {
    std::string& stored = Events.at(event).SoundFile;
    std::string folder = ExtractFilePath(path);
    std::string kept = path;
    // A bare name has no folder to compare and is kept as given. A path ending in "/" has no file
    // name, and shortening it would store an empty text.
    if (!folder.empty() && !ExtractFileName(path).empty() && CanonicalFolder(folder) == CanonicalFolder(SoundsFolder()))
        kept = ExtractFileName(path);
    // Tests the shortened form, so the length of the program folder does not count against a sound
    // inside it. The old sound is replaced only after this passes.
    if (!StoredPathFits(kept)) return false;
    stored = kept;
    return true;
}

}  // namespace records
