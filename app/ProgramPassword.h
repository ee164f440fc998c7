#pragma once
// The program password, kept (as a salted hash) in the header of the accounts
// file. Without an accounts file there is no password and none is stored.
#include <string>

namespace app {

class TProgramPassword {
public:
    TProgramPassword();

    // True when the accounts file exists and holds a password.
    bool IsSet() const;
    // True when the text is the stored password, compared exactly.
    bool Verify(const std::string& password) const;
    // Stores the text; the empty text removes the protection. Nothing is
    // written without an accounts file.
    // False (after telling the user) when it could not be stored.
    bool SetPassword(const std::string& password) const;

    // The longest password the edits take, in characters.
    static constexpr int MaxLength = 31;

private:
    std::string fileName_;
};

}  // namespace app
