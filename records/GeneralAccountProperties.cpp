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

const std::array<const char*, AccountEventCount> DefaultEventSoundFiles = {
    "New mail 1.wav", "Possible spam 1.wav", "Spam 1.wav", "Killed spam 1.wav", "Friend 1.wav"};

namespace {

constexpr int kSoundFileWidth = 260;
constexpr int kDialUpWidth = 257;
constexpr int kReservedWidth = 8;

std::string SoundsFolder() { return AppInfo.Folder + SoundsFolderName; }

// The canonical spelling of a folder, without a trailing "/".
std::string CanonicalFolder(const std::string& folder) {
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

void TGeneralAccountProperties::Read(TStream& stream) {
    platform::Read(stream, ServerTimeout);
    platform::Read(stream, RetrieveMode);
    platform::Read(stream, TopLines);
    platform::Read(stream, RetrieveAllMaxKB);
    for (auto& e : Events) {
        platform::Read(stream, e.SoundEnabled);
        ReadFixedString(stream, kSoundFileWidth, e.SoundFile);
        platform::Read(stream, e.RunMailProgram);
        platform::Read(stream, e.BrowseWebpage);
    }
    platform::Read(stream, MailProgramId);
    if (stream.Good()) {
        MailProgramPath.clear();
        MailProgramName.clear();
        if (MailProgramId != -1) {
            TProgramsFile programs;
            TProgramRecord entry;
            if (programs.FindById(entry, MailProgramId)) {
                MailProgramPath = entry.Path;
                MailProgramName = entry.Name;
            }
        }
    }
    platform::Read(stream, ConnectionType);
    platform::Read(stream, DialUpIfNotConnected);
    ReadFixedString(stream, kDialUpWidth, DialUpEntry);
    ReadFixedString(stream, kDialUpWidth, DialUpUserName);
    if (stream.Good()) {
        std::string password = ReadScrambledString(stream, kDialUpWidth);
        if (stream.Good()) DialUpPassword = password;
    }
    ReadFixedString(stream, kReservedWidth, Reserved);
    platform::Read(stream, UseOwnDialUpCredentials);
    platform::Read(stream, AutoHangUp);
}

void TGeneralAccountProperties::Write(TStream& stream) {
    WriteI32(stream, ServerTimeout);
    WriteU8(stream, RetrieveMode);
    WriteI32(stream, TopLines);
    WriteI32(stream, RetrieveAllMaxKB);
    for (const auto& e : Events) {
        WriteBool(stream, e.SoundEnabled);
        WriteFixedString(stream, e.SoundFile, kSoundFileWidth);
        WriteBool(stream, e.RunMailProgram);
        WriteBool(stream, e.BrowseWebpage);
    }
    if (stream.Good()) {
        if (MailProgramPath.empty()) {
            MailProgramId = -1;
        } else {
            TProgramsFile programs;
            MailProgramId = programs.FindOrAddProgram(ProgramTypeMailProgram, MailProgramPath);
        }
    }
    WriteI32(stream, MailProgramId);
    WriteU8(stream, ConnectionType);
    WriteBool(stream, DialUpIfNotConnected);
    WriteFixedString(stream, DialUpEntry, kDialUpWidth);
    WriteFixedString(stream, DialUpUserName, kDialUpWidth);
    WriteScrambledString(stream, DialUpPassword, kDialUpWidth);
    WriteFixedString(stream, Reserved, kReservedWidth);
    WriteBool(stream, UseOwnDialUpCredentials);
    WriteBool(stream, AutoHangUp);
}

void TGeneralAccountProperties::AssignEvents(const TGeneralAccountProperties& other) { Events = other.Events; }

std::string TGeneralAccountProperties::GetSoundPath(int event) const {
    const std::string& stored = Events.at(event).SoundFile;
    if (!stored.empty() && stored.find('/') == std::string::npos) return SoundsFolder() + stored;
    return stored;
}

bool TGeneralAccountProperties::SetSoundPath(int event, const std::string& path) {
    std::string& stored = Events.at(event).SoundFile;
    std::string folder = ExtractFilePath(path);
    std::string kept = path;
    if (!folder.empty() && !ExtractFileName(path).empty() && CanonicalFolder(folder) == CanonicalFolder(SoundsFolder()))
        kept = ExtractFileName(path);
    if (!StoredPathFits(kept)) return false;
    stored = kept;
    return true;
}
