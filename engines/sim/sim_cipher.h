// The text cipher behind KV_Encrypt: AES-256-GCM with a random 96-bit nonce; the enciphered text
// is base64 of nonce, cipher text and the 128-bit tag, so a changed or foreign text fails to
// decipher instead of giving garbage.
//
// The key is a setting: the default key below, replaced by the environment variable
// ZELVANE_SIM_CIPHER_KEY (64 hexadecimal digits) when the engine starts, or by the command
// "cipher key <64 hexadecimal digits>".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

using CipherKey = std::array<unsigned char, 32>;

// The documented default key of the simulated engine, 32 bytes written as 64 hexadecimal digits.
inline constexpr const char* defaultCipherKeyHex = "7a656c76616e652d73696d2d64656661756c742d6369706865722d6b65792d31";

// Reads 64 hexadecimal digits; none for anything else.
std::optional<CipherKey> parseCipherKey(std::string_view hex);

// Enciphers the text; none when the cipher fails.
std::optional<std::string> encipherText(const CipherKey& key, std::string_view plain);
// Deciphers a text made by encipherText with the same key; none when it is not base64, too
// short, or its tag does not match.
std::optional<std::string> decipherText(const CipherKey& key, std::string_view encoded);

}  // namespace sim
