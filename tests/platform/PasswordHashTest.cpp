/*
 * Checks that a password hash is salted, recognisable by its form and accepted only for its own
 * password.
 */
#include <gtest/gtest.h>

#include "platform/PasswordHash.h"

using namespace platform;

TEST(PasswordHash, SaltedHashVerifiesOnlyItsPassword) {
    std::string a = HashPassword("secret");
    std::string b = HashPassword("secret");
    EXPECT_EQ(a.size(), PasswordHashLength);
    EXPECT_EQ(a.substr(0, 3), "$1$");
    EXPECT_TRUE(IsPasswordHash(a));
    EXPECT_NE(a, b) << "each hash has its own salt";
    EXPECT_TRUE(VerifyPassword("secret", a));
    EXPECT_TRUE(VerifyPassword("secret", b));
    EXPECT_FALSE(VerifyPassword("Secret", a));
    EXPECT_FALSE(VerifyPassword("", a));

    std::string damaged = a;
    // The length stays right, so IsPasswordHash has to look at the characters too.
    damaged[10] = '*';
    EXPECT_FALSE(IsPasswordHash(damaged));
    EXPECT_FALSE(VerifyPassword("secret", damaged));
    EXPECT_FALSE(VerifyPassword("secret", a.substr(0, 30)));
    EXPECT_FALSE(VerifyPassword("secret", "secret")) << "a text that is no hash matches nothing";

    // An empty password gives an empty text instead of a salted hash, and "x" must not match it.
    EXPECT_EQ(HashPassword(""), "");
    EXPECT_TRUE(VerifyPassword("", ""));
    EXPECT_FALSE(VerifyPassword("x", ""));
}
