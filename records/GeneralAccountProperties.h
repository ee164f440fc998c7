#pragma once
// The block of account settings that every account carries and that the
// default account properties keep for accounts yet to be made. Stored as
// 2115 bytes:
//   0 time-out (i32)   4 retrieve mode (raw byte)   5 top lines (i32)
//   9 size limit in KB (i32)
//   13, 276, 539, 802, 1065: the five event groups of 263 bytes each
//       (play sound, sound file (260), run mail program, browse web page)
//   1328 mail-program id (i32, -1 none)   1332 connection type (raw byte)
//   1333 dial up when not connected       1334 dial-up entry (257)
//   1591 dial-up user name (257)          1848 dial-up password (257, scrambled)
//   2105 reserved text (8)                2113 own dial-up credentials
//   2114 hang up automatically
#include <array>
#include <cstdint>
#include <string>

#include "platform/Stream.h"
#include "records/RecordFields.h"

namespace records {

// The five mail events, in their stored order.
enum TAccountEventKind { evNewMail = 0, evPossibleSpam = 1, evSpam = 2, evKilledSpam = 3, evFriend = 4 };
constexpr int AccountEventCount = 5;

struct TAccountEvent {
    bool SoundEnabled = false;
    // A bare file name lies in the program's "Sounds/" folder; anything else
    // is a full path. Use the path getters and setters for the full path.
    std::string SoundFile;
    bool RunMailProgram = false;
    bool BrowseWebpage = false;
};

class TGeneralAccountProperties {
public:
    static constexpr int StoredSize = 2115;

    // Every member to its default.
    void SetDefaults();
    // The fields in stored order. The mail program's id is resolved to its
    // path and name through the programs file (empty when no active entry
    // has it); a read stops at the first failure.
    void Read(platform::TStream& stream);
    // The fields in stored order; the mail program's id is that of the
    // programs-file entry with the path, added when there is none (-1 for
    // an empty path). MailProgramId becomes the id written.
    void Write(platform::TStream& stream);
    // The fields in stored order, for both directions.
    void Fields(TRecordFields& io);
    bool IsValid() const { return true; }
    // Copies the five event groups as stored; nothing else.
    void AssignEvents(const TGeneralAccountProperties& other);

    // The event's sound as a full path.
    std::string GetSoundPath(int event) const;
    // Stores a path that lies in the program's "Sounds/" folder by its bare
    // file name, any other path whole; a path too long for its field is
    // refused (false, the user told, the event keeps its sound).
    [[nodiscard]] bool SetSoundPath(int event, const std::string& path);
    std::string GetNewMailSoundPath() const { return GetSoundPath(evNewMail); }
    std::string GetPossibleSpamSoundPath() const { return GetSoundPath(evPossibleSpam); }
    std::string GetSpamSoundPath() const { return GetSoundPath(evSpam); }
    std::string GetKilledSpamSoundPath() const { return GetSoundPath(evKilledSpam); }
    std::string GetFriendSoundPath() const { return GetSoundPath(evFriend); }
    [[nodiscard]] bool SetNewMailSoundPath(const std::string& path) { return SetSoundPath(evNewMail, path); }
    [[nodiscard]] bool SetPossibleSpamSoundPath(const std::string& path) { return SetSoundPath(evPossibleSpam, path); }
    [[nodiscard]] bool SetSpamSoundPath(const std::string& path) { return SetSoundPath(evSpam, path); }
    [[nodiscard]] bool SetKilledSpamSoundPath(const std::string& path) { return SetSoundPath(evKilledSpam, path); }
    [[nodiscard]] bool SetFriendSoundPath(const std::string& path) { return SetSoundPath(evFriend, path); }

    int32_t ServerTimeout = 0;       // seconds
    uint8_t RetrieveMode = 0;        // 0 whole up to the size limit, 1 top lines, 2 header, 3 whole
    int32_t TopLines = 0;
    int32_t RetrieveAllMaxKB = 0;
    std::array<TAccountEvent, AccountEventCount> Events;
    int32_t MailProgramId = -1;      // as stored
    std::string MailProgramPath;     // from the programs file
    std::string MailProgramName;     // from the programs file
    uint8_t ConnectionType = 0;      // 0 direct, 1 dial-up
    bool DialUpIfNotConnected = false;
    std::string DialUpEntry;
    std::string DialUpUserName;
    std::string DialUpPassword;
    std::string Reserved;
    bool UseOwnDialUpCredentials = false;
    bool AutoHangUp = false;
};

// The default sound file names of the five events.
extern const std::array<const char*, AccountEventCount> DefaultEventSoundFiles;

}  // namespace records
