// SHA-256, as the hexadecimal digits sha256sum prints. What is kept of an
// answer or a stream past the capture limit, so two runs that wrote different
// bytes never look alike however much they wrote; and what an input is known
// by in a bless file and in a shard's fingerprint of its set, so a file is
// found again whatever path it is given by, and can be checked by hand.
// Computed by the system's libcrypto (OpenSSL's EVP interface).
#pragma once

#include <string>
#include <string_view>

// libcrypto's context, named here so that its header stays in digest.cpp.
struct evp_md_ctx_st;

namespace editions {

// Owns one libcrypto digest context, made and started when the hasher is:
// a failure of libcrypto throws std::runtime_error, there or in add and hex.
// It moves (a moved-from hasher can only be destroyed or assigned to) and
// does not copy.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&& other) noexcept;
    Sha256& operator=(Sha256&& other) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(std::string_view bytes);
    // The digest in lower-case hex; the hasher is spent.
    std::string hex();

private:
    evp_md_ctx_st* context_;
};

// The digest of bytes that are all at hand.
std::string sha256_hex(std::string_view bytes);

}  // namespace editions
