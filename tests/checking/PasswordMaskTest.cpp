// Passwords in log lines: hidden as PASS's argument and as whole words of a
// server's text, and never as a part of another word (which would spell the
// password out).
#include "checking/PasswordMask.h"

#include <gtest/gtest.h>

using checking::MaskPassword;

TEST(PasswordMask, HidesThePasswordOnlyWhereItStandsForItself) {
    struct Case {
        const char* text;
        const char* password;
        const char* shown;
    };
    const Case cases[] = {
        {"Connection closed by the peer.", "p", "Connection closed by the peer."},
        {"-ERR p is wrong", "p", "-ERR *** is wrong"},
        {"PASS p", "p", "PASS ***"},
        {"sent: pass p\r\n", "p", "sent: pass ***\r\n"},
        {"Authentication failed for secret", "secret", "Authentication failed for ***"},
        {"[AUTH] secret, secret2 and \"secret\".", "secret", "[AUTH] ***, secret2 and \"***\"."},
        {"no secretary here", "secret", "no secretary here"},
        {"PASS my secret phrase", "my secret phrase", "PASS ***"},
        // A password with blanks or punctuation at its edges is still a whole word of its own.
        {"bad: !x! here", "!x!", "bad: *** here"},
        {"a!x!b", "!x!", "a***b"},
        // PASS followed by more than the password: not the argument.
        {"PASS pw", "p", "PASS pw"},
        {"nothing to hide", "", "nothing to hide"},
        {"Umlaut üp and p", "p", "Umlaut üp and ***"},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskPassword(c.text, c.password), c.shown) << c.text << " / " << c.password;
}
