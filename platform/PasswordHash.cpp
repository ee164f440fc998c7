/*
 * Turns a password into a salted text for storage and checks passwords against such a text.
 * Hashing draws a fresh salt, derives a key and writes both in base64 behind a fixed prefix;
 * verifying reads the salt back, derives again and compares the keys. Two hashes of one password
 * therefore differ, and only the verify call can match them.
 */
#include "platform/PasswordHash.h"

#include <nettle/memops.h>
#include <nettle/pbkdf2.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace platform {

namespace {

constexpr const char* kPrefix = "$1$";
// 9 bytes give 12 characters and 12 bytes give 16; with the 3 of the prefix that makes the 31 of
// PasswordHashLength.
constexpr size_t kSaltBytes = 9;
constexpr size_t kKeyBytes = 12;
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Both lengths are multiples of 3: no padding.
std::string Encode(const unsigned char* bytes, size_t n) {
    std::string out;
    for (size_t i = 0; i + 3 <= n; i += 3) {
        // The bytes 1, 2, 3 join to 0x010203, whose 6-bit groups are 0, 16, 8 and 3: "AQID".
        unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 63];
    }
    return out;
}

bool Decode(const std::string& text, unsigned char* bytes, size_t n) {
    if (text.size() != n / 3 * 4) return false;
    for (size_t i = 0, o = 0; i < text.size(); i += 4, o += 3) {
        unsigned v = 0;
        for (size_t k = 0; k < 4; ++k) {
            // strchr also finds the terminating NUL, so a NUL in the text is ruled out first; it
            // would otherwise count as digit 64.
            const char* p = text[i + k] ? std::strchr(kAlphabet, text[i + k]) : nullptr;
            if (!p) return false;
            v = (v << 6) | static_cast<unsigned>(p - kAlphabet);
        }
        bytes[o] = static_cast<unsigned char>(v >> 16);
        bytes[o + 1] = static_cast<unsigned char>(v >> 8);
        bytes[o + 2] = static_cast<unsigned char>(v);
    }
    return true;
}

// The iteration count is not part of the stored text, so changing it, or either length, makes the
// existing hashes stop matching.
void Derive(const std::string& password, const unsigned char* salt, unsigned char* key) {
    pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const uint8_t*>(password.data()), PasswordHashIterations,
                       kSaltBytes, salt, kKeyBytes, key);
}

bool RandomBytes(unsigned char* buffer, size_t n) {
    size_t done = 0;
    while (done < n) {
        // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, hence
        // the loop.
        ssize_t got = getrandom(buffer + done, n - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

std::string HashPassword(const std::string& password) {
    if (password.empty()) return "";
    unsigned char salt[kSaltBytes];
    unsigned char key[kKeyBytes];
    if (!RandomBytes(salt, sizeof salt)) throw std::runtime_error("no random bytes for a password salt");
    Derive(password, salt, key);
    return kPrefix + Encode(salt, sizeof salt) + Encode(key, sizeof key);
}

bool IsPasswordHash(const std::string& stored) {
    unsigned char salt[kSaltBytes];
    unsigned char key[kKeyBytes];
    const size_t prefix = std::char_traits<char>::length(kPrefix);
    // The length is tested first, so the substr calls stay within the text.
    return stored.size() == PasswordHashLength && stored.compare(0, prefix, kPrefix) == 0 &&
           Decode(stored.substr(prefix, kSaltBytes / 3 * 4), salt, sizeof salt) &&
           Decode(stored.substr(prefix + kSaltBytes / 3 * 4), key, sizeof key);
}

bool VerifyPassword(const std::string& password, const std::string& stored) {
    if (stored.empty()) return password.empty();
    if (password.empty() || !IsPasswordHash(stored)) return false;
    const size_t prefix = std::char_traits<char>::length(kPrefix);
    unsigned char salt[kSaltBytes];
    unsigned char expected[kKeyBytes];
    unsigned char key[kKeyBytes];
    // The result needs no test, since IsPasswordHash has already decoded the same parts.
    Decode(stored.substr(prefix, kSaltBytes / 3 * 4), salt, sizeof salt);
    Decode(stored.substr(prefix + kSaltBytes / 3 * 4), expected, sizeof expected);
    Derive(password, salt, key);
    // memeql_sec takes the same time wherever the keys differ, unlike memcmp.
    return memeql_sec(key, expected, sizeof key) != 0;
}

}  // namespace platform
