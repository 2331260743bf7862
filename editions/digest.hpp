// SHA-256 of bytes, as the hexadecimal digits sha256sum prints: what an input
// is known by in a bless file and in a shard's fingerprint of its set, so a
// file is found again whatever path it is given by, and can be checked by hand.
#pragma once

#include <string>

namespace editions {

std::string sha256_hex(const std::string& bytes);

}  // namespace editions
