/*
 * Encrypts and decrypts remembered passwords with AES-256-CBC from libcrypto, whose functions are
 * looked up at run time on first use. runCipher does one padded pass with a key cut or filled to
 * 32 bytes and a fixed vector, answering nullopt on any failure and clearing the library's error
 * state. encryptedRememberedPassword stores the result as data; rememberedPasswordFromValue
 * accepts either a plain string, returned as is, or data that decrypts with the same key to
 * well-formed UTF-8.
 */
#include "app/base/PasswordCrypto.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/SharedLibrary.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

// The cipher library is loaded at the first password kept or read, not at start; only its
// types come from its headers.
#include <openssl/err.h>
#include <openssl/evp.h>

using platform::Value;

namespace {

// AES-256 key length and AES block length, both in bytes.
constexpr std::size_t keyLength = 32;
constexpr std::size_t blockLength = 16;

// The key string's UTF-8 bytes at the start of a zero-filled buffer; only the first 32 count.
std::array<unsigned char, keyLength> keyBytes(std::string_view key) {
    std::array<unsigned char, keyLength> bytes{};
    // A key longer than 32 bytes is cut at 32; a shorter one leaves the remaining bytes zero.
    std::copy_n(key.begin(), std::min(key.size(), bytes.size()), bytes.begin());
    return bytes;
}

// Each pointer has the type of the header's declaration, so calls are checked against the real
// signatures without linking the library.
struct CipherLibrary {
    decltype(&EVP_CIPHER_CTX_new) contextNew = nullptr;
    decltype(&EVP_CIPHER_CTX_free) contextFree = nullptr;
    decltype(&EVP_aes_256_cbc) aes256cbc = nullptr;
    decltype(&EVP_CipherInit_ex) init = nullptr;
    decltype(&EVP_CIPHER_CTX_set_padding) setPadding = nullptr;
    decltype(&EVP_CipherUpdate) update = nullptr;
    decltype(&EVP_CipherFinal_ex) final = nullptr;
    decltype(&ERR_clear_error) clearError = nullptr;
};

// The lookup succeeds only when all eight symbols are found; the second callback logs when loading
// fails.
const CipherLibrary* cipherLibrary() {
    return platform::loadOnce<CipherLibrary>(
        {"libcrypto.so.3"},
        [](const platform::SharedLibrary& shared, CipherLibrary& library) {
            return shared.find(library.contextNew, "EVP_CIPHER_CTX_new") &&
                   shared.find(library.contextFree, "EVP_CIPHER_CTX_free") &&
                   shared.find(library.aes256cbc, "EVP_aes_256_cbc") &&
                   shared.find(library.init, "EVP_CipherInit_ex") &&
                   shared.find(library.setPadding, "EVP_CIPHER_CTX_set_padding") &&
                   shared.find(library.update, "EVP_CipherUpdate") &&
                   shared.find(library.final, "EVP_CipherFinal_ex") &&
                   shared.find(library.clearError, "ERR_clear_error");
        },
        [] { platform::Log("The cipher library (libcrypto.so.3) could not be loaded"); });
}

struct CipherContextFree {
    // Runs only on a context contextNew made, so the library is already loaded when the deleter
    // calls into it.
    void operator()(EVP_CIPHER_CTX* context) const { cipherLibrary()->contextFree(context); }
};

// One pass of the cipher over the whole input; the zero vector makes equal passwords give
// equal bytes, which stored defaults rely on.
std::optional<Value::Data> runCipher(std::span<const std::uint8_t> input, std::string_view key,
                                     bool encrypt) {
    // The output buffer is the input plus one block and update takes an int length, so inputs
    // above INT_MAX - 16 bytes are refused before either could overflow.
    if (input.size() > static_cast<std::size_t>(INT_MAX) - blockLength)
        return std::nullopt;
    const CipherLibrary* cipher = cipherLibrary();
    if (!cipher)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(cipher->contextNew());
    if (!context)
        return std::nullopt;
    const auto keyData = keyBytes(key);
    const std::array<unsigned char, blockLength> vector{};
    // Padding adds at most one block when encrypting: 20 bytes become 32 and 32 bytes become 48,
    // both within input + 16.
    Value::Data output(input.size() + blockLength);
    int written = 0;
    int finalWritten = 0;
    // Each call answers 1 on success; the && chain stops at the first failure, so later steps
    // never run on a broken context.
    const bool ok = cipher->init(context.get(), cipher->aes256cbc(), nullptr, keyData.data(),
                                 vector.data(), encrypt ? 1 : 0) == 1 &&
                    cipher->setPadding(context.get(), 1) == 1 &&
                    cipher->update(context.get(), output.data(), &written, input.data(),
                                   static_cast<int>(input.size())) == 1 &&
                    cipher->final(context.get(), output.data() + written, &finalWritten) == 1;
    if (!ok) {
        // A stored value that does not decrypt is an expected case; leave no error behind for
        // the next user of the library on this thread.
        cipher->clearError();
        return std::nullopt;
    }
    // Trimmed to what was really written: decrypting 32 bytes whose padding marks 12 as filler
    // leaves 20.
    output.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(finalWritten));
    return output;
}

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates or code points
// beyond U+10FFFF.
bool isValidUtf8(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the input.
        if (bytes.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const std::uint8_t next = bytes[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // E0 80 80 decodes to 0, below 0x800, so it is an overlong form; ED A0 80 decodes to D800,
        // a surrogate; F4 90 80 80 exceeds 10FFFF.
        if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) ||
            codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

std::optional<Value::Data> encryptWithKey(std::span<const std::uint8_t> data,
                                          std::string_view key) {
    return runCipher(data, key, true);
}

std::optional<Value::Data> decryptWithKey(std::span<const std::uint8_t> data,
                                          std::string_view key) {
    return runCipher(data, key, false);
}

Value::Data encryptedRememberedPassword(std::string_view password) {
    // A failed encryption is stored as empty data rather than left out.
    return encryptWithKey(bytesOf(password), rememberedPasswordKey).value_or(Value::Data{});
}

std::optional<std::string> rememberedPasswordFromValue(const Value& stored) {
    if (const std::string* text = stored.string())
        return *text;
    const Value::Data* data = stored.data();
    if (!data)
        return std::nullopt;
    const auto plain = decryptWithKey(*data, rememberedPasswordKey);
    // A pass that clears the padding check can still give bytes that are not text; those are
    // refused as well.
    if (!plain || !isValidUtf8(*plain))
        return std::nullopt;
    return std::string(plain->begin(), plain->end());
}
