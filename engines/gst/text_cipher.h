// KV_Encrypt's enciphering: AES-256-GCM with a random 96-bit nonce; the result is printable,
// base64 of nonce, ciphertext and the 128-bit tag. Deciphering checks the tag, so a changed or
// foreign text is refused rather than turned into garbage.
//
// The key is a setting: the environment variable ZELVANE_CIPHER_KEY, either 64 hexadecimal
// digits (the key itself) or any other text (the key is its SHA-256). Without it the documented
// default text "zelvane-engine-default-cipher-key" is used that way.
#pragma once

#include <string>

namespace kovel {

// 0 or a KV_ERR_* code.
int encipherText(const std::string& plain, std::string& out);
int decipherText(const std::string& printable, std::string& out);

}  // namespace kovel
