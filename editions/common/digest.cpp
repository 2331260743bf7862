/*
 * Computes SHA-256 through libcrypto's EVP calls, in pieces or in one go. A hasher starts its
 * context when constructed, takes bytes through add and is finished by hex, after which it takes
 * no more. A null context marks a moved-from hasher, which add and hex refuse with
 * std::logic_error.
 */
#include "common/digest.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <stdexcept>
#include <utility>

namespace editions {

namespace {

// One line: the call that failed and, when libcrypto says, why.
[[noreturn]] void failed(const char* call)
{
    std::string line = std::string("cannot compute a SHA-256 digest: libcrypto's ") + call + " failed";
    if (const unsigned long code = ERR_get_error(); code != 0) {
        if (const char* reason = ERR_reason_error_string(code)) line += std::string(": ") + reason;
    }
    // The error queue belongs to the thread and outlives this call; an entry left in it could be
    // read as the reason of a later failure.
    ERR_clear_error();
    throw std::runtime_error(line);
}

}  // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new())
{
    if (context_ == nullptr) failed("EVP_MD_CTX_new");
    if (EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
        // A constructor that throws gets no destructor call, so the context is freed here.
        EVP_MD_CTX_free(context_);
        failed("EVP_DigestInit_ex");
    }
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_); }

Sha256::Sha256(Sha256&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}

Sha256& Sha256::operator=(Sha256&& other) noexcept
{
    // The old context goes to other, whose destructor frees it; self-assignment changes nothing.
    std::swap(context_, other.context_);
    return *this;
}

void Sha256::add(std::string_view bytes)
{
    if (context_ == nullptr) throw std::logic_error("a SHA-256 hasher used after it was moved from");
    if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) failed("EVP_DigestUpdate");
}

std::string Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (context_ == nullptr) throw std::logic_error("a SHA-256 hasher used after it was moved from");
    if (EVP_DigestFinal_ex(context_, digest, &size) != 1) failed("EVP_DigestFinal_ex");
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * size);
    for (unsigned int i = 0; i < size; ++i) {
        // High four bits first: 0x3A gives 3, then a.
        text.push_back(digits[digest[i] >> 4]);
        text.push_back(digits[digest[i] & 0xf]);
    }
    return text;
}

std::string sha256_hex(std::string_view bytes)
{
    Sha256 hasher;
    hasher.add(bytes);
    return hasher.hex();
}

}  // namespace editions
