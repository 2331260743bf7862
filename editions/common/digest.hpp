// SHA-256, as the hexadecimal digits sha256sum prints. What is kept of an
// answer or a stream past the capture limit, so two runs that wrote different
// bytes never look alike however much they wrote; and what an input is known
// by in a bless file and in a shard's fingerprint of its set, so a file is
// found again whatever path it is given by, and can be checked by hand.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace editions {

class Sha256 {
public:
    Sha256();
    void add(std::string_view bytes);
    // The digest in lower-case hex; the hasher is spent.
    std::string hex();

private:
    void compress(const unsigned char* block);
    std::array<std::uint32_t, 8> state_;
    std::array<unsigned char, 64> pending_{};
    std::size_t pending_size_ = 0;
    std::uint64_t total_bytes_ = 0;
};

// The digest of bytes that are all at hand.
std::string sha256_hex(std::string_view bytes);

}  // namespace editions
