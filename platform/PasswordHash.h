#pragma once
// Salted, slow password hashes for secrets that are only ever compared (the
// program password): PBKDF2 with HMAC-SHA256 (Nettle).
//
// Stored form (31 characters, fits a 32-byte text field):
//   "$1$" + 12 characters: 9 random salt bytes in base64
//         + 16 characters: the first 12 bytes of the derived key in base64
#include <string>

namespace platform {

constexpr int PasswordHashIterations = 600000;
constexpr size_t PasswordHashLength = 31;

// The stored form of the password; the empty text for the empty password
// (no password set). Raises std::runtime_error when no random salt can be had.
std::string HashPassword(const std::string& password);
// True when the password gives the stored form; false for a stored text that
// is not a hash of this kind, and the empty password matches only the empty text.
bool VerifyPassword(const std::string& password, const std::string& stored);
// True for a text of the stored form.
bool IsPasswordHash(const std::string& stored);

}  // namespace platform
