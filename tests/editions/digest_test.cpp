/*
 * Holds the SHA-256 hasher to known digests and then to itself. The one-call form is pinned to
 * fixed vectors first; with that settled, it serves as the reference for input the tests make up,
 * where the same bytes added in pieces must give the same hex. The random bytes come from fixed
 * seeds, so a failure can be repeated. The last test checks that a half-fed hasher keeps its state
 * through a move.
 */
#include "common/digest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace editions {
namespace {

struct Vector {
    const char* name;
    std::string bytes;
    const char* digest;  // as sha256sum prints it
};

// The vectors of FIPS 180-2's examples and its appendix, and a few of our own.
std::vector<Vector> known_vectors()
{
    // The last entry gives its length, since a string made from the literal alone would stop at
    // the zero byte.
    return {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 448 bits: the length no longer fits the last block, so the padding takes one more.
        {"448 bits, two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits", "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"a million 'a's", std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"bytes above 0x7f and a zero", std::string("\xff\x00\x80", 3), "ef192b7af54e943f206ab27075ec1805384c972c9959fc5820f1fa7d5268fcef"},
    };
}

// The bytes given to `hasher` in pieces of uneven sizes (1, 2, 3, 5, 7, ... bytes, then 64, 65, 1000), over and over.
void add_in_uneven_pieces(Sha256& hasher, std::string_view bytes)
{
    // 63, 64 and 65 fall around the 64-byte block, and 0 makes an empty `add`, which doesn't stall
    // the loop because `i` still advances. "abc" goes in as 1 byte and then 2; empty input makes
    // no call at all.
    static constexpr std::size_t sizes[] = {1, 2, 3, 5, 7, 11, 13, 63, 64, 65, 1000, 0, 4099};
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
        const std::size_t size = std::min(sizes[i % std::size(sizes)], bytes.size() - at);
        hasher.add(bytes.substr(at, size));
        at += size;
    }
}

TEST(Sha256, KnownVectorsInOnePiece)
{
    for (const Vector& vector : known_vectors()) EXPECT_EQ(sha256_hex(vector.bytes), vector.digest) << vector.name;
}

TEST(Sha256, KnownVectorsInManyUnevenPieces)
{
    for (const Vector& vector : known_vectors()) {
        Sha256 pieces;
        add_in_uneven_pieces(pieces, vector.bytes);
        EXPECT_EQ(pieces.hex(), vector.digest) << vector.name;
    }
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole)
{
    std::mt19937 random(19);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 300, '\0');
        for (auto& byte : bytes) byte = static_cast<char>(random());
        Sha256 pieces;
        for (std::size_t at = 0; at < bytes.size();) {
            // A piece may be 0 bytes long; `at` then stays put and the next turn draws again.
            const std::size_t size = std::min<std::size_t>(random() % 70, bytes.size() - at);
            pieces.add(std::string_view(bytes).substr(at, size));
            at += size;
        }
        EXPECT_EQ(pieces.hex(), sha256_hex(bytes)) << bytes.size() << " bytes";
    }
}

TEST(Sha256, ManyUnevenPiecesOfMegabytesGiveTheDigestOfTheWhole)
{
    std::mt19937 random(2026);
    // 17 bytes more than 46,875 whole blocks, so the end falls inside a block.
    std::string bytes(3'000'017, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    Sha256 pieces;
    add_in_uneven_pieces(pieces, bytes);
    EXPECT_EQ(pieces.hex(), sha256_hex(bytes));
}

TEST(Sha256, AMovedHasherGoesOnWhereItWas)
{
    Sha256 first;
    first.add("ab");
    Sha256 moved(std::move(first));
    moved.add("c");
    Sha256 assigned;
    // Has to vanish in the assignment: the digest expected below is that of "abc", from "ab" and
    // "c".
    assigned.add("not kept");
    assigned = std::move(moved);
    EXPECT_EQ(assigned.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace editions
