/*
 * Turns short texts into base64 and back under a 32-byte AES-256-GCM key. encipherText lays out
 * nonce, cipher text and tag in one buffer and encodes it; decipherText decodes, cuts the buffer
 * at the same offsets and returns text only after the tag has matched. A malformed key, bad base64
 * or a failing OpenSSL call comes back as an empty optional, never as partial output. No state is
 * kept between calls.
 */
#include "sim_cipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <vector>

namespace sim {
namespace {
constexpr std::size_t nonceSize = 12;
constexpr std::size_t tagSize = 16;

// Frees the OpenSSL context on each early return, so the failure paths need no cleanup of their
// own.
struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string toBase64(const std::vector<unsigned char>& data) {
    // EVP_EncodeBlock also writes a closing NUL, hence the extra byte: 28 bytes of data take 4 *
    // 10 = 40 characters plus one, and the resize drops the NUL again.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(), int(data.size()));
    out.resize(std::size_t(length));
    return out;
}

std::optional<std::vector<unsigned char>> fromBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> out(3 * (text.size() / 4));
    const int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (length < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t size = std::size_t(length);
    // 28 bytes encode to 40 characters ending in "=="; decoding reports 30 bytes, and the two
    // padding marks bring it back to 28.
    if (text.back() == '=') --size;
    if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}
}  // namespace

std::optional<CipherKey> parseCipherKey(std::string_view hex) {
    if (hex.size() != 64) return std::nullopt;
    CipherKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = hexValue(hex[2 * i]), low = hexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        key[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return key;
}

std::optional<std::string> encipherText(const CipherKey& key, std::string_view plain) {
    // A 5-byte text takes 12 + 5 + 16 = 33 bytes, which become 44 characters.
    std::vector<unsigned char> out(nonceSize + plain.size() + tagSize);
    if (RAND_bytes(out.data(), int(nonceSize)) != 1) return std::nullopt;
    Context context(EVP_CIPHER_CTX_new());
    int length = 0;
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), out.data()) != 1)
        return std::nullopt;
    // An empty text skips the update; the result is then nonce and tag alone, 28 bytes, the least
    // decipherText accepts.
    if (!plain.empty() &&
        EVP_EncryptUpdate(context.get(), out.data() + nonceSize, &length,
                          reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size())) != 1)
        return std::nullopt;
    int tail = 0;
    if (EVP_EncryptFinal_ex(context.get(), out.data() + nonceSize + length, &tail) != 1) return std::nullopt;
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(tagSize), out.data() + nonceSize + plain.size()) != 1)
        return std::nullopt;
    return toBase64(out);
}

std::optional<std::string> decipherText(const CipherKey& key, std::string_view encoded) {
    const auto data = fromBase64(encoded);
    if (!data || data->size() < nonceSize + tagSize) return std::nullopt;
    const std::size_t textSize = data->size() - nonceSize - tagSize;
    std::string plain(textSize, '\0');
    Context context(EVP_CIPHER_CTX_new());
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), data->data()) != 1)
        return std::nullopt;
    int length = 0;
    if (textSize > 0 &&
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                          data->data() + nonceSize, int(textSize)) != 1)
        return std::nullopt;
    std::vector<unsigned char> tag(data->end() - tagSize, data->end());
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(tagSize), tag.data()) != 1) return std::nullopt;
    int tail = 0;
    // The tag is compared here, so the bytes already in plain must not be used before this call
    // succeeds.
    if (EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &tail) != 1)
        return std::nullopt;
    // A deciphered text is handed back as a C string: one with a NUL inside would be cut short.
    if (plain.find('\0') != std::string::npos) return std::nullopt;
    return plain;
}

}  // namespace sim
