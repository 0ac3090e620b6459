/*
 * Turns a text into one printable string and back, working out the key from the environment on
 * each call. Both directions find the parts of the message by offset: the nonce first, then the
 * ciphertext, then the tag in the last 16 bytes. Failures of the crypto library count as internal
 * errors, while malformed input or a tag that does not match is a bad argument.
 */
#include "text_cipher.h"

#include "credentials.h"
#include "engine/kovel_api.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kovel {

namespace {

constexpr int nonceSize = 12;
constexpr int tagSize = 16;
constexpr const char* defaultKeyText = "zelvane-engine-default-cipher-key";

std::vector<unsigned char> cipherKey() {
    const char* setting = std::getenv("ZELVANE_CIPHER_KEY");
    // A variable that is set but empty counts as absent.
    std::string text = setting && *setting ? setting : defaultKeyText;
    std::vector<unsigned char> key(32);
    bool hex = text.size() == 64;
    for (char c : text) hex = hex && std::isxdigit((unsigned char)c);
    if (hex) {
        // Two digits make one byte, "ff" giving 255. The digits were checked above, so stoi()
        // cannot throw here.
        for (std::size_t i = 0; i < 32; ++i) key[i] = (unsigned char)std::stoi(text.substr(i * 2, 2), nullptr, 16);
    } else {
        SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), key.data());
    }
    return key;
}

using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

int encipherText(const std::string& plain, std::string& out) {
    std::vector<unsigned char> key = cipherKey();
    // GCM adds no padding: 5 characters take 12 + 5 + 16 = 33 bytes, which become 44 in base64.
    std::vector<unsigned char> data(nonceSize + plain.size() + tagSize);
    if (RAND_bytes(data.data(), nonceSize) != 1) return KV_ERR_INTERNAL;
    Context context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    // The order matters: the tag exists only after the final step.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), data.data()) != 1 ||
        EVP_EncryptUpdate(context.get(), data.data() + nonceSize, &length,
                          reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), data.data() + nonceSize + length, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagSize, data.data() + nonceSize + plain.size()) != 1)
        return KV_ERR_INTERNAL;
    out = base64Encode(data.data(), data.size());
    return 0;
}

int decipherText(const std::string& printable, std::string& out) {
    std::string raw;
    // The minimum of 28 bytes keeps the subtraction below from wrapping; exactly 28 stands for an
    // empty text.
    if (!base64Decode(printable, raw) || raw.size() < std::size_t(nonceSize + tagSize)) return KV_ERR_BAD_ARGUMENT;
    std::vector<unsigned char> key = cipherKey();
    auto* bytes = reinterpret_cast<unsigned char*>(raw.data());
    std::size_t cipherSize = raw.size() - nonceSize - tagSize;
    // The extra byte provides a real buffer even when the ciphertext is empty.
    std::vector<unsigned char> plain(cipherSize + 1);
    Context context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0, tail = 0;
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), bytes) != 1 ||
        EVP_DecryptUpdate(context.get(), plain.data(), &length, bytes + nonceSize, int(cipherSize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagSize, bytes + nonceSize + cipherSize) != 1)
        return KV_ERR_INTERNAL;
    // The tag is checked here, and out is not touched until it matches.
    if (EVP_DecryptFinal_ex(context.get(), plain.data() + length, &tail) != 1) return KV_ERR_BAD_ARGUMENT;
    out.assign(reinterpret_cast<const char*>(plain.data()), std::size_t(length + tail));
    return 0;
}

}  // namespace kovel
