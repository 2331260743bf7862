#include "common/digest.hpp"

#include <gtest/gtest.h>

#include <random>

namespace editions {
namespace {

TEST(Sha256, KnownDigests)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the last block, so the padding takes one more.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string("\xff\x00\x80", 3), "ef192b7af54e943f206ab27075ec1805384c972c9959fc5820f1fa7d5268fcef"},
    };
    for (const auto& [bytes, digest] : cases) EXPECT_EQ(sha256_hex(bytes), digest) << bytes.size() << " bytes";
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole)
{
    std::mt19937 random(19);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 300, '\0');
        for (auto& byte : bytes) byte = static_cast<char>(random());
        Sha256 pieces;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t size = std::min<std::size_t>(random() % 70, bytes.size() - at);
            pieces.add(std::string_view(bytes).substr(at, size));
            at += size;
        }
        EXPECT_EQ(pieces.hex(), sha256_hex(bytes)) << bytes.size() << " bytes";
    }
}

}  // namespace
}  // namespace editions
